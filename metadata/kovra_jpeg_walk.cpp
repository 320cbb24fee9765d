/*
 * Turns a JPEG's bytes into a list of segments that hold offsets only, so no payload is copied.
 * Each round takes what lies in front of a marker, then the marker and, for codes that have one,
 * the length field, and goes on behind the payload. The round that cannot go on records why and
 * where in the same result, next to the segments found before it.
 */
#include "metadata/kovra_jpeg_walk.h"

#include <algorithm>

#include "base/kovra_stream.h"
#include "metadata/kovra_jpeg_segments.h"

namespace kovra {

namespace {

// Reads the length field at `at` (just behind the code) and the payload it
// announces; returns the walk's end when the segment is broken.
bool ReadLength(std::span<const std::uint8_t> bytes, std::size_t at, TJpegSegment& segment,
                TJpegWalkEnd& broken, std::uint16_t& bad_length) {
  if (!FitsIn(bytes.size(), at, 2)) {
    broken = TJpegWalkEnd::Cut;
    return false;
  }
  const std::uint16_t field = static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
  if (field < 2) {
    broken = TJpegWalkEnd::BadLength;
    bad_length = field;
    return false;
  }
  // A field of 16 means 14 payload bytes; a field of 2 is a sound, empty segment.
  segment.Length = field - 2u;
  if (!FitsIn(bytes.size(), at + 2, segment.Length)) {
    broken = TJpegWalkEnd::Cut;
    return false;
  }
  return true;
}

}  // namespace

TJpegWalk WalkJpegSegments(std::span<const std::uint8_t> bytes, TJpegWalkMode mode) {
  TJpegWalk walk;
  const std::size_t size = bytes.size();
  const bool lenient = mode == TJpegWalkMode::Lenient;
  const auto stop = [&walk](TJpegWalkEnd end, std::size_t offset) {
    walk.End = end;
    walk.EndOffset = offset;
  };
  // Fewer than two bytes start at their end, so the loop stops at once as Exhausted.
  std::size_t pos = std::min<std::size_t>(2, size);
  for (;;) {
    const std::size_t gap = pos;
    if (pos >= size) {
      stop(TJpegWalkEnd::Exhausted, size);
      return walk;
    }
    if (bytes[pos] != 0xFF) {
      if (!lenient) {
        stop(TJpegWalkEnd::NotAMarker, pos);
        return walk;
      }
      const auto next = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(pos) + 1, bytes.end(),
                                  std::uint8_t{0xFF});
      // pos still names the first stray byte here, and that becomes EndOffset.
      if (next == bytes.end()) {
        stop(TJpegWalkEnd::NoMarker, pos);
        return walk;
      }
      pos = static_cast<std::size_t>(next - bytes.begin());
    }
    std::size_t at = pos + 1;
    // With FF FF FF E1 from offset 10 on, at stops at 13, so Offset becomes 12 while Gap stays 10.
    while (at < size && bytes[at] == 0xFF)
      ++at;  // fill bytes
    if (at >= size) {
      stop(TJpegWalkEnd::Exhausted, size);
      return walk;
    }
    TJpegSegment segment;
    segment.Marker = bytes[at];
    segment.Gap = gap;
    segment.Offset = at - 1;
    segment.Standalone = IsLengthlessMarker(segment.Marker);
    ++at;
    if (segment.Standalone) {
      walk.Segments.push_back(segment);
      pos = at;
      if (segment.Marker == jm::kEOI && !lenient) {
        stop(TJpegWalkEnd::EndOfImage, pos);
        return walk;
      }
      continue;
    }
    TJpegWalkEnd broken = TJpegWalkEnd::Scan;
    std::uint16_t bad_length = 0;
    const bool sound = ReadLength(bytes, at, segment, broken, bad_length);
    // Tested before the general check for broken segments, so that a damaged scan header still
    // ends a lenient walk as Scan.
    if (segment.Marker == jm::kSOS && lenient) {
      // Everything from here on goes into the copy as it is; whether the
      // segment is sound matters only to whoever walks the copy later.
      if (!sound) {
        walk.ScanSegment = broken;
        walk.ScanBadLength = bad_length;
        segment.Standalone = true;  // ends after FF DA
        segment.Length = 0;
      }
      walk.Segments.push_back(segment);
      {
        stop(TJpegWalkEnd::Scan, segment.End());
        return walk;
      }
    }
    if (!sound) {
      walk.BadLength = bad_length;
      {
        // The broken segment is not added to the list; EndOffset names its FF, behind any fill
        // bytes.
        stop(broken, segment.Offset);
        return walk;
      }
    }
    walk.Segments.push_back(segment);
    pos = segment.End();
    if (segment.Marker == jm::kSOS) {
      stop(TJpegWalkEnd::Scan, pos);
      return walk;
    }
  }
}

}  // namespace kovra
