#include "metadata/kovra_exif_thumbnail.h"

#include "base/kovra_errors.h"
#include "base/kovra_stream.h"
#include "metadata/kovra_jpeg_segments.h"
#include "metadata/kovra_jpeg_walk.h"

namespace kovra {

TJpegImage TJpegImage::FromData(std::vector<std::uint8_t> jpeg) {
  TJpegImage image;
  image.data_ = std::move(jpeg);
  try {
    const TImageSize size = ReadJpegSize(image.data_);
    image.width_ = size.width;
    image.height_ = size.height;
  } catch (const EImageError&) {
    // A thumbnail with damaged headers is still the file's thumbnail; it is
    // kept and written back, it only cannot be shown.
  }
  return image;
}

TJpegImage TJpegImage::FromPicture(const TPicture& picture, int quality) {
  TJpegImage image;
  image.data_ = EncodeJpeg(picture, quality);
  image.width_ = picture.width;
  image.height_ = picture.height;
  image.quality_ = quality;
  image.generated_ = true;
  return image;
}

std::size_t JpegDataSize(std::span<const std::uint8_t> data) {
  const std::size_t size = data.size();
  if (size < 2 || data[0] != 0xFF || data[1] != jm::kSOI)
    return 0;
  // Searches for FF D9; the entropy-coded data never holds that pair, since
  // a data byte FF is always followed by 00.
  const auto search_eoi = [&](std::size_t from) {
    for (std::size_t i = from; i + 1 < size; ++i)
      if (data[i] == 0xFF && data[i + 1] == jm::kEOI)
        return i + 2;
    return size;
  };
  const TJpegWalk walk = WalkJpegSegments(data, TJpegWalkMode::Strict);
  switch (walk.End) {
    case TJpegWalkEnd::EndOfImage:
      return walk.EndOffset;
    case TJpegWalkEnd::Scan:
    case TJpegWalkEnd::NotAMarker:
      return search_eoi(walk.EndOffset);
    default:
      return size;  // cut short: everything there is
  }
}

}  // namespace kovra
