// An XMP packet: the RDF/XML metadata a JPEG carries in an APP1 segment, kept
// as one schema per namespace, each holding its properties. A packet read
// from a file and never changed is written back as the exact text that was
// read; after any change the tree is serialised in the program's own layout.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/kovra_stream.h"
#include "metadata/kovra_xmp_namespaces.h"
#include "metadata/kovra_xmp_property.h"
#include "metadata/kovra_xmp_schema.h"

namespace kovra {

// How UpdateProperty treats a schema or property that does not exist yet.
enum class TXMPWritePolicy : int {
  AlwaysUpdate = 0,    // create what is missing
  UpdateIfExists = 1,  // leave the packet alone when it is missing
  Remove = 2,          // as UpdateIfExists, and an empty text removes the property
};

class TXMPPacket {
 public:
  TXMPPacket();
  TXMPPacket(const TXMPPacket&) = delete;
  TXMPPacket& operator=(const TXMPPacket&) = delete;
  ~TXMPPacket();

  // Called after every change to the tree and after a successful parse.
  std::function<void(TXMPPacket&)> OnChange;
  // Called by LoadFromStream instead of raising when the stream holds no
  // packet; the stream is the one that was given.
  std::function<void(TXMPPacket&, TByteStream&)> OnLoadError;

  // The rdf:about value: the first non-empty one met while parsing.
  const std::string& AboutValue() const { return about_; }
  void SetAboutValue(std::string value);
  // The text as read (NUL bytes turned into blanks) when it began with
  // "<?xpacket "; empty otherwise and after any change to the tree.
  const std::string& RawXML() const { return rawXML_; }
  // UpdateIfExists for a new packet.
  TXMPWritePolicy UpdatePolicy() const { return policy_; }
  void SetUpdatePolicy(TXMPWritePolicy policy) { policy_ = policy; }
  // Whether SaveToStream writes the 29-byte segment header first; set by
  // parsing from whether the stream had it.
  bool HasSegmentHeader() const { return hasSegmentHeader_; }
  void SetHasSegmentHeader(bool value) { hasSegmentHeader_ = value; }

  // Schemas in output order: sorted by URI without regard to letter case.
  int SchemaCount() const { return static_cast<int>(schemas_.size()); }
  // Raises std::out_of_range for an index outside 0..SchemaCount()-1.
  TXMPSchema& Schema(int index) const;
  // Iteration yields the owning std::unique_ptr<TXMPSchema> of each schema.
  auto begin() const { return schemas_.begin(); }
  auto end() const { return schemas_.end(); }

  // Looks the namespace's URI up (exact match); out is nullptr when absent.
  bool FindSchema(TXMPKnownNamespace ns, TXMPSchema*& out) const;
  bool FindSchema(std::string_view uri, TXMPSchema*& out) const;
  // The schema of that URI, or a new empty one inserted in URI order. The
  // known-namespace form raises std::invalid_argument for Unknown.
  TXMPSchema& FindOrAddSchema(std::string_view uri);
  TXMPSchema& FindOrAddSchema(TXMPKnownNamespace ns);

  // Sets a property of a known namespace to kind and text (trailing blanks and
  // control characters removed), following UpdatePolicy. For tiff simple
  // properties whose name starts with a character that upper-casing leaves
  // alone, the lower-case name is updated too (only if it exists, under
  // AlwaysUpdate). Raises EInvalidXMPOperation as the property's operations do.
  void UpdateProperty(TXMPKnownNamespace ns, std::string_view name, TXMPPropertyKind kind,
                      std::string_view text);
  // Removes the property when its schema and it exist.
  void RemoveProperty(TXMPKnownNamespace ns, std::string_view name);

  // Empties the packet (schemas, about value, raw text) and reports the change;
  // an already empty packet is left alone and nothing is reported.
  void Clear();
  bool Empty() const { return schemas_.empty(); }

  // Parses an XMP segment payload from the stream's position to its end, with
  // or without the segment header. Returns false, leaving the packet as it
  // was, when the XML holds no rdf:RDF element. Raises EXMLParseError (with
  // the XML parser's message) when the text is not well-formed XML.
  // Document type declarations are read but never used: entities are not
  // expanded and nothing outside the text is loaded.
  bool TryLoadFromStream(TByteStream& stream);
  // As TryLoadFromStream for a payload that is not well-formed XML: reads
  // what the XML parser's recovery mode keeps of it (LoadXMPTreeRecovering).
  // Returns false, leaving the packet as it was, when that holds no rdf:RDF;
  // error gets the parser's first complaint.
  bool TryLoadRecovering(TByteStream& stream, std::string& error);
  // As TryLoadFromStream; when that returns false, calls OnLoadError, or raises
  // EInvalidXMPPacket when there is none.
  void LoadFromStream(TByteStream& stream);
  // Writes the packet at the stream's position: the segment header when
  // HasSegmentHeader, then RawXML (with one blank added unless it ends with
  // one) or else the serialised tree.
  void SaveToStream(TByteStream& stream) const;

 private:
  friend class TXMPSchema;
  friend class TXMPProperty;
  friend class TXMPTreeBuilder;

  // Every change to the tree comes here: the raw text no longer describes it.
  void Changed();
  void DropAll();
  // False when the policy stopped before the value was written.
  bool UpdatePropertyOnce(TXMPKnownNamespace ns, std::string_view name, TXMPPropertyKind kind,
                          std::string_view text, TXMPWritePolicy policy);

  std::vector<std::unique_ptr<TXMPSchema>> schemas_;
  std::string about_;
  std::string rawXML_;
  TXMPWritePolicy policy_ = TXMPWritePolicy::UpdateIfExists;  // as an Exif block starts
  bool hasSegmentHeader_ = false;
  bool loading_ = false;  // the parser builds the tree without reporting changes
};

}  // namespace kovra
