// The XML namespaces an XMP packet is organised by: the table of namespaces
// the program knows by name, with the prefix each one prefers, and the
// segment header that marks an XMP packet inside a JPEG APP1 segment.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kovra {

// The namespaces known by name. Unknown (0) stands for every other URI; the
// numbers are stable because callers and tests use them.
enum class TXMPKnownNamespace : int {
  Unknown = 0,
  Rdf = 1,               // rdf
  CameraRaw = 2,         // crs
  Graphics = 3,          // xmpG
  Dimensions = 4,        // stDim
  DublinCore = 5,        // dc
  Font = 6,              // stFnt
  Exif = 7,              // exif
  ExifAux = 8,           // aux
  IptcCore = 9,          // Iptc4xmpCore
  Job = 10,              // stJob
  MicrosoftPhoto = 11,   // MicrosoftPhoto
  Pdf = 12,              // pdf
  Photoshop = 13,        // photoshop
  ResourceEvent = 14,    // stEvt
  ResourceRef = 15,      // stRef
  GraphicsImage = 16,    // xmpGImg
  Tiff = 17,             // tiff
  Version = 18,          // stVer
  XMPBasic = 19,         // xmp
  BasicJobTicket = 20,   // xmpBJ
  DynamicMedia = 21,     // xmpDM
  MediaManagement = 22,  // xmpMM
  PagedText = 23,        // xmpTPg
  Rights = 24,           // xmpRights
};

inline constexpr int kXMPKnownNamespaceCount = 25;  // Unknown included

// A namespace as an XML document names it: the prefix may be empty (a default
// namespace, or a schema whose prefix is not known yet).
struct TXMPNamespaceInfo {
  std::string Prefix;
  std::string URI;
  bool operator==(const TXMPNamespaceInfo&) const = default;
};

// Preferred prefix and URI of a known namespace; both empty for Unknown or a
// value outside the table.
std::string_view KnownNamespacePrefix(TXMPKnownNamespace ns);
std::string_view KnownNamespaceURI(TXMPKnownNamespace ns);
// The table entry whose URI equals uri exactly (letter case included), or Unknown.
TXMPKnownNamespace FindKnownNamespace(std::string_view uri);

inline constexpr std::string_view kRdfNamespaceURI = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr std::string_view kXMLNamespaceURI = "http://www.w3.org/XML/1998/namespace";

// The xmp namespace URI followed by one NUL: the first 29 bytes of an APP1
// payload that holds an XMP packet.
inline constexpr std::size_t kXMPSegmentHeaderSize = 29;
inline constexpr std::array<std::uint8_t, kXMPSegmentHeaderSize> kXMPSegmentHeader = {
    'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a', 'd', 'o', 'b', 'e',
    '.', 'c', 'o', 'm', '/', 'x', 'a', 'p', '/', '1', '.', '0', '/', 0};

// Whether bytes start with the segment header.
bool HasXMPSegmentHeader(std::span<const std::uint8_t> bytes);

}  // namespace kovra
