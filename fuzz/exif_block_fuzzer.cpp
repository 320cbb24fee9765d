// Loads a JPEG's Exif block and XMP segment, reads the date and the thumbnail,
// asks for the packet and rebuilds the file in memory; then checks that the
// rebuilt file loads again with the same thumbnail and keeps the image data.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/kovra_errors.h"
#include "fuzz/fuzz_check.h"
#include "metadata/kovra_exif.h"
#include "metadata/kovra_jpeg_segments.h"

namespace {

using namespace kovra;

// Bytes from the first start-of-scan segment on: what every rebuild must keep.
std::vector<std::uint8_t> ImageData(std::span<const std::uint8_t> jpeg) {
  TByteStream stream(jpeg);
  try {
    auto parser = JPEGHeader(stream, {jm::kSOS});
    if (parser.MoveNext())
      return {jpeg.begin() + static_cast<std::ptrdiff_t>(parser.Current().Offset), jpeg.end()};
  } catch (const EKovraError&) {
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1024 * 1024)
    return 0;  // a photo's head; bigger inputs only slow the search down
  const std::span<const std::uint8_t> input(data, size);
  TExifData exif;
  TByteStream in(input);
  try {
    exif.LoadFromJPEGStream(in);
  } catch (const EKovraError&) {
    return 0;
  }
  const TDateTime date = exif.GetDetailsDateTime(exiftag::kDateTimeOriginal);
  FUZZ_CHECK(date == date);  // years before 1899 give negative day numbers, never NaN
  const TJpegImage& thumb = exif.GetThumbnail();
  FUZZ_CHECK(thumb.Empty() || (thumb.Data()[0] == 0xFF && thumb.Data()[1] == 0xD8));
  try {
    exif.XMPPacket();
  } catch (const EKovraError&) {
  }

  TByteStream out;
  try {
    exif.WriteToStream(in, out);
  } catch (const EJPEGSegmentTooLarge&) {
    FUZZ_CHECK(out.Size() == 0);
    return 0;
  } catch (const EReadError&) {
    return 0;  // a stream cut inside its header segments
  }
  const auto rebuilt = out.TakeBytes();
  FUZZ_CHECK(ImageData(rebuilt) == ImageData(input));

  TExifData again;
  TByteStream back(rebuilt);
  try {
    again.LoadFromJPEGStream(back);  // what we wrote must load
  } catch (const EInvalidTIFFData&) {
    // An empty block writes no Exif segment, so a later, broken one that the
    // first load passed over becomes the first.
    FUZZ_CHECK(exif.Empty());
    return 0;
  }
  FUZZ_CHECK(again.ByteOrder() == exif.ByteOrder() || exif.Empty());
  if (!thumb.Empty() && thumb.Data().size() <= kMaxThumbnailBytes)
    FUZZ_CHECK(std::ranges::equal(again.GetThumbnail().Data(), thumb.Data()));
  return 0;
}
