// The one image module of the core, over libjpeg-turbo: decoding a JPEG into
// RGB pixels (optionally at a reduced DCT scale, which is what makes thumbnails
// of large photos cheap), reading a JPEG's size from its headers, resizing with
// an area-averaging filter and encoding pixels as JPEG.
//
// libjpeg reports errors with longjmp; that is kept inside a few C-style
// functions in the .cpp, so every failure reaches callers as EImageError.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace kovra {

// A decoded picture: 8-bit RGB, three bytes a pixel, rows top to bottom
// without padding (rgb.size() == width * height * 3).
struct TPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  // Size of the full image this picture stands for. It is larger than
  // width x height when the picture was decoded at a reduced DCT scale, and is
  // what thumbnail sizing takes its aspect from, so a scaled decode gives the
  // same thumbnail size as a full one.
  int source_width = 0;
  int source_height = 0;

  bool Empty() const { return width <= 0 || height <= 0; }
};

struct TImageSize {
  int width = 0;
  int height = 0;
  bool operator==(const TImageSize&) const = default;
};

// The biggest image (in pixels of the full frame) the decoder accepts; a
// larger frame header is treated as damaged rather than allocating gigabytes.
inline constexpr std::uint64_t kMaxDecodePixels = 150'000'000;

// Width and height from the JPEG's frame header; the pixels are not decoded.
// Raises EImageError when the data is not a JPEG or its headers are damaged.
TImageSize ReadJpegSize(std::span<const std::uint8_t> jpeg);

// Decodes the whole image at full size, from any colour space libjpeg reads
// (grey, YCbCr, RGB, and CMYK or YCCK converted to RGB here). Raises
// EImageError for data that is not a JPEG, is damaged or truncated, or is
// larger than kMaxDecodePixels.
TPicture DecodeJpeg(std::span<const std::uint8_t> jpeg);

// Decodes at the smallest DCT scale (1/8, 2/8 ... 8/8) whose output still
// covers min_width x min_height (full size when none smaller does). The
// picture's source size is the full frame size. Errors as DecodeJpeg.
TPicture DecodeJpegAtLeast(std::span<const std::uint8_t> jpeg, int min_width, int min_height);

// The size a thumbnail of a w x h picture gets within max_w x max_h: the
// longer side fills its bound, the other follows the aspect ratio, rounded to
// the nearest integer with halves to even; a picture smaller than the bounds
// is enlarged; a zero or negative dimension gives 0 x 0.
TImageSize FitThumbnailSize(int w, int h, int max_w, int max_h);

// Decodes just enough of a JPEG to make a thumbnail within the bounds: the
// reduced-scale decode of DecodeJpegAtLeast for the size FitThumbnailSize
// gives. The result is meant for TExifData::CreateThumbnail.
TPicture DecodeJpegForThumbnail(std::span<const std::uint8_t> jpeg, int max_width, int max_height);
// The same from a file, read a buffer at a time as the decoder goes (never
// past the scans it decodes), so that memory does not grow with the file.
// Raises EFileError when the file cannot be opened, EImageError as above.
TPicture DecodeJpegFileForThumbnail(const std::filesystem::path& path, int max_width,
                                    int max_height);

// Resamples with an area-averaging filter: each output pixel is the mean of
// the source area it covers (enlarging blends neighbouring pixels). A target
// of zero width or height gives an empty picture. The source size is carried
// over unchanged.
TPicture ResizePicture(const TPicture& source, int width, int height);

// Encodes as a baseline JPEG (4:2:0, no JFIF header) at quality 1..100
// (clamped). Raises EImageError for an empty picture or a failing encoder.
std::vector<std::uint8_t> EncodeJpeg(const TPicture& picture, int quality);

}  // namespace kovra
