// The Exif thumbnail as a JPEG image object: either the bytes found in a file,
// kept unchanged, or a picture the program generated and encoded.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "metadata/kovra_image.h"

namespace kovra {

class TJpegImage {
 public:
  // The quality a generated thumbnail is encoded at.
  static constexpr int kGeneratedQuality = 75;
  // The quality assumed for a thumbnail read from a file, whose real one is unknown.
  static constexpr int kDefaultQuality = 90;

  TJpegImage() = default;
  // Keeps the JPEG bytes as they are; the size comes from its frame header
  // (0 x 0 when the header cannot be read: the bytes are still kept).
  static TJpegImage FromData(std::vector<std::uint8_t> jpeg);
  // Encodes the picture; raises EImageError when that fails.
  static TJpegImage FromPicture(const TPicture& picture, int quality);

  bool Empty() const { return data_.empty(); }
  std::span<const std::uint8_t> Data() const { return data_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Quality() const { return quality_; }
  bool Generated() const { return generated_; }
  // The pixels; raises EImageError for damaged data.
  TPicture Decode() const { return DecodeJpeg(data_); }

 private:
  std::vector<std::uint8_t> data_;
  int width_ = 0;
  int height_ = 0;
  int quality_ = kDefaultQuality;
  bool generated_ = false;
};

// Length of the JPEG stream at the start of data: from its start-of-image
// marker through the end-of-image marker, found by walking the marker
// segments and then searching the entropy-coded data for FF D9. A stream cut
// short counts up to the end of data.
std::size_t JpegDataSize(std::span<const std::uint8_t> data);

}  // namespace kovra
