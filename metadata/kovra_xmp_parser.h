// Reading XMP packet text into a packet's tree.
#pragma once

#include <string>

namespace kovra {

class TXMPPacket;

// Parses the bytes of a packet (without its segment header) into packet. The
// bytes may be UTF-8, UTF-16 or UTF-32 of either byte order (told by a
// byte-order mark or by the leading "<"), or 8-bit text with an XML
// declaration naming its encoding; stray 8-bit bytes in a UTF-8 packet are
// read as legacy text (RepairUTF8), and NUL characters become blanks.
// Returns false and leaves packet unchanged when the XML holds no rdf:RDF
// element at the top or under x:xmpmeta / x:xapmeta. Otherwise the packet is
// replaced by the text's tree, keeps the text as RawXML when it is the UTF-8
// that was read and begins with "<?xpacket ", and its OnChange hook is
// called. Raises EXMLParseError when the text is not well-formed XML. The
// parse never touches the network or the file system and expands no
// declared entity.
bool LoadXMPTree(TXMPPacket& packet, std::string bytes);
// The same for text that is not well-formed XML: the XML parser's recovery
// mode reads what it can (ParseXmlRecovering) and the tree is built from
// that; error gets the parser's first complaint. Returns false, leaving
// packet unchanged, when even so no rdf:RDF element is found. The text is
// never kept as RawXML.
bool LoadXMPTreeRecovering(TXMPPacket& packet, std::string bytes, std::string& error);

}  // namespace kovra
