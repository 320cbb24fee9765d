/*
 * Holds the XMP tree, looks up and edits its schemas and properties, and moves it to and from a
 * stream. Parsing and serialising are left to LoadXMPTree and SerialiseXMPTree; the code here
 * strips or adds the segment header around them. Edits end in Changed(), which drops the text as
 * read, and SaveToStream() writes that text while it exists and the tree otherwise. The schema
 * list stays sorted by URILess, which insertion relies on.
 */
#include "metadata/kovra_xmp_packet.h"

#include <algorithm>
#include <stdexcept>

#include "base/kovra_ascii.h"
#include "base/kovra_errors.h"
#include "metadata/kovra_xmp_parser.h"
#include "metadata/kovra_xmp_writer.h"

namespace kovra {

namespace {

// URIs are ordered without regard to letter case; URIs that differ only in
// case keep a fixed order among themselves.
bool URILess(std::string_view a, std::string_view b) {
  const auto folded =
      std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                   [](char x, char y) { return AsciiLower(x) < AsciiLower(y); });
  if (folded)
    return true;
  const auto foldedReverse =
      std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                   [](char x, char y) { return AsciiLower(x) < AsciiLower(y); });
  // The reverse test matters when byte order and folded order disagree: "Z" is below "a" as bytes
  // but above it when folded, so the answer must be false. Only names equal after folding, such as
  // "A" and "a", are decided by their bytes, which puts "A" first.
  return !foldedReverse && a < b;
}

}  // namespace

TXMPPacket::TXMPPacket() = default;
TXMPPacket::~TXMPPacket() = default;

void TXMPPacket::Changed() {
  // The loader stores rawXML_ before it builds the tree, so clearing it here during a load would
  // lose the text just read. The loader calls OnChange itself, once, when the tree is complete.
  if (loading_)
    return;
  rawXML_.clear();
  if (OnChange)
    OnChange(*this);
}

void TXMPPacket::SetAboutValue(std::string value) {
  if (value == about_)
    return;
  about_ = std::move(value);
  Changed();
}

TXMPSchema& TXMPPacket::Schema(int index) const {
  if (index < 0 || index >= SchemaCount())
    throw std::out_of_range("XMP schema index out of range");
  return *schemas_[static_cast<std::size_t>(index)];
}

bool TXMPPacket::FindSchema(std::string_view uri, TXMPSchema*& out) const {
  for (const auto& schema : schemas_) {
    if (schema->URI() == uri) {
      out = schema.get();
      return true;
    }
  }
  out = nullptr;
  return false;
}

bool TXMPPacket::FindSchema(TXMPKnownNamespace ns, TXMPSchema*& out) const {
  const std::string_view uri = KnownNamespaceURI(ns);
  if (uri.empty()) {
    out = nullptr;
    return false;
  }
  return FindSchema(uri, out);
}

TXMPSchema& TXMPPacket::FindOrAddSchema(std::string_view uri) {
  TXMPSchema* found = nullptr;
  if (FindSchema(uri, found))
    return *found;
  // The lookup above compares URIs exactly, but the position ignores letter case, so two URIs that
  // differ only in case become two neighbouring schemas. The binary search needs the list to be
  // sorted by URILess already.
  const auto at = std::upper_bound(
      schemas_.begin(), schemas_.end(), uri,
      [](std::string_view key, const auto& schema) { return URILess(key, schema->URI()); });
  // The list owns its schemas through pointers, so references handed out earlier survive an
  // insertion that moves the list's elements. They end when the schema is dropped.
  auto inserted = schemas_.insert(
      at, std::make_unique<TXMPSchema>(TXMPSchema::TKey(), *this, std::string(uri)));
  Changed();
  return **inserted;
}

TXMPSchema& TXMPPacket::FindOrAddSchema(TXMPKnownNamespace ns) {
  const std::string_view uri = KnownNamespaceURI(ns);
  if (uri.empty())
    throw std::invalid_argument("an XMP schema needs a known namespace");
  return FindOrAddSchema(uri);
}

void TXMPPacket::UpdateProperty(TXMPKnownNamespace ns, std::string_view name, TXMPPropertyKind kind,
                                std::string_view text) {
  if (!UpdatePropertyOnce(ns, name, kind, text, policy_))
    return;
  // Some writers spell tiff names with a lower-case first letter; a value set
  // under the usual spelling is mirrored into that one when the packet has it.
  if (ns != TXMPKnownNamespace::Tiff || kind != TXMPPropertyKind::Simple || name.empty())
    return;
  if (AsciiUpper(name.front()) != name.front())
    return;
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), AsciiLower);
  if (lower == name)
    return;
  // AlwaysUpdate is lowered to UpdateIfExists here, so the second spelling is refreshed where it
  // exists but never created.
  UpdatePropertyOnce(
      ns, lower, kind, text,
      policy_ == TXMPWritePolicy::AlwaysUpdate ? TXMPWritePolicy::UpdateIfExists : policy_);
}

