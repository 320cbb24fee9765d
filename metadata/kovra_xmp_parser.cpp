#include "metadata/kovra_xmp_parser.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/kovra_charset.h"
#include "base/kovra_errors.h"
#include "base/kovra_textcase.h"
#include "base/kovra_xml.h"
#include "metadata/kovra_xmp_packet.h"

namespace kovra {

namespace {

constexpr std::string_view kXPacketStart = "<?xpacket ";
constexpr std::string_view kDefaultLanguage = "x-default";

// The packet text as the XML parser gets it.
struct TPacketText {
  std::string text;
  // What the parser is told the text is in: "UTF-8", or none when the text
  // declares another encoding itself (an 8-bit packet with its declaration).
  const char* encoding = "UTF-8";
  // The text holds exactly the bytes that were read.
  bool as_read = true;
};

enum class TWideForm { None, UTF16BE, UTF16LE, UTF32BE, UTF32LE };

// The XMP standard allows a packet in UTF-16 or UTF-32 of either byte order;
// a packet starts with a byte-order mark or with "<", which tells which.
TWideForm WideFormOf(std::string_view b, std::size_t& skip) {
  skip = 0;
  const auto starts = [&b](std::string_view prefix) { return b.starts_with(prefix); };
  using namespace std::string_view_literals;
  if (starts("\0\0\xFE\xFF"sv))
    return skip = 4, TWideForm::UTF32BE;
  if (starts("\xFF\xFE\0\0"sv))
    return skip = 4, TWideForm::UTF32LE;
  if (starts("\xFE\xFF"sv))
    return skip = 2, TWideForm::UTF16BE;
  if (starts("\xFF\xFE"sv))
    return skip = 2, TWideForm::UTF16LE;
  if (starts("\0\0\0<"sv))
    return TWideForm::UTF32BE;
  if (starts("<\0\0\0"sv))
    return TWideForm::UTF32LE;
  if (starts("\0<\0"sv))
    return TWideForm::UTF16BE;
  if (starts("<\0"sv))
    return TWideForm::UTF16LE;
  return TWideForm::None;
}

std::uint32_t Unit(std::string_view b, std::size_t at, std::size_t size, bool big_endian) {
  std::uint32_t value = 0;
  for (std::size_t k = 0; k < size; ++k) {
    const auto byte = static_cast<std::uint8_t>(b[at + (big_endian ? k : size - 1 - k)]);
    value = (value << 8) | byte;
  }
  return value;
}

// UTF-16 or UTF-32 to UTF-8; a unit that is no character (a lone surrogate,
// a value past U+10FFFF) becomes U+FFFD, an incomplete last unit is dropped.
std::string WideToUTF8(std::string_view b, TWideForm form) {
  const bool big = form == TWideForm::UTF16BE || form == TWideForm::UTF32BE;
  const std::size_t size = form == TWideForm::UTF32BE || form == TWideForm::UTF32LE ? 4 : 2;
  std::string out;
  out.reserve(b.size());
  for (std::size_t i = 0; i + size <= b.size(); i += size) {
    std::uint32_t cp = Unit(b, i, size, big);
    if (size == 2 && cp >= 0xD800 && cp <= 0xDBFF && i + 4 <= b.size()) {
      const std::uint32_t low = Unit(b, i + 2, 2, big);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      cp = 0xFFFD;
    AppendUTF8(out, cp);
  }
  return out;
}

// The encoding named by the text's XML declaration, empty when it has none.
std::string_view DeclaredEncoding(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF"))
    text.remove_prefix(3);
  if (!text.starts_with("<?xml"))
    return {};
  text = text.substr(0, text.find("?>"));
  const std::size_t key = text.find("encoding");
  if (key == std::string_view::npos)
    return {};
  const std::size_t quote = text.find_first_of("\"'", key);
  if (quote == std::string_view::npos)
    return {};
  const std::size_t end = text.find(text[quote], quote + 1);
  if (end == std::string_view::npos)
    return {};
  return text.substr(quote + 1, end - quote - 1);
}

TPacketText DecodePacketText(std::string bytes) {
  TPacketText result;
  std::size_t skip = 0;
  const TWideForm wide = WideFormOf(bytes, skip);
  if (wide != TWideForm::None) {
    result.text = WideToUTF8(std::string_view(bytes).substr(skip), wide);
    result.as_read = false;
  } else {
    result.text = std::move(bytes);
    const std::string_view declared = DeclaredEncoding(result.text);
    if (!declared.empty() && !SameTextAsciiIgnoreCase(declared, "UTF-8") &&
        !SameTextAsciiIgnoreCase(declared, "UTF8")) {
      result.encoding = nullptr;
    } else if (!IsValidUTF8(result.text)) {
      // 8-bit text pasted into a UTF-8 packet (older versions of this program
      // copied 8-bit IPTC text so): read the stray bytes as the legacy text
      // they are instead of refusing the whole packet.
      result.text = RepairUTF8(result.text);
      result.as_read = false;
    }
  }
  // NUL bytes (padding some writers leave) are not XML; blanks are.
  std::replace(result.text.begin(), result.text.end(), '\0', ' ');
  return result;
}

std::string_view NamespaceURIOf(const xmlNs* ns) {
  return ns == nullptr ? std::string_view() : XmlView(ns->href);
}
std::string_view PrefixOf(const xmlNs* ns) {
  return ns == nullptr ? std::string_view() : XmlView(ns->prefix);
}

bool IsElement(const xmlNode* node) {
  return node->type == XML_ELEMENT_NODE;
}
bool IsText(const xmlNode* node) {
  return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
}

bool IsRdfElement(const xmlNode* node, std::string_view localName) {
  return IsElement(node) && NamespaceURIOf(node->ns) == kRdfNamespaceURI &&
         XmlView(node->name) == localName;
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

// The text of an element: all its text pieces, so that a comment or a
// processing instruction inside it does not cut the value short.
std::string TextContent(const xmlNode* node) {
  std::string text;
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
    if (IsText(child))
      text += XmlView(child->content);
  }
  return text;
}

// Whitespace-only text between elements is layout, not content.
bool IsLayoutText(const xmlNode* node) {
  return IsText(node) && IsWhitespace(XmlView(node->content)) && node->parent != nullptr &&
         HasElementChild(node->parent);
}

std::string AttributeValue(const xmlAttr* attr) {
  const TXmlString content(xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attr)));
  return std::string(XmlView(content.get()));
}

// An attribute's value, or none when the element lacks it.
bool FindAttribute(const xmlNode* node, std::string_view localName, std::string_view uri,
                   std::string& value) {
  for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
    if (XmlView(attr->name) == localName && NamespaceURIOf(attr->ns) == uri) {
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
  return XmlView(name).find(':') == std::string_view::npos;
}

// Attributes that describe a structure's fields: xml:lang and the other
// xml: qualifiers say something about the element, and the rdf: attributes
// (about, resource, parseType, ...) belong to the RDF syntax; neither are fields.
bool IsFieldAttribute(const xmlAttr* attr) {
  const std::string_view uri = NamespaceURIOf(attr->ns);
  return uri != kXMLNamespaceURI && uri != kRdfNamespaceURI && HasUsableName(attr->name);
}

bool HasFieldAttributes(const xmlNode* node) {
  for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
    if (IsFieldAttribute(attr))
      return true;
  }
  return false;
}

const xmlNode* FindRdfElement(const xmlDoc& doc) {
  for (const xmlNode* node = doc.children; node != nullptr; node = node->next) {
    if (!IsElement(node))
      continue;
    const std::string_view name = XmlView(node->name);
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
      TXMPProperty& property = AddTopLevel(PrefixOf(attr->ns), uri, XmlView(attr->name));
      property.value_ = AttributeValue(attr);
    }
    for (const xmlNode* child = description->children; child != nullptr; child = child->next) {
      if (!IsElement(child) || NamespaceURIOf(child->ns).empty())
        continue;
      LoadNode(AddTopLevel(PrefixOf(child->ns), NamespaceURIOf(child->ns), XmlView(child->name)),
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
        AddField(property, attr->ns, XmlView(attr->name)).value_ = AttributeValue(attr);
    }
  }

  void LoadElementFields(TXMPProperty& property, const xmlNode* node) {
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
      if (IsElement(child) && HasUsableName(child->name))
        LoadNode(AddField(property, child->ns, XmlView(child->name)), child);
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
      // Language tags ignore letter case; the default item is looked up by
      // its usual spelling.
      if (SameTextAsciiIgnoreCase(language, kDefaultLanguage))
        language = kDefaultLanguage;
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
    // A value that is a reference (a URI) rather than a literal.
    std::string resource;
    if (FindAttribute(node, "resource", kRdfNamespaceURI, resource) && !HasElementChild(node)) {
      property.kind_ = TXMPPropertyKind::Simple;
      property.value_ = std::move(resource);
      property.is_uri_ = true;
      return;
    }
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
        property.value_ = TextContent(node);
        return;
      }
      if (!IsElement(child))
        continue;
      hasContent = true;
      if (NamespaceURIOf(child->ns) != kRdfNamespaceURI)
        continue;
      const std::string_view name = XmlView(child->name);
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
  static bool LoadTree(TXMPPacket& packet, std::string bytes, std::string* recovered_from) {
    TPacketText packet_text = DecodePacketText(std::move(bytes));
    TXmlDoc doc;
    if (recovered_from) {
      doc = ParseXmlRecovering(packet_text.text, packet_text.encoding, *recovered_from);
      // What recovery kept is a new text, not the one that was read.
      packet_text.as_read = false;
    } else {
      doc = ParseXmlSafely(packet_text.text, TXmlEntityDeclarations::Ignore, packet_text.encoding);
    }
    const xmlNode* rdf = doc ? FindRdfElement(*doc) : nullptr;
    if (rdf == nullptr)
      return false;

    packet.DropAll();
    // Text that had to be converted or repaired is not written back: the
    // tree is, in UTF-8.
    if (packet_text.as_read && std::string_view(packet_text.text).starts_with(kXPacketStart))
      packet.rawXML_ = std::move(packet_text.text);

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
            SameTextAsciiIgnoreCase(XmlView(child->name), "Description"))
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

bool LoadXMPTree(TXMPPacket& packet, std::string bytes) {
  return TXMPTreeBuilder::LoadTree(packet, std::move(bytes), nullptr);
}

bool LoadXMPTreeRecovering(TXMPPacket& packet, std::string bytes, std::string& error) {
  return TXMPTreeBuilder::LoadTree(packet, std::move(bytes), &error);
}

}  // namespace kovra
