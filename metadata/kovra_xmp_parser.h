// Reading XMP packet text into a packet's tree.
#pragma once

#include <string>

namespace kovra {

class TXMPPacket;

// Parses text (a packet without its segment header, NUL bytes already
// replaced) into packet. Returns false and leaves packet unchanged when the
// XML holds no rdf:RDF element at the top or under x:xmpmeta / x:xapmeta.
// Otherwise the packet is replaced by the text's tree, keeps text as RawXML
// when it begins with "<?xpacket ", and its OnChange hook is called.
// Raises EXMLParseError when text is not well-formed XML. The parse never
// touches the network or the file system and expands no declared entity.
bool LoadXMPTree(TXMPPacket& packet, std::string text);

}  // namespace kovra
