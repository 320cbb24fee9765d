// Loads a JPEG's Exif block and XMP segment, reads the date and the thumbnail,
// asks for the packet and rebuilds the file's head in memory, as a stored
// thumbnail rewrites a photo; then checks that the rebuilt file loads again
// with the same thumbnail and keeps the image data.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/kovra_errors.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_jpeg.h"
#include "metadata/kovra_exif.h"

using namespace kovra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1024 * 1024)
    return 0;  // a photo's head; bigger inputs only slow the search down
  const std::span<const std::uint8_t> input(data, size);
  TJpegMetadata blocks;
  try {
    fuzz::LoadBlocks(input, blocks);
  } catch (const EKovraError&) {
    return 0;
  }
  const TExifData& exif = blocks.Exif;
  const TDateTime date = exif.GetDetailsDateTime(exiftag::kDateTimeOriginal);
  FUZZ_CHECK(date == date);  // years before 1899 give negative day numbers, never NaN
  const TJpegImage& thumb = exif.GetThumbnail();
  FUZZ_CHECK(thumb.Empty() || (thumb.Data()[0] == 0xFF && thumb.Data()[1] == 0xD8));
  try {
    blocks.XMP.Packet();
  } catch (const EKovraError&) {
  }

  std::vector<std::uint8_t> rebuilt;
  try {
    rebuilt = fuzz::Rebuilt(input, blocks, false);
  } catch (const EJPEGSegmentTooLarge&) {
    return 0;
  }
  FUZZ_CHECK(std::ranges::equal(fuzz::ImageData(rebuilt), fuzz::ImageData(input)));

  TJpegMetadata again;
  try {
    fuzz::LoadBlocks(rebuilt, again);  // what we wrote must load
  } catch (const EInvalidTIFFData&) {
    // An empty block writes no Exif segment, so a later, broken one that the
    // first load passed over becomes the first.
    FUZZ_CHECK(exif.Empty());
    return 0;
  }
  FUZZ_CHECK(again.Exif.ByteOrder() == exif.ByteOrder() || exif.Empty());
  if (!thumb.Empty() && thumb.Data().size() <= kMaxThumbnailBytes)
    FUZZ_CHECK(std::ranges::equal(again.Exif.GetThumbnail().Data(), thumb.Data()));
  return 0;
}
