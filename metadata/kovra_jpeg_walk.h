// The one walk over a JPEG's marker segments. Everything the program learns
// about the structure of a JPEG comes from here: the head of a photo (its
// metadata segments, frame header and where the image data begins), the
// upload copy, the size of a thumbnail's JPEG data.
//
// A segment is FF, the marker code, and for every code but the stand-alone
// ones a 16-bit big-endian length that counts itself plus the payload. Any
// number of FF fill bytes may come in front of a marker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kovra {

// One segment found by the walk. Offsets count from the first byte of the
// walked bytes (the file's FF D8).
struct TJpegSegment {
  std::uint8_t Marker = 0;
  // Where the bytes in front of the marker begin: the end of the segment
  // before it. Fill bytes (and, in a lenient walk, skipped bytes that are no
  // marker) lie between Gap and Offset.
  std::size_t Gap = 0;
  std::size_t Offset = 0;   // the FF right in front of the code
  std::size_t Length = 0;   // payload bytes; 0 for the stand-alone markers
  bool Standalone = false;  // no length field (00, TEM, RST0-7, SOI, EOI)

  std::size_t DataOffset() const { return Offset + (Standalone ? 2 : 4); }
  std::size_t End() const { return DataOffset() + Length; }
};

// How the walk treats what is out of place.
enum class TJpegWalkMode {
  // A photo's own file: the walk ends at the first byte where a marker
  // should start and none does, and at an end-of-image marker. What follows
  // is kept as it is, as image data.
  Strict,
  // The stripped copy the upload sends: bytes that are no marker are
  // skipped up to the next FF, and the walk goes on past an end-of-image
  // marker, up to the start of scan.
  Lenient,
};

enum class TJpegWalkEnd {
  Scan,        // the start-of-scan segment was the last one: image data follows
  EndOfImage,  // strict: an end-of-image marker was the last one
  NotAMarker,  // strict: a byte other than FF where a marker should start (at EndOffset)
  NoMarker,    // lenient: no FF at all from EndOffset to the end
  Exhausted,   // the bytes ended where a marker should start, or inside fill bytes
  Cut,         // the bytes ended inside the length or the payload of the segment at EndOffset
  BadLength,   // the segment at EndOffset has a length field below 2 (BadLength)
};

struct TJpegWalk {
  std::vector<TJpegSegment> Segments;  // in file order
  TJpegWalkEnd End = TJpegWalkEnd::Exhausted;
  // Scan, EndOfImage: the end of the last segment; NotAMarker, NoMarker: the
  // first byte that is no marker; Exhausted: the number of bytes; Cut,
  // BadLength: the offset of the broken segment.
  std::size_t EndOffset = 0;
  std::uint16_t BadLength = 0;
  // Lenient walk only: the start-of-scan segment is not walked into (the
  // copy takes it and what follows as they are), so a damaged one is only
  // noted here: Cut or BadLength, or Scan when it is sound. A sound one is
  // the last segment with its full length; a damaged one ends after FF DA.
  TJpegWalkEnd ScanSegment = TJpegWalkEnd::Scan;
  std::uint16_t ScanBadLength = 0;
};

// Walks bytes that start with FF D8 (the caller checks that; the walk starts
// at the third byte). Never throws, never reads outside bytes.
TJpegWalk WalkJpegSegments(std::span<const std::uint8_t> bytes, TJpegWalkMode mode);

}  // namespace kovra
