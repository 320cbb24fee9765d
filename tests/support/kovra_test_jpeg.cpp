/*
 * Builds JPEG data in memory and reads its segment structure back. MakeTestJpeg and MakeFlatJpeg
 * prepare samples, let libjpeg encode them into memory it allocates, and copy the result into a
 * TBytes before freeing it. Blocks from AdobeBlockBytes go into AdobeApp13, which wraps them
 * through JpegSegment, and InsertSegments splices finished segments into an image. WalkSegments
 * parses the bytes without using the builders, and MarkerCodes and ScanData work from its result.
 */
#include "tests/support/kovra_test_jpeg.h"

#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace kovra::test {

TBytes Bytes(std::string_view text) {
  return TBytes(text.begin(), text.end());
}

TBytes Concat(std::initializer_list<TBytes> parts) {
  TBytes out;
  for (const auto& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

namespace {

// libjpeg's default error handler ends the process, which is what a test
// wants when its own image cannot be encoded: no C++ objects live across the
// library calls below.
void EncodeRgb(const unsigned char* pixels, int w, int h, bool jfif, unsigned char** out,
               unsigned long* size) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  // With *out null and *size zero, as MakeTestJpeg passes them, libjpeg allocates the buffer with
  // malloc and sets both when compression finishes; the caller must free it.
  jpeg_mem_dest(&cinfo, out, size);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  cinfo.write_JFIF_header = jfif ? TRUE : FALSE;
  jpeg_set_quality(&cinfo, 85, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(pixels + cinfo.next_scanline * w * 3);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
}

void EncodeFlat(const unsigned char* samples, int components, J_COLOR_SPACE in,
                J_COLOR_SPACE stored, bool adobe_marker, int w, int h, unsigned char** out,
                unsigned long* size) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, out, size);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = components;
  cinfo.in_color_space = in;
  jpeg_set_defaults(&cinfo);
  // This call also sets the Adobe marker flag to suit the stored space, turning it on for CMYK, so
  // write_Adobe_marker has to be set after it; otherwise PlainCmyk would carry the marker.
  jpeg_set_colorspace(&cinfo, stored);
  cinfo.write_Adobe_marker = adobe_marker ? TRUE : FALSE;
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // The samples hold a single row and every scanline is fed from it, so nothing advances here.
    JSAMPROW row = const_cast<unsigned char*>(samples);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
}

}  // namespace

TBytes MakeFlatJpeg(int w, int h, TTestColourSpace space, std::array<std::uint8_t, 4> samples) {
  struct TForm {
    int components;
    J_COLOR_SPACE in, stored;
    bool adobe;
  };
  const TForm form = [space]() -> TForm {
    switch (space) {
      case TTestColourSpace::Grey:
        return {1, JCS_GRAYSCALE, JCS_GRAYSCALE, false};
      case TTestColourSpace::Rgb:
        return {3, JCS_RGB, JCS_RGB, true};
      case TTestColourSpace::AdobeCmyk:
        return {4, JCS_CMYK, JCS_CMYK, true};
      case TTestColourSpace::AdobeYcck:
        return {4, JCS_CMYK, JCS_YCCK, true};
      case TTestColourSpace::PlainCmyk:
        break;
    }
    return {4, JCS_CMYK, JCS_CMYK, false};
  }();
  std::vector<unsigned char> row;
  for (int x = 0; x < w; ++x)
    row.insert(row.end(), samples.begin(), samples.begin() + form.components);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  EncodeFlat(row.data(), form.components, form.in, form.stored, form.adobe, w, h, &out, &size);
  TBytes bytes(out, out + size);
  std::free(out);
  return bytes;
}

TBytes MakeTestJpeg(int w, int h, bool jfif) {
  if (w <= 0 || h <= 0)
    throw std::invalid_argument("MakeTestJpeg: empty image");
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      auto* p = &pixels[(static_cast<std::size_t>(y) * w + x) * 3];
      // Red rises with x and green with y, both staying below 255: for w = 4 red is 0, 63, 127,
      // 191. Blue wraps at 256, so x + y = 37 gives 259, stored as 3.
      p[0] = static_cast<unsigned char>(x * 255 / w);
      p[1] = static_cast<unsigned char>(y * 255 / h);
      p[2] = static_cast<unsigned char>((x + y) * 7);
    }
  }
  unsigned char* out = nullptr;
  unsigned long size = 0;
  EncodeRgb(pixels.data(), w, h, jfif, &out, &size);
  TBytes bytes(out, out + size);
  std::free(out);
  return bytes;
}

