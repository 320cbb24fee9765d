#include "metadata/kovra_exif_thumbnail.h"

#include "base/kovra_errors.h"
#include "base/kovra_stream.h"
#include "metadata/kovra_jpeg_segments.h"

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
  if (size < 2 || data[0] != 0xFF || data[1] != 0xD8)
    return 0;
  // Searches the rest for FF D9; the entropy-coded data never holds that pair,
  // since a data byte FF is always followed by 00.
  const auto search_eoi = [&](std::size_t from) {
    for (std::size_t i = from; i + 1 < size; ++i)
      if (data[i] == 0xFF && data[i + 1] == 0xD9)
        return i + 2;
    return size;
  };
  std::size_t pos = 2;
  while (pos < size) {
    if (data[pos] != 0xFF)
      return search_eoi(pos);
    while (pos < size && data[pos] == 0xFF)
      ++pos;  // fill bytes
    if (pos >= size)
      return size;
    const std::uint8_t code = data[pos++];
    if (code == 0xD9)
      return pos;
    if (IsLengthlessMarker(code))
      continue;
    if (pos + 2 > size)
      return size;
    const std::size_t length = ReadU16BE(data, pos);
    if (length < 2 || length > size - pos)
      return size;
    pos += length;
    if (code == 0xDA)
      return search_eoi(pos);
  }
  return size;
}

}  // namespace kovra
