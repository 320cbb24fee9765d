// Small hand-made Exif payloads for the Exif tests: a byte writer that puts
// numbers at given TIFF offsets in either byte order, so a test can build
// exactly the directory (sound or damaged) it needs.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "metadata/kovra_exif.h"
#include "metadata/kovra_image.h"

namespace kovra::test {

class TTiffWriter {
 public:
  explicit TTiffWriter(bool big_endian = false, std::size_t size = 8) : be_(big_endian) {
    tiff_.resize(size);
    tiff_[0] = tiff_[1] = be_ ? 'M' : 'I';
    U16(2, 42);
    U32(4, 8);
  }

  void U16(std::size_t at, std::uint16_t v) {
    Grow(at + 2);
    tiff_[at + (be_ ? 0 : 1)] = std::uint8_t(v >> 8);
    tiff_[at + (be_ ? 1 : 0)] = std::uint8_t(v);
  }
  void U32(std::size_t at, std::uint32_t v) {
    U16(at + (be_ ? 0 : 2), std::uint16_t(v >> 16));
    U16(at + (be_ ? 2 : 0), std::uint16_t(v));
  }
  void Bytes(std::size_t at, std::span<const std::uint8_t> bytes) {
    Grow(at + bytes.size());
    std::copy(bytes.begin(), bytes.end(), tiff_.begin() + static_cast<std::ptrdiff_t>(at));
  }
  void Text(std::size_t at, const std::string& text) {  // with its NUL
    Grow(at + text.size() + 1);
    std::copy(text.begin(), text.end(), tiff_.begin() + static_cast<std::ptrdiff_t>(at));
    tiff_[at + text.size()] = 0;
  }
  // One 12-byte entry; value is the inline value or the offset of the data.
  void Entry(std::size_t at, std::uint16_t id, std::uint16_t type, std::uint32_t count,
             std::uint32_t value) {
    U16(at, id);
    U16(at + 2, type);
    U32(at + 4, count);
    if (type == tiff::kShort && count == 1) {
      U16(at + 8, static_cast<std::uint16_t>(value));
      U16(at + 10, 0);
    } else {
      U32(at + 8, value);
    }
  }
  // Inline data up to four bytes, written as they are.
  void InlineEntry(std::size_t at, std::uint16_t id, std::uint16_t type, std::uint32_t count,
                   std::initializer_list<std::uint8_t> bytes) {
    U16(at, id);
    U16(at + 2, type);
    U32(at + 4, count);
    U32(at + 8, 0);
    std::size_t i = 0;
    for (auto b : bytes)
      tiff_[at + 8 + i++] = b;
  }

  std::vector<std::uint8_t> Payload() const {
    std::vector<std::uint8_t> p(std::begin(kExifHeader), std::end(kExifHeader));
    p.insert(p.end(), tiff_.begin(), tiff_.end());
    return p;
  }
  std::vector<std::uint8_t>& Tiff() { return tiff_; }

 private:
  void Grow(std::size_t size) {
    if (tiff_.size() < size)
      tiff_.resize(size);
  }
  bool be_;
  std::vector<std::uint8_t> tiff_;
};

inline TPicture TestPicture(int width, int height, int seed = 0) {
  TPicture p;
  p.width = p.source_width = width;
  p.height = p.source_height = height;
  p.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  std::uint32_t x = 2463534242u + static_cast<std::uint32_t>(seed);
  for (std::size_t i = 0; i < p.rgb.size(); ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    p.rgb[i] = static_cast<std::uint8_t>((i / 3 % width) * 255 / width / 2 + (x & 127));
  }
  return p;
}

// A block with every section the program knows, at fixed offsets:
//   IFD0 at 8 (Make, Orientation, Exif and GPS pointers), next IFD1 at 400
//   details at 100 (DateTimeOriginal, MakerNote at 500, PixelXDimension 640,
//   interoperability pointer), GPS at 300, interoperability at 350,
//   thumbnail JPEG at 600 followed by junk; its 0x0202 length is wrong.
inline const std::vector<std::uint8_t>& SampleThumbnail() {
  static const std::vector<std::uint8_t> jpeg = EncodeJpeg(TestPicture(16, 12), 80);
  return jpeg;
}
inline const std::uint8_t kSampleMakerNote[16] = {'M', 'A', 'K', 'E', 'R', 'N', 'O', 'T',
                                                  'E', '-', 'D', 'A', 'T', 'A', '!', '!'};

inline std::vector<std::uint8_t> SamplePayload(bool big_endian) {
  TTiffWriter w(big_endian);
  w.U16(8, 4);
  w.Entry(10, 0x010F, tiff::kAscii, 6, 200);
  w.Entry(22, 0x0112, tiff::kShort, 1, 1);
  w.Entry(34, exiftag::kExifIFDPointer, tiff::kLong, 1, 100);
  w.Entry(46, exiftag::kGPSIFDPointer, tiff::kLong, 1, 300);
  w.U32(58, 400);
  w.Text(200, "Canon");

  w.U16(100, 4);
  w.Entry(102, exiftag::kDateTimeOriginal, tiff::kAscii, 20, 220);
  w.Entry(114, exiftag::kMakerNote, tiff::kUndefined, 16, 500);
  w.Entry(126, exiftag::kPixelXDimension, tiff::kShort, 1, 640);
  w.Entry(138, exiftag::kInteropIFDPointer, tiff::kLong, 1, 350);
  w.U32(150, 0);
  w.Text(220, "2019:07:14 18:05:09");
  w.Bytes(500, kSampleMakerNote);

  w.U16(300, 1);
  w.InlineEntry(302, 0x0000, tiff::kByte, 4, {2, 2, 0, 0});
  w.U32(314, 0);
  w.U16(350, 1);
  w.InlineEntry(352, 0x0001, tiff::kAscii, 4, {'R', '9', '8', 0});
  w.U32(364, 0);

  w.U16(400, 3);
  w.Entry(402, exiftag::kCompression, tiff::kShort, 1, 6);
  w.Entry(414, exiftag::kJPEGInterchangeFormat, tiff::kLong, 1, 600);
  w.Entry(426, exiftag::kJPEGInterchangeFormatLength, tiff::kLong, 1, 999);
  w.U32(438, 0);
  w.Bytes(600, SampleThumbnail());
  const std::uint8_t junk[] = {'J', 'U', 'N', 'K'};
  w.Bytes(600 + SampleThumbnail().size(), junk);
  return w.Payload();
}

// The TIFF part of a payload.
inline std::span<const std::uint8_t> TiffOf(const std::vector<std::uint8_t>& payload) {
  return std::span<const std::uint8_t>(payload).subspan(6);
}

}  // namespace kovra::test
