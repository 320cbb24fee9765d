#include "metadata/kovra_jpeg.h"

#include <algorithm>

#include "base/kovra_errors.h"
#include "base/kovra_file.h"
#include "metadata/kovra_jpeg_segments.h"

namespace kovra {

namespace {

constexpr std::uint8_t kNotAMarker = 0xFF;

// The metadata the upload replaces: JFIF, Exif and XMP, and the APP3-APP12
// maker segments. APP2 (ICC profiles) and APP13-APP15 stay.
bool IsDroppedSegment(std::uint8_t code) {
  return code == jm::kAPP0 || code == jm::kAPP1 || (code >= 0xE3 && code <= 0xEC);
}

}  // namespace

std::uint8_t LoadJpegSection(TByteStream& source, TByteStream& dest) {
  if (source.Remaining() == 0)
    return 0;
  if (source.ReadU8() != 0xFF) {
    const auto rest = source.RemainingBytes();
    const auto next = std::find(rest.begin(), rest.end(), 0xFF);
    if (next == rest.end())
      throw EInvalidImage();
    source.Skip(static_cast<std::size_t>(next - rest.begin()));
    return kNotAMarker;
  }
  std::uint8_t code = 0xFF;
  while (code == 0xFF) {
    if (source.Remaining() == 0)
      return 0;  // a lone FF at the very end: nothing more to copy
    code = source.ReadU8();
  }
  if (code == jm::kSOS) {
    const std::uint8_t marker[2] = {0xFF, code};
    dest.Write(marker);
    dest.Write(source.RemainingBytes());
    source.Seek(source.Size());
    return code;
  }
  if (IsLengthlessMarker(code)) {
    // These stand alone and have no length to read; only an end of image is
    // worth keeping in front of the scan.
    if (code == jm::kEOI) {
      const std::uint8_t marker[2] = {0xFF, code};
      dest.Write(marker);
    }
    return code == 0 ? kNotAMarker : code;
  }
  const std::uint16_t field = source.ReadU16BE();
  if (field < 2)
    throw EInvalidJPEGHeader(FormatMessage(msg::kInvalidJPEGSegmentLength, field));
  const std::size_t length = field - 2u;
  if (IsDroppedSegment(code)) {
    source.Skip(length);
    return code;
  }
  if (length > source.Remaining())
    throw EReadError();
  const std::uint8_t head[4] = {0xFF, code, static_cast<std::uint8_t>(field >> 8),
                                static_cast<std::uint8_t>(field)};
  dest.Write(head);
  dest.Write(source.RemainingBytes().first(length));
  source.Skip(length);
  return code;
}

bool LoadJpegPartially(TByteStream& source, TByteStream& dest) {
  dest.Clear();
  if (!HasJPEGHeader(source))
    return false;
  source.Skip(2);
  const std::uint8_t soi[2] = {0xFF, jm::kSOI};
  dest.Write(soi);
  for (;;) {
    const std::uint8_t code = LoadJpegSection(source, dest);
    if (code == 0 || code == jm::kSOS)
      return true;
  }
}

bool LoadJpegPartially(const std::filesystem::path& file_name, TByteStream& dest) {
  TByteStream source(ReadWholeFile(file_name));
  return LoadJpegPartially(source, dest);
}

}  // namespace kovra
