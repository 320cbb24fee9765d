#include "metadata/kovra_xmp_parser.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "metadata/kovra_errors.h"
#include "metadata/kovra_xmp_packet.h"
#include "model/kovra_textcase.h"

namespace kovra {

namespace {

constexpr std::string_view kXPacketStart = "<?xpacket ";

std::string_view View(const xmlChar* text) {
  return text == nullptr ? std::string_view()
                         : std::string_view(reinterpret_cast<const char*>(text));
}

std::string_view NamespaceURIOf(const xmlNs* ns) {
  return ns == nullptr ? std::string_view() : View(ns->href);
}
std::string_view PrefixOf(const xmlNs* ns) {
  return ns == nullptr ? std::string_view() : View(ns->prefix);
}

bool IsElement(const xmlNode* node) {
  return node->type == XML_ELEMENT_NODE;
}
bool IsText(const xmlNode* node) {
  return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
}

bool IsRdfElement(const xmlNode* node, std::string_view localName) {
  return IsElement(node) && NamespaceURIOf(node->ns) == kRdfNamespaceURI &&
         View(node->name) == localName;
}

bool IsWhitespace(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool HasElementChild(const xmlNode* node) {
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
    if (IsElement(child))
      return true;
  }
  return false;
}

// Whitespace-only text between elements is layout, not content.
bool IsLayoutText(const xmlNode* node) {
  return IsText(node) && IsWhitespace(View(node->content)) && node->parent != nullptr &&
         HasElementChild(node->parent);
}

std::string AttributeValue(const xmlAttr* attr) {
  xmlChar* content = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attr));
  std::string value(View(content));
  xmlFree(content);
  return value;
}

// An attribute's value, or none when the element lacks it.
bool FindAttribute(const xmlNode* node, std::string_view localName, std::string_view uri,
                   std::string& value) {
  for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
    if (View(attr->name) == localName && NamespaceURIOf(attr->ns) == uri) {
      value = AttributeValue(attr);
      return true;
    }
  }
  return false;
}

// A name with an undeclared prefix reaches the tree as "prefix:local" without
// a namespace; such a node could only be written back with the same unbound
// prefix, so it is left out.
bool HasUsableName(const xmlChar* name) {
  return View(name).find(':') == std::string_view::npos;
}

// Attributes that describe a structure's fields: xml:lang and the other
// xml: qualifiers say something about the element, they are not fields.
bool IsFieldAttribute(const xmlAttr* attr) {
  return NamespaceURIOf(attr->ns) != kXMLNamespaceURI && HasUsableName(attr->name);
}

bool HasFieldAttributes(const xmlNode* node) {
  for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
    if (IsFieldAttribute(attr))
      return true;
  }
  return false;
}

// --- the libxml2 parse in its safe form --------------------------------------

// Declared entities are never recorded, so no reference can expand (no
// "billion laughs") and no external entity can name a local file or a URL.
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
  while (!first->message.empty() && (first->message.back() == '\n' || first->message.back() == ' '))
    first->message.pop_back();
  first->line = error->line;
  first->column = error->int2;
}

struct TContextDeleter {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};
struct TDocDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using TDocPtr = std::unique_ptr<xmlDoc, TDocDeleter>;

TDocPtr ParseSafely(const std::string& text) {
  PrepareLibxml2();
  if (text.size() > static_cast<std::size_t>(INT_MAX))
    throw EXMLParseError("XML text is too large", 0, 0);
  std::unique_ptr<xmlParserCtxt, TContextDeleter> ctxt(xmlNewParserCtxt());
  if (!ctxt)
    throw std::bad_alloc();
  TFirstError first;
  ctxt->_private = &first;
  ctxt->sax->entityDecl = IgnoreEntityDeclaration;
  ctxt->sax->resolveEntity = RefuseEntityResolution;
  ctxt->sax->externalSubset = nullptr;
  ctxt->sax->serror = CaptureFirstError;
  // No XML_PARSE_NOENT (entity substitution), XML_PARSE_DTDLOAD, XML_PARSE_DTDATTR,
  // XML_PARSE_XINCLUDE or XML_PARSE_HUGE: the default limits on depth and text
  // size stay in force.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
  TDocPtr doc(xmlCtxtReadMemory(ctxt.get(), text.data(), static_cast<int>(text.size()), nullptr,
                                nullptr, options));
  if (!doc || !ctxt->wellFormed) {
    if (!first.set) {
      const xmlError& last = ctxt->lastError;
      first.message = last.message != nullptr ? last.message : "XML text is not well-formed";
      while (!first.message.empty() && first.message.back() == '\n')
        first.message.pop_back();
      first.line = last.line;
      first.column = last.int2;
    }
    throw EXMLParseError(first.message, first.line, first.column);
  }
  return doc;
}