TBytes JpegSegment(std::uint8_t marker, std::span<const std::uint8_t> data) {
  // The length counts its own two bytes but not the marker: 3 data bytes give 00 05. Only the low
  // 16 bits are stored, so more than 65533 data bytes give a length that does not match.
  const std::size_t field = data.size() + 2;
  TBytes out{0xFF, marker, static_cast<std::uint8_t>(field >> 8), static_cast<std::uint8_t>(field)};
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

TBytes JpegSegment(std::uint8_t marker, std::string_view data) {
  return JpegSegment(marker, Bytes(data));
}

TBytes InsertSegments(std::span<const std::uint8_t> jpeg, std::size_t at,
                      std::initializer_list<TBytes> segments) {
  TBytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(at));
  for (const auto& s : segments)
    out.insert(out.end(), s.begin(), s.end());
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at), jpeg.end());
  return out;
}

TBytes AdobeBlockBytes(std::uint16_t type, std::string_view name,
                       std::span<const std::uint8_t> data) {
  TBytes out = Bytes("8BIM");
  out.push_back(static_cast<std::uint8_t>(type >> 8));
  out.push_back(static_cast<std::uint8_t>(type));
  out.push_back(static_cast<std::uint8_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  // The length byte and the name together take an even number of bytes: "abc" makes 4 and needs no
  // pad, while an empty name makes 1 and gets one.
  if (name.size() % 2 == 0)
    out.push_back(0);
  const auto n = static_cast<std::uint32_t>(data.size());
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(n >> shift));
  out.insert(out.end(), data.begin(), data.end());
  // This pad is not counted in the size field: 3 data bytes store the size 3 and take up 4.
  if (data.size() % 2 == 1)
    out.push_back(0);
  return out;
}

TBytes AdobeApp13(std::initializer_list<TBytes> blocks) {
  // The explicit 14 keeps the closing NUL, which a string_view made from the bare literal would
  // lose.
  TBytes data = Bytes(std::string_view("Photoshop 3.0\0", 14));
  for (const auto& b : blocks)
    data.insert(data.end(), b.begin(), b.end());
  return JpegSegment(0xED, data);
}

TBytes IptcDataset(std::uint8_t record, std::uint8_t dataset, std::string_view value) {
  TBytes out{0x1C, record, dataset, static_cast<std::uint8_t>(value.size() >> 8),
             static_cast<std::uint8_t>(value.size())};
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

std::vector<TSegmentInfo> WalkSegments(std::span<const std::uint8_t> jpeg) {
  std::vector<TSegmentInfo> out;
  std::size_t i = 2;
  while (i + 1 < jpeg.size() && jpeg[i] == 0xFF) {
    const std::uint8_t code = jpeg[i + 1];
    // Extra FF bytes before a marker are fill; stepping one byte at a time lets the last FF pair
    // with the code.
    if (code == 0xFF) {
      ++i;
      continue;
    }
    if (code == 0xD9 || code == 0x01 || code == 0x00 || (code >= 0xD0 && code <= 0xD8)) {
      out.push_back({code, i, {}});
      i += 2;
      if (code == 0xD9)
        break;
      continue;
    }
    if (i + 3 >= jpeg.size())
      break;
    // The length includes its own two bytes, so it is counted from i + 2: with i = 2, a length of
    // 00 10 ends the segment at 20. A segment that runs past the input is cut at the input's end.
    const std::size_t length = (jpeg[i + 2] << 8) | jpeg[i + 3];
    const std::size_t end = std::min(jpeg.size(), i + 2 + length);
    out.push_back({code, i,
                   TBytes(jpeg.begin() + static_cast<std::ptrdiff_t>(i + 4),
                          jpeg.begin() + static_cast<std::ptrdiff_t>(end))});
    i = end;
    // Entropy-coded data follows the SOS header and has no segment lengths to step by, so the walk
    // ends here.
    if (code == 0xDA)
      break;
  }
  return out;
}

std::vector<std::uint8_t> MarkerCodes(std::span<const std::uint8_t> jpeg) {
  std::vector<std::uint8_t> codes;
  for (const auto& s : WalkSegments(jpeg))
    codes.push_back(s.code);
  return codes;
}

TBytes ScanData(std::span<const std::uint8_t> jpeg) {
  for (const auto& s : WalkSegments(jpeg)) {
    if (s.code == 0xDA)
      return TBytes(jpeg.begin() + static_cast<std::ptrdiff_t>(s.offset), jpeg.end());
  }
  return {};
}

}  // namespace kovra::test
