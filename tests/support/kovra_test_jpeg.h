// Builders for JPEG test files: a real image encoded by libjpeg, raw segments
// to splice into it, and an independent marker walk that tests use to check
// what the code under test wrote (so a fault in the segment layer cannot hide
// itself by being used to check its own output).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "tests/support/kovra_test_files.h"

namespace kovra::test {

TBytes Bytes(std::string_view text);
TBytes Concat(std::initializer_list<TBytes> parts);

// A baseline JPEG of w x h pixels (a colour gradient) encoded by libjpeg, with
// its JFIF APP0 segment unless jfif is false. The image data differs with the
// size, so two different images never share their scan.
TBytes MakeTestJpeg(int w, int h, bool jfif = true);

// How a colour is stored in a JPEG made by MakeFlatJpeg.
enum class TTestColourSpace {
  Grey,       // one sample
  Rgb,        // RGB without YCbCr transform (Adobe marker, transform 0)
  AdobeCmyk,  // CMYK with Adobe's marker: inks stored inverted, as Photoshop does
  AdobeYcck,  // the same through the YCCK transform
  PlainCmyk,  // CMYK without the marker: amounts of ink
};

// A w x h JPEG whose every pixel holds the given samples (as many as the
// colour space has) in that colour space, encoded by libjpeg.
TBytes MakeFlatJpeg(int w, int h, TTestColourSpace space, std::array<std::uint8_t, 4> samples);

// FF, marker, the 16-bit length (data + 2), data. No size check: tests use it
// to build broken segments too.
TBytes JpegSegment(std::uint8_t marker, std::span<const std::uint8_t> data);
TBytes JpegSegment(std::uint8_t marker, std::string_view data);

// The jpeg with the raw segments inserted, in order, at byte offset `at`
// (2 = right after SOI).
TBytes InsertSegments(std::span<const std::uint8_t> jpeg, std::size_t at,
                      std::initializer_list<TBytes> segments);
inline TBytes InsertAfterSoi(std::span<const std::uint8_t> jpeg,
                             std::initializer_list<TBytes> segments) {
  return InsertSegments(jpeg, 2, segments);
}

// A Photoshop image resource block (signature "8BIM"), with both paddings.
TBytes AdobeBlockBytes(std::uint16_t type, std::string_view name,
                       std::span<const std::uint8_t> data);
// An APP13 segment with the "Photoshop 3.0" header and the given blocks.
TBytes AdobeApp13(std::initializer_list<TBytes> blocks);

// One dataset in the IPTC byte form (short length only).
TBytes IptcDataset(std::uint8_t record, std::uint8_t dataset, std::string_view value);

// Independent walk of the segments in front of the scan: code and offset of
// each, stopping after SOS (or at the first thing that is not a marker).
struct TSegmentInfo {
  std::uint8_t code = 0;
  std::size_t offset = 0;
  TBytes data;
};
std::vector<TSegmentInfo> WalkSegments(std::span<const std::uint8_t> jpeg);
std::vector<std::uint8_t> MarkerCodes(std::span<const std::uint8_t> jpeg);
// The bytes from the FF DA of the first start of scan to the end; empty when
// there is none.
TBytes ScanData(std::span<const std::uint8_t> jpeg);

}  // namespace kovra::test
