/*
 * Maps between namespace numbers, prefixes and URIs through one constant table, and recognises the
 * header in front of an XMP packet. A number is used directly as a row index, while a URI is found
 * by scanning the rows. Row 0 is the empty answer for whatever the table does not hold.
 */
#include "metadata/kovra_xmp_namespaces.h"

#include <algorithm>

namespace kovra {

namespace {

// Both views point at string literals, so what the lookups return stays valid for the whole run of
// the program.
struct TKnownNamespaceEntry {
  std::string_view prefix;
  std::string_view uri;
};

// Indexed by TXMPKnownNamespace. The URIs are the ones the XMP specification
// and IPTC Core publish for these prefixes.
constexpr std::array<TKnownNamespaceEntry, kXMPKnownNamespaceCount> kKnownNamespaces = {{
    {"", ""},
    {"rdf", kRdfNamespaceURI},
    {"crs", "http://ns.adobe.com/camera-raw-settings/1.0/"},
    {"xmpG", "http://ns.adobe.com/xap/1.0/g/"},
    {"stDim", "http://ns.adobe.com/xap/1.0/sType/Dimensions#"},
    {"dc", "http://purl.org/dc/elements/1.1/"},
    {"stFnt", "http://ns.adobe.com/xap/1.0/sType/Font#"},
    {"exif", "http://ns.adobe.com/exif/1.0/"},
    {"aux", "http://ns.adobe.com/exif/1.0/aux/"},
    {"Iptc4xmpCore", "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/"},
    {"stJob", "http://ns.adobe.com/xap/1.0/sType/Job#"},
    {"MicrosoftPhoto", "http://ns.microsoft.com/photo/1.0/"},
    {"pdf", "http://ns.adobe.com/pdf/1.3/"},
    {"photoshop", "http://ns.adobe.com/photoshop/1.0/"},
    {"stEvt", "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#"},
    {"stRef", "http://ns.adobe.com/xap/1.0/sType/ResourceRef#"},
    {"xmpGImg", "http://ns.adobe.com/xap/1.0/g/img/"},
    {"tiff", "http://ns.adobe.com/tiff/1.0/"},
    {"stVer", "http://ns.adobe.com/xap/1.0/sType/Version#"},
    {"xmp", "http://ns.adobe.com/xap/1.0/"},
    {"xmpBJ", "http://ns.adobe.com/xap/1.0/bj/"},
    {"xmpDM", "http://ns.adobe.com/xmp/1.0/DynamicMedia/"},
    {"xmpMM", "http://ns.adobe.com/xap/1.0/mm/"},
    {"xmpTPg", "http://ns.adobe.com/xap/1.0/t/pg/"},
    {"xmpRights", "http://ns.adobe.com/xap/1.0/rights/"},
}};

// Negative numbers and numbers from 25 up fall back to row 0, so callers get empty strings instead
// of a read outside the table.
const TKnownNamespaceEntry& Entry(TXMPKnownNamespace ns) {
  const int index = static_cast<int>(ns);
  if (index < 0 || index >= kXMPKnownNamespaceCount)
    return kKnownNamespaces[0];
  return kKnownNamespaces[static_cast<std::size_t>(index)];
}

}  // namespace

std::string_view KnownNamespacePrefix(TXMPKnownNamespace ns) {
  return Entry(ns).prefix;
}

std::string_view KnownNamespaceURI(TXMPKnownNamespace ns) {
  return Entry(ns).uri;
}

TXMPKnownNamespace FindKnownNamespace(std::string_view uri) {
  if (uri.empty())
    return TXMPKnownNamespace::Unknown;
  // The scan skips row 0, which has no URI. The row number is the result: the dc URI matches at
  // row 5, which is DublinCore, so rows and enum values must stay in step.
  for (int i = 1; i < kXMPKnownNamespaceCount; ++i) {
    if (kKnownNamespaces[static_cast<std::size_t>(i)].uri == uri)
      return static_cast<TXMPKnownNamespace>(i);
  }
  return TXMPKnownNamespace::Unknown;
}

bool HasXMPSegmentHeader(std::span<const std::uint8_t> bytes) {
  // The length is tested first because std::equal reads 29 bytes without checking where the span
  // ends.
  return bytes.size() >= kXMPSegmentHeaderSize &&
         std::equal(kXMPSegmentHeader.begin(), kXMPSegmentHeader.end(), bytes.begin());
}

}  // namespace kovra
