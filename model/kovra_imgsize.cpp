#include "model/kovra_imgsize.h"

#include "base/kovra_errors.h"
#include "metadata/kovra_jpeg_head.h"

namespace kovra {

std::uint16_t ReadMWord(TByteStream& stream) {
  return stream.ReadU16BE();
}

namespace {

// The walk follows the classic size scanner: it stops at the first thing
// that is not a marker, so it reads nothing of the image data.
bool ScanForFrameSize(TByteStream& in, std::uint16_t& width, std::uint16_t& height) {
  if (in.Remaining() < 2 || in.ReadU8() != 0xFF || in.ReadU8() != 0xD8)
    return false;
  if (in.Remaining() < 1)
    return false;
  std::uint8_t byte = in.ReadU8();
  while (byte == 0xFF) {
    if (in.Remaining() < 1)
      return false;
    const std::uint8_t code = in.ReadU8();
    if (code == 0xFF)
      continue;  // a fill byte: the next byte is the marker code
    if (code == 0xC0 || code == 0xC1) {
      in.Skip(3);  // segment length and sample precision
      const std::uint16_t h = ReadMWord(in);
      const std::uint16_t w = ReadMWord(in);
      height = h;
      width = w;
      return true;
    }
    if (code == 0x01 || (code >= 0xD0 && code <= 0xD7))
      continue;  // no length: the next byte is read as a marker code
    const std::uint16_t length = ReadMWord(in);
    if (length < 2)
      return false;
    in.Skip(length - 2u);
    if (in.Remaining() < 1)
      return false;
    byte = in.ReadU8();
  }
  return false;
}

}  // namespace

bool GetJpgSize(std::span<const std::uint8_t> jpeg, std::uint16_t& width, std::uint16_t& height) {
  TByteStream in(jpeg);
  try {
    return ScanForFrameSize(in, width, height);
  } catch (const EReadError&) {
    return false;  // cut short: no size, as for any file without a frame header
  }
}

bool GetJpgSize(const std::filesystem::path& file_name, std::uint16_t& width,
                std::uint16_t& height) {
  return GetJpgSize(ReadJpegHead(file_name), width, height);
}

}  // namespace kovra