const xmlNode* FindRdfElement(const xmlDoc& doc) {
  for (const xmlNode* node = doc.children; node != nullptr; node = node->next) {
    if (!IsElement(node))
      continue;
    const std::string_view name = View(node->name);
    if (name == "RDF")
      return node;
    if (name == "xmpmeta" || name == "xapmeta") {
      for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (IsRdfElement(child, "RDF"))
          return child;
      }
    }
  }
  return nullptr;
}

}  // namespace

// Builds the tree with the packet's change reports held back; friend of the
// tree classes so that loading can set what the public operations guard.
class TXMPTreeBuilder {
 public:
  explicit TXMPTreeBuilder(TXMPPacket& packet) : packet_(packet) {}

  void LoadDescription(const xmlNode* description) {
    if (packet_.about_.empty()) {
      std::string about;
      if (!FindAttribute(description, "about", kRdfNamespaceURI, about) || about.empty())
        FindAttribute(description, "about", {}, about);
      packet_.about_ = std::move(about);
    }
    for (const xmlAttr* attr = description->properties; attr != nullptr; attr = attr->next) {
      const std::string_view uri = NamespaceURIOf(attr->ns);
      if (uri.empty() || uri == kRdfNamespaceURI)
        continue;
      TXMPProperty& property = AddTopLevel(PrefixOf(attr->ns), uri, View(attr->name));
      property.value_ = AttributeValue(attr);
    }
    for (const xmlNode* child = description->children; child != nullptr; child = child->next) {
      if (!IsElement(child) || NamespaceURIOf(child->ns).empty())
        continue;
      LoadNode(AddTopLevel(PrefixOf(child->ns), NamespaceURIOf(child->ns), View(child->name)),
               child);
    }
  }

 private:
  TXMPProperty& AddTopLevel(std::string_view prefix, std::string_view uri,
                            std::string_view localName) {
    TXMPSchema& schema = packet_.FindOrAddSchema(uri);
    // The first property names the prefix a schema is written with; a default
    // namespace (no prefix) leaves the preferred one.
    if (schema.properties_.empty() && !prefix.empty())
      schema.namespace_.Prefix = std::string(prefix);
    TXMPNamespaceInfo ns{std::string(prefix), std::string(uri)};
    const bool sameNamespace = ns == schema.namespace_;
    schema.properties_.push_back(std::make_unique<TXMPProperty>(
        TXMPProperty::TKey(), schema, nullptr, std::move(ns), std::string(localName)));
    TXMPProperty& property = *schema.properties_.back();
    property.parentNamespace_ = sameNamespace;
    return property;
  }

  TXMPProperty& AddField(TXMPProperty& parent, const xmlNs* ns, std::string_view localName) {
    TXMPProperty& field = parent.AppendSubProperty(std::string(localName));
    TXMPNamespaceInfo own{std::string(PrefixOf(ns)), std::string(NamespaceURIOf(ns))};
    if (!(own == field.namespace_)) {
      field.namespace_ = std::move(own);
      field.parentNamespace_ = false;
    }
    return field;
  }

