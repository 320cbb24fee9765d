// The JPEG segment layer: walks the marker segments in front of the compressed
// image data and writes segments. Segment payloads are opaque bytes here; the
// metadata blocks (IPTC, XMP, Exif) parse them elsewhere.
//
// A segment with a length is FF, the marker code, a 16-bit big-endian length
// that counts itself plus the data, then the data; so one segment carries at
// most kMaxJPEGSegmentData bytes.
#pragma once

#include <bitset>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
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

// A set of marker codes.
class TJPEGMarkers {
 public:
  TJPEGMarkers() = default;
  TJPEGMarkers(std::initializer_list<std::uint8_t> codes) {
    for (auto c : codes)
      set_.set(c);
  }
  static TJPEGMarkers All() {
    TJPEGMarkers m;
    m.set_.set();
    return m;
  }
  bool Contains(std::uint8_t code) const { return set_.test(code); }
  TJPEGMarkers& Add(std::uint8_t code) {
    set_.set(code);
    return *this;
  }

 private:
  std::bitset<256> set_;
};

// A segment found in a stream.
struct TFoundJPEGSegment {
  std::uint8_t MarkerNum = 0;
  std::vector<std::uint8_t> Data;  // the data bytes, copied out of the stream
  std::size_t Offset = 0;          // position of the FF right in front of the code
  std::size_t OffsetOfData = 0;    // position of the first data byte
  std::size_t TotalSize = 0;       // Data.size() + 4, or 2 for a marker without length
};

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

// True when the next two bytes of stream are FF D8; the position is left as it was.
bool HasJPEGHeader(const TByteStream& stream);

// Enumerates the segments of a JPEG stream whose code is in a marker set.
//
// Construction reads the two bytes at the stream's position and raises
// EInvalidJPEGHeader unless they are FF D8. MoveNext() steps to the next
// matching segment and returns false when there is none: after EOI, after the
// start-of-scan segment (whatever follows it is image data), or at a byte that
// is not FF where a marker should start. When EOI is in the set and the walk
// reached the start of scan, the image data is searched for FF D9, which is
// then yielded as an EOI segment. A stream that ends inside the segment headers raises
// EReadError; a length field below 2 raises EInvalidJPEGHeader. The stream
// must outlive the parser and must not be changed while it is in use.
class TJPEGHeaderParser {
 public:
  TJPEGHeaderParser(TByteStream& stream, TJPEGMarkers markers);
  bool MoveNext();
  const TFoundJPEGSegment& Current() const { return current_; }
  TFoundJPEGSegment& Current() { return current_; }

 private:
  bool EndAfterScan();
  bool FindTrailingEOI();

  TByteStream& stream_;
  TJPEGMarkers markers_;
  std::size_t next_ = 0;
  std::uint8_t last_marker_ = 0;
  bool seen_sos_ = false;
  bool done_ = false;
  TFoundJPEGSegment current_;
};

// The parser over stream from its current position (see TJPEGHeaderParser).
TJPEGHeaderParser JPEGHeader(TByteStream& stream, TJPEGMarkers markers);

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
inline bool IsExifSegment(const TFoundJPEGSegment& s) {
  return IsExifSegment(s.MarkerNum, s.Data);
}
inline bool IsXMPSegment(const TFoundJPEGSegment& s) {
  return IsXMPSegment(s.MarkerNum, s.Data);
}

}  // namespace kovra
