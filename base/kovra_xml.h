// The one place that sets up libxml2: ownership of its documents and strings,
// and the hardened parse every XML reader of the program goes through (XMP
// packets and the configuration file). Nothing here reaches the network, loads
// a DTD or expands an entity, whatever the text asks for.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>

namespace kovra {

struct TXmlDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using TXmlDoc = std::unique_ptr<xmlDoc, TXmlDocFree>;

// A string libxml2 allocated for the caller (xmlNodeGetContent, xmlGetProp...).
struct TXmlStringFree {
  void operator()(xmlChar* text) const { xmlFree(text); }
};
using TXmlString = std::unique_ptr<xmlChar, TXmlStringFree>;

// libxml2's UTF-8 text as a view; empty for null.
inline std::string_view XmlView(const xmlChar* text) {
  return text == nullptr ? std::string_view()
                         : std::string_view(reinterpret_cast<const char*>(text));
}
inline const xmlChar* XmlChars(const char* text) {
  return reinterpret_cast<const xmlChar*>(text);
}

// What the parse does with the entities a document declares. Neither choice
// ever expands a reference or loads anything from outside the text.
enum class TXmlEntityDeclarations {
  Ignore,  // never recorded: a reference to one is a well-formedness error
  Record,  // recorded; a reference stays an unexpanded reference node
};

// Parses a whole document from memory. No reference expands (no "billion
// laughs") and no external entity can name a local file or a URL; CDATA
// sections become text; libxml2's default limits on depth and text size stay
// in force and it prints nothing. Raises EXMLParseError with the first fatal
// error's message, line and column when the text is not well-formed. The
// result never refers to text. The text's encoding comes from its byte-order
// mark or declaration unless encoding names one (for instance "UTF-8" for
// text the caller has converted already, whatever its declaration says).
TXmlDoc ParseXmlSafely(std::string_view text,
                       TXmlEntityDeclarations entities = TXmlEntityDeclarations::Ignore,
                       const char* encoding = nullptr);

// The same parse in libxml2's recovery mode, for text another program wrote
// carelessly (a bare "&" or a repeated attribute): what can be read of text
// that is not well-formed is kept, with the same guards. Returns null when
// nothing could be read; error gets the first fatal error's message (empty
// for well-formed text).
TXmlDoc ParseXmlRecovering(std::string_view text, const char* encoding, std::string& error);

// The document as UTF-8 with an XML declaration (indented when asked).
std::string SerializeXml(xmlDoc* doc, bool indent);

}  // namespace kovra