  void LoadAttributeFields(TXMPProperty& property, const xmlNode* node) {
    for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
      if (IsFieldAttribute(attr))
        AddField(property, attr->ns, View(attr->name)).value_ = AttributeValue(attr);
    }
  }

  void LoadElementFields(TXMPProperty& property, const xmlNode* node) {
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
      if (IsElement(child) && HasUsableName(child->name))
        LoadNode(AddField(property, child->ns, View(child->name)), child);
    }
  }

  void LoadItems(TXMPProperty& property, const xmlNode* array) {
    const bool alternative = property.kind_ == TXMPPropertyKind::AltArray;
    for (const xmlNode* child = array->children; child != nullptr; child = child->next) {
      if (!IsRdfElement(child, "li"))
        continue;
      std::string language;
      if (alternative && !FindAttribute(child, "lang", kXMLNamespaceURI, language))
        continue;  // an alternative item is addressed by its language
      LoadNode(property.AppendSubProperty(std::move(language)), child);
    }
  }

  // The kind comes from rdf:parseType, else from the first child that says
  // something (an array or description element, or text).
  void LoadNode(TXMPProperty& property, const xmlNode* node) {
    // Written back, every level of structure or array takes two elements; past
    // this depth the text we write could exceed the parser's own limit, so
    // what lies deeper is not loaded and the property stays an empty value.
    if (depth_ >= kMaxPropertyDepth)
      return;
    struct TDepth {
      explicit TDepth(int& depth) : depth_(++depth) {}
      ~TDepth() { --depth_; }
      int& depth_;
    } level(depth_);
    std::string parseType;
    if (FindAttribute(node, "parseType", kRdfNamespaceURI, parseType) && parseType == "Resource") {
      property.kind_ = TXMPPropertyKind::Structure;
      LoadElementFields(property, node);
      return;
    }
    bool hasContent = false;
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
      if (IsText(child)) {
        if (IsLayoutText(child))
          continue;
        property.kind_ = TXMPPropertyKind::Simple;
        property.value_ = std::string(View(child->content));
        return;
      }
      if (!IsElement(child))
        continue;
      hasContent = true;
      if (NamespaceURIOf(child->ns) != kRdfNamespaceURI)
        continue;
      const std::string_view name = View(child->name);
      if (name == "Alt" || name == "Bag" || name == "Seq") {
        property.kind_ = name == "Alt"   ? TXMPPropertyKind::AltArray
                         : name == "Bag" ? TXMPPropertyKind::UnorderedArray
                                         : TXMPPropertyKind::OrderedArray;
        LoadItems(property, child);
        return;
      }
      if (name == "Description") {
        property.kind_ = TXMPPropertyKind::Structure;
        LoadAttributeFields(property, child);
        LoadElementFields(property, child);
        return;
      }
    }
    if (!hasContent && HasFieldAttributes(node)) {
      property.kind_ = TXMPPropertyKind::Structure;
      LoadAttributeFields(property, node);
    }
  }

 public:
  static bool LoadTree(TXMPPacket& packet, std::string text) {
    const TDocPtr doc = ParseSafely(text);
    const xmlNode* rdf = FindRdfElement(*doc);
    if (rdf == nullptr)
      return false;

    packet.DropAll();
    if (std::string_view(text).starts_with(kXPacketStart))
      packet.rawXML_ = std::move(text);

    struct TLoadingGuard {
      explicit TLoadingGuard(bool& flag) : flag_(flag) { flag_ = true; }
      ~TLoadingGuard() { flag_ = false; }
      bool& flag_;
    };
    {
      TLoadingGuard guard(packet.loading_);
      TXMPTreeBuilder builder(packet);
      for (const xmlNode* child = rdf->children; child != nullptr; child = child->next) {
        if (IsElement(child) && NamespaceURIOf(child->ns) == kRdfNamespaceURI &&
            SameTextAsciiIgnoreCase(View(child->name), "Description"))
          builder.LoadDescription(child);
      }
    }
    if (packet.OnChange)
      packet.OnChange(packet);
    return true;
  }

 private:
  static constexpr int kMaxPropertyDepth = 100;

  TXMPPacket& packet_;
  int depth_ = 0;
};

bool LoadXMPTree(TXMPPacket& packet, std::string text) {
  return TXMPTreeBuilder::LoadTree(packet, std::move(text));
}

}  // namespace kovra
