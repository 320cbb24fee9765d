/*
 * Parses XML text and writes it back out through libxml2. Strict and recovering parses share one
 * routine, which sets up a parser context, swaps its SAX handlers and keeps the first fatal error
 * with its position; the strict entry throws that error, the recovering one hands its message back
 * beside whatever tree was built. The error record lives in the entry function's frame and reaches
 * the error callback through the context's _private pointer, so it must outlive the parse.
 * Serialization uses none of this state.
 */
#include "base/kovra_xml.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <mutex>
#include <new>

#include "base/kovra_errors.h"

namespace kovra {

namespace {

// Stands in for libxml2's own handler, which would add the entity to the document, so a later
// reference finds nothing declared.
void IgnoreEntityDeclaration(void*, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
}

xmlParserInputPtr RefuseEntityResolution(void*, const xmlChar*, const xmlChar*) {
  return nullptr;
}

xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
  return nullptr;
}

void PrepareLibxml2() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    // Nothing in the program loads XML resources from outside the text it
    // parses; refusing every external load covers any path the options miss.
    xmlSetExternalEntityLoader(RefuseExternalEntity);
  });
}

struct TFirstError {
  std::string message;
  int line = 0;
  int column = 0;
  bool set = false;
};

// "Tag mismatch \n" becomes "Tag mismatch"; text of only spaces and newlines ends up empty.
void TrimLineEnd(std::string& text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
}

// libxml2 reports a cascade of errors; the first fatal one names the cause.
void CaptureFirstError(void* userData, xmlErrorPtr error) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
  if (ctxt == nullptr || ctxt->_private == nullptr || error == nullptr)
    return;
  auto* first = static_cast<TFirstError*>(ctxt->_private);
  if (first->set || error->level != XML_ERR_FATAL)
    return;
  first->set = true;
  first->message = error->message != nullptr ? error->message : "XML parse error";
  TrimLineEnd(first->message);
  first->line = error->line;
  // For parser errors libxml2 puts the column in int2.
  first->column = error->int2;
}

struct TContextFree {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

TXmlDoc Parse(std::string_view text, TXmlEntityDeclarations entities, const char* encoding,
              bool recover, TFirstError& first, bool& well_formed) {
  PrepareLibxml2();
  // The read call takes an int length, so a larger size would not survive the cast below.
  if (text.size() > static_cast<std::size_t>(INT_MAX))
    throw EXMLParseError("XML text is too large", 0, 0);
  std::unique_ptr<xmlParserCtxt, TContextFree> ctxt(xmlNewParserCtxt());
  if (!ctxt)
    throw std::bad_alloc();
  ctxt->_private = &first;
  // The handler table belongs to this context, so other parses are unaffected; entries must be
  // replaced before the read starts.
  if (entities == TXmlEntityDeclarations::Ignore)
    ctxt->sax->entityDecl = IgnoreEntityDeclaration;
  ctxt->sax->resolveEntity = RefuseEntityResolution;
  ctxt->sax->externalSubset = nullptr;
  ctxt->sax->serror = CaptureFirstError;
  // No XML_PARSE_NOENT (entity substitution), XML_PARSE_DTDLOAD, XML_PARSE_DTDATTR,
  // XML_PARSE_XINCLUDE or XML_PARSE_HUGE: the default limits on depth and text
  // size stay in force.
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
  if (recover)
    options |= XML_PARSE_RECOVER;
  // Freeing the context does not free the document, so doc may be returned after ctxt is gone.
  TXmlDoc doc(xmlCtxtReadMemory(ctxt.get(), text.data(), static_cast<int>(text.size()), nullptr,
                                encoding, options));
  // In recovery mode a document can come back with wellFormed at 0, so a non-null doc alone proves
  // nothing.
  well_formed = doc && ctxt->wellFormed;
  if (!well_formed && !first.set) {
    const xmlError& last = ctxt->lastError;
    first.message = last.message != nullptr ? last.message : "XML text is not well-formed";
    TrimLineEnd(first.message);
    first.line = last.line;
    first.column = last.int2;
    first.set = true;
  }
  return doc;
}

}  // namespace

TXmlDoc ParseXmlSafely(std::string_view text, TXmlEntityDeclarations entities,
                       const char* encoding) {
  TFirstError first;
  bool well_formed = false;
  TXmlDoc doc = Parse(text, entities, encoding, false, first, well_formed);
  if (!well_formed)
    throw EXMLParseError(first.message, first.line, first.column);
  return doc;
}

TXmlDoc ParseXmlRecovering(std::string_view text, const char* encoding, std::string& error) {
  TFirstError first;
  bool well_formed = false;
  TXmlDoc doc = Parse(text, TXmlEntityDeclarations::Ignore, encoding, true, first, well_formed);
  error = well_formed ? std::string() : first.message;
  return doc;
}

std::string SerializeXml(xmlDoc* doc, bool indent) {
  xmlChar* memory = nullptr;
  int size = 0;
  xmlDocDumpFormatMemoryEnc(doc, &memory, &size, "UTF-8", indent ? 1 : 0);
  const TXmlString owned(memory);
  // If the dump fails, memory stays null and size 0, which gives an empty string.
  return std::string(XmlView(owned.get()).substr(0, static_cast<std::size_t>(size)));
}

}  // namespace kovra
