#include "metadata/kovra_xmp_parser.h"

#include <libxml/tree.h>

#include <cstring>
#include <string_view>

#include "base/kovra_errors.h"
#include "base/kovra_textcase.h"
#include "base/kovra_xml.h"
#include "metadata/kovra_xmp_packet.h"

namespace kovra {

namespace {

constexpr std::string_view kXPacketStart = "<?xpacket ";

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
        property.value_ = std::string(XmlView(child->content));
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
  static bool LoadTree(TXMPPacket& packet, std::string text) {
    const TXmlDoc doc = ParseXmlSafely(text);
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

bool LoadXMPTree(TXMPPacket& packet, std::string text) {
  return TXMPTreeBuilder::LoadTree(packet, std::move(text));
}

}  // namespace kovra
