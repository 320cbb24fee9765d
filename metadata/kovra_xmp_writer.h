// Writing a packet's tree as XMP packet text in the program's fixed layout.
#pragma once

#include <string>
#include <string_view>

namespace kovra {

class TXMPPacket;

// The packet's tree as UTF-8 text (without the segment header and regardless
// of RawXML): the xpacket wrapper, x:xmpmeta, rdf:RDF, one rdf:Description per
// schema that holds a property, in list order, properties indented by tabs,
// ending with one blank.
std::string SerialiseXMPTree(const TXMPPacket& packet);

// Replaces "&", "<", ">", the double quote and the apostrophe by their entity
// references and a carriage return by "&#13;" (so that it survives a read);
// characters XML 1.0 cannot carry at all (C0 controls other than tab, line
// feed and carriage return) are left out, and each byte that is not part of
// well-formed UTF-8 becomes U+FFFD, so the result is always UTF-8.
std::string EscapeXMPText(std::string_view text);

}  // namespace kovra
