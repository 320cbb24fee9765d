// The JPEG segment layer: marker codes, writing segments, and telling the
// metadata segments by their payloads. Walking a file's segments is
// kovra_jpeg_walk's; payloads are opaque bytes here, the metadata blocks
// (IPTC, XMP, Exif) parse them elsewhere.
//
// A segment with a length is FF, the marker code, a 16-bit big-endian length
// that counts itself plus the data, then the data; so one segment carries at
// most kMaxJPEGSegmentData bytes.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/kovra_stream.h"
#include "metadata/kovra_xmp_namespaces.h"  // kXMPSegmentHeaderSize

namespace kovra {

namespace jm {  // marker codes (the byte after FF)
inline constexpr std::uint8_t kTEM = 0x01;
inline constexpr std::uint8_t kRST0 = 0xD0;
inline constexpr std::uint8_t kRST7 = 0xD7;
inline constexpr std::uint8_t kSOI = 0xD8;
inline constexpr std::uint8_t kEOI = 0xD9;
inline constexpr std::uint8_t kSOS = 0xDA;
inline constexpr std::uint8_t kCOM = 0xFE;
inline constexpr std::uint8_t kAPP0 = 0xE0;
inline constexpr std::uint8_t kAPP1 = 0xE1;
inline constexpr std::uint8_t kAPP2 = 0xE2;
inline constexpr std::uint8_t kAPP13 = 0xED;
inline constexpr std::uint8_t kAPP15 = 0xEF;
}  // namespace jm

inline constexpr std::size_t kMaxJPEGSegmentData = 65533;
// Raises EJPEGSegmentTooLarge when size bytes of data exceed one segment.
void CheckSegmentSize(std::size_t size);

// True for the markers that stand alone, without a length field: the stuffed
// byte 00, TEM, the restart markers, SOI and EOI.
bool IsLengthlessMarker(std::uint8_t code);
// True for the start-of-frame codes that carry the image size (C0-C3, C5-C7).
bool IsStartOfFrameMarker(std::uint8_t code);

// A segment to be written. Its data can come from any object that saves itself
// to a stream (TIPTCData, an Adobe block list, ...).
template <typename T>
concept SavesToStream = requires(T& source, TByteStream& stream) {
  source.SaveToStream(stream);
};

struct TUserJPEGSegment {
  std::uint8_t MarkerNum = 0;
  TByteStream Data;

  TUserJPEGSegment() = default;
  TUserJPEGSegment(std::uint8_t marker, TByteStream data)
      : MarkerNum(marker), Data(std::move(data)) {}
  template <SavesToStream T>
  TUserJPEGSegment(std::uint8_t marker, T& source) : MarkerNum(marker) {
    source.SaveToStream(Data);
  }
};

// Writes FF, marker, the data length + 2 as 16 bits, then the data. Raises
// EJPEGSegmentTooLarge, before writing anything, when the data exceeds
// kMaxJPEGSegmentData bytes.
void WriteJPEGSegmentToStream(TByteStream& out, std::uint8_t marker,
                              std::span<const std::uint8_t> data);
// The data is `length` bytes of data from its position on; length 0 takes the
// whole of data from its first byte. Raises EReadError when data is shorter.
void WriteJPEGSegmentToStream(TByteStream& out, std::uint8_t marker, TByteStream& data,
                              std::size_t length);
void WriteJPEGSegmentToStream(TByteStream& out, const TUserJPEGSegment& segment);

// Recognition of the metadata APP1 segments by their data.
bool IsExifSegment(std::uint8_t marker, std::span<const std::uint8_t> data);
bool IsXMPSegment(std::uint8_t marker, std::span<const std::uint8_t> data);

}  // namespace kovra
