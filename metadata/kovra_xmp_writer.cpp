#include "metadata/kovra_xmp_writer.h"

#include <vector>

#include "base/kovra_charset.h"
#include "metadata/kovra_xmp_packet.h"

namespace kovra {

namespace {

constexpr std::string_view kHead =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" VylExifVersion=\"1.1.2\">\n";
constexpr std::string_view kTail =
    "\t</rdf:RDF>\n"
    "</x:xmpmeta>\n"
    "<?xpacket end=\"w\"?> ";

std::string_view ArrayElementName(TXMPPropertyKind kind) {
  switch (kind) {
    case TXMPPropertyKind::Structure:
      return "rdf:Description";
    case TXMPPropertyKind::AltArray:
      return "rdf:Alt";
    case TXMPPropertyKind::UnorderedArray:
      return "rdf:Bag";
    case TXMPPropertyKind::OrderedArray:
      return "rdf:Seq";
    case TXMPPropertyKind::Simple:
      break;
  }
  return {};
}

class TTreeWriter {
 public:
  TTreeWriter() {
    scope_.push_back({"", ""});
    scope_.push_back({"xml", std::string(kXMLNamespaceURI)});
    scope_.push_back({"x", "adobe:ns:meta/"});
    scope_.push_back({"rdf", std::string(kRdfNamespaceURI)});
  }

  std::string Write(const TXMPPacket& packet) {
    out_ += kHead;
    out_ += "\t<rdf:RDF xmlns:rdf=\"";
    out_ += kRdfNamespaceURI;
    out_ += "\">\n";
    // A schema whose properties were all removed has nothing to say; an empty
    // rdf:Description would not even read back as a schema.
    for (const auto& schema : packet)
      if (schema->Count() > 0)
        WriteSchema(*schema, packet.AboutValue());
    out_ += kTail;
    return std::move(out_);
  }

 private:
  void Tabs(int depth) { out_.append(static_cast<std::size_t>(depth), '\t'); }

  // A prefix declaration; an empty prefix declares the default namespace.
  std::string Declaration(const TXMPNamespaceInfo& ns) const {
    std::string text = ns.Prefix.empty() ? " xmlns=\"" : " xmlns:" + ns.Prefix + "=\"";
    text += EscapeXMPText(ns.URI);
    text += '"';
    return text;
  }

  // The prefixes the layout itself uses keep their meaning: a namespace read
  // under "rdf" or "xml" with another URI is written under a prefix of its
  // own, or it would take rdf:Description and xml:lang away with it.
  static TXMPNamespaceInfo Written(const TXMPNamespaceInfo& ns) {
    if ((ns.Prefix == "rdf" && ns.URI != kRdfNamespaceURI) ||
        (ns.Prefix == "xml" && ns.URI != kXMLNamespaceURI) || ns.Prefix == "xmlns")
      return {"ns_" + ns.Prefix, ns.URI};
    return ns;
  }

  bool InScope(const TXMPNamespaceInfo& ns) const {
    for (auto it = scope_.rbegin(); it != scope_.rend(); ++it) {
      if (it->Prefix == ns.Prefix)
        return it->URI == ns.URI;
    }
    return false;
  }

  static std::string QualifiedName(const TXMPProperty& property) {
    const std::string prefix = Written(property.NamespaceInfo()).Prefix;
    return prefix.empty() ? property.Name() : prefix + ":" + property.Name();
  }

  void WriteSchema(const TXMPSchema& schema, const std::string& about) {
    const std::size_t mark = scope_.size();
    Tabs(2);
    // The about value and the URI come from the file that was read; escaping
    // keeps a quote or an ampersand in them from breaking the element.
    out_ += "<rdf:Description rdf:about=\"";
    out_ += EscapeXMPText(about);
    out_ += '"';
    const TXMPNamespaceInfo ns = Written(schema.NamespaceInfo());
    out_ += Declaration(ns);
    out_ += ">\n";
    scope_.push_back(ns);
    for (const auto& property : schema)
      WriteProperty(property, 3);
    scope_.resize(mark);
    Tabs(2);
    out_ += "</rdf:Description>\n";
  }

  void WriteProperty(const TXMPProperty& property, int depth) {
    const std::size_t mark = scope_.size();
    const bool item = property.IsArrayItem();
    std::string closing;
    Tabs(depth);
    if (item) {
      out_ += "<rdf:li";
      if (property.ParentProperty()->Kind() == TXMPPropertyKind::AltArray) {
        out_ += " xml:lang=\"";
        out_ += EscapeXMPText(property.Name());
        out_ += '"';
      }
      closing = "</rdf:li>";
    } else {
      const std::string name = QualifiedName(property);
      out_ += '<';
      out_ += name;
      // Besides the declaration a property in its own namespace carries, one is
      // added wherever the prefix would otherwise be unbound or bound to
      // another URI (after kind changes moved items and fields around).
      const TXMPNamespaceInfo ns = Written(property.NamespaceInfo());
      if (!property.ParentNamespace() || !InScope(ns)) {
        out_ += Declaration(ns);
        scope_.push_back(ns);
      }
      closing = "</" + name + ">";
    }
    if (property.Kind() == TXMPPropertyKind::Simple && property.IsURI()) {
      out_ += " rdf:resource=\"";
      out_ += EscapeXMPText(property.Value());
      out_ += "\"/>\n";
    } else if (property.Kind() == TXMPPropertyKind::Simple) {
      out_ += '>';
      out_ += EscapeXMPText(property.Value());
      out_ += closing;
      out_ += '\n';
    } else {
      const std::string_view container = ArrayElementName(property.Kind());
      out_ += ">\n";
      Tabs(depth + 1);
      out_ += '<';
      out_ += container;
      if (property.Count() == 0) {
        // One empty element: the line break and tabs between an opening and a
        // closing tag would be read by other programs as a value.
        out_ += "/>\n";
      } else {
        out_ += ">\n";
        for (const auto& sub : property)
          WriteProperty(sub, depth + 2);
        Tabs(depth + 1);
        out_ += "</";
        out_ += container;
        out_ += ">\n";
      }
      Tabs(depth);
      out_ += closing;
      out_ += '\n';
    }
    scope_.resize(mark);
  }

  std::string out_;
  std::vector<TXMPNamespaceInfo> scope_;
};

}  // namespace

std::string EscapeXMPText(std::string_view text) {
  // Whatever reached the tree, the packet stays UTF-8: a byte that is not
  // would make every reader, this program included, refuse the whole packet.
  const std::string valid = ToValidUTF8(text);
  std::string out;
  out.reserve(valid.size());
  for (const char c : valid) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '\r':
        // A raw carriage return would come back as a line feed from any reader.
        out += "&#13;";
        break;
      default:
        // XML 1.0 has no way to carry these, not even as character references;
        // writing them would make a packet no reader accepts.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n')
          break;
        out += c;
    }
  }
  return out;
}

std::string SerialiseXMPTree(const TXMPPacket& packet) {
  return TTreeWriter().Write(packet);
}

}  // namespace kovra