bool TXMPPacket::UpdatePropertyOnce(TXMPKnownNamespace ns, std::string_view name,
                                    TXMPPropertyKind kind, std::string_view text,
                                    TXMPWritePolicy policy) {
  // Remove with a non-empty text passes this test and goes on like UpdateIfExists. Under the other
  // policies an empty text is written as an empty value.
  if (policy == TXMPWritePolicy::Remove && text.empty()) {
    RemoveProperty(ns, name);
    return false;
  }
  TXMPSchema* schema = nullptr;
  // For Unknown this branch raises std::invalid_argument, while the other policies find no schema
  // and return false.
  if (policy == TXMPWritePolicy::AlwaysUpdate)
    schema = &FindOrAddSchema(ns);
  else if (!FindSchema(ns, schema))
    return false;
  TXMPProperty* property = nullptr;
  if (!schema->FindProperty(name, property)) {
    if (policy != TXMPWritePolicy::AlwaysUpdate)
      return false;
    property = &schema->AddProperty(name);
  }
  property->SetKind(kind);
  property->WriteValue(TrimBlanksEnd(text));
  return true;
}

void TXMPPacket::RemoveProperty(TXMPKnownNamespace ns, std::string_view name) {
  TXMPSchema* schema = nullptr;
  if (FindSchema(ns, schema))
    schema->RemoveProperty(name);
}

// Reports nothing, so callers do that themselves once the packet is in its new state. The write
// policy and the segment header flag are kept.
void TXMPPacket::DropAll() {
  schemas_.clear();
  about_.clear();
  rawXML_.clear();
}

void TXMPPacket::Clear() {
  // The raw text counts too: a packet read with an empty rdf:RDF must not
  // write that text back after being cleared.
  if (schemas_.empty() && about_.empty() && rawXML_.empty())
    return;
  DropAll();
  Changed();
}

bool TXMPPacket::TryLoadFromStream(TByteStream& stream) {
  auto bytes = stream.RemainingBytes();
  hasSegmentHeader_ = HasXMPSegmentHeader(bytes);
  if (hasSegmentHeader_)
    bytes = bytes.subspan(kXMPSegmentHeaderSize);
  std::string text(bytes.begin(), bytes.end());
  // The text is already copied, and moving the stream before parsing leaves it at its end even
  // when the parser throws.
  stream.Seek(stream.Size());
  return LoadXMPTree(*this, std::move(text));
}

bool TXMPPacket::TryLoadRecovering(TByteStream& stream, std::string& error) {
  auto bytes = stream.RemainingBytes();
  const bool header = HasXMPSegmentHeader(bytes);
  if (header)
    bytes = bytes.subspan(kXMPSegmentHeaderSize);
  std::string text(bytes.begin(), bytes.end());
  stream.Seek(stream.Size());
  if (!LoadXMPTreeRecovering(*this, std::move(text), error))
    return false;
  // Set only after a tree was loaded, so a failed recovery leaves the flag as it was.
  hasSegmentHeader_ = header;
  return true;
}

// Only a missing rdf:RDF leads to OnLoadError; an EXMLParseError from malformed XML passes
// straight through to the caller.
void TXMPPacket::LoadFromStream(TByteStream& stream) {
  if (TryLoadFromStream(stream))
    return;
  if (!OnLoadError)
    throw EInvalidXMPPacket();
  // The stream stands at its end by now, so a handler that wants the bytes has to seek back first.
  OnLoadError(*this, stream);
}

void TXMPPacket::SaveToStream(TByteStream& stream) const {
  if (hasSegmentHeader_)
    stream.Write(kXMPSegmentHeader);
  if (rawXML_.empty()) {
    stream.Write(SerialiseXMPTree(*this));
    return;
  }
  stream.Write(rawXML_);
  // back() needs a non-empty string, which the return above guarantees. Text ending in "?>" gets
  // one blank, and text already ending in a blank is written unchanged.
  if (rawXML_.back() != ' ')
    stream.Write(std::string_view(" "));
}

}  // namespace kovra
