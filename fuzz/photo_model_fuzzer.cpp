// Loads arbitrary bytes as a photo (head scan, size scan, the three blocks,
// the reading mapping) and checks the promises the photo model makes: the
// keyword lists keep their invariants, and rewriting over the file's head
// gives the same bytes (or the same failure) as rewriting the whole file.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "base/kovra_errors.h"
#include "fuzz/fuzz_check.h"
#include "metadata/kovra_jpeg_head.h"
#include "model/kovra_imgsize.h"
#include "model/kovra_photo.h"
#include "model/kovra_utils.h"
#include "model/kovra_write_mapping.h"

namespace {

using namespace kovra;

const TKovraSettings& Settings() {
  static const auto* settings = [] {
    auto* s = new TKovraSettings("en");
    s->LoadEmptyItemsFromDefaults();
    return s;
  }();
  return *settings;
}

// Loads the blocks the way a photo does, from the head of the bytes.
bool LoadInto(TPhoto& photo, std::span<const std::uint8_t> bytes) {
  const TJpegHeadScan scan = ScanJpegHead(bytes);
  const std::size_t length = scan.complete && scan.length > 0 ? scan.length : bytes.size();
  TByteStream head(bytes.first(std::min(length, bytes.size())));
  try {
    photo.ExifData().LoadFromJPEGStream(head);
    head.Seek(0);
    photo.IPTCData().LoadFromJPEG(head);
    photo.FillPropertiesFromFileData();
  } catch (const EKovraError&) {
    return false;
  }
  return true;
}

std::string Rewrite(TPhoto& photo, std::vector<std::uint8_t> bytes, bool whole,
                    std::vector<std::uint8_t>& out) {
  try {
    out = whole ? RewriteJpegMetadataWhole(photo.ExifData(), photo.IPTCData(), std::move(bytes))
                : RewriteJpegMetadata(photo.ExifData(), photo.IPTCData(), std::move(bytes));
  } catch (const EKovraError& e) {
    return e.what();
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20)
    return 0;
  const std::span<const std::uint8_t> bytes(data, size);
  std::uint16_t w = 0, h = 0;
  GetJpgSize(bytes, w, h);
  const TJpegHeadScan scan = ScanJpegHead(bytes);
  FUZZ_CHECK(!scan.complete || scan.length <= size + kJpegHeadSlack);

  TPhoto a(Settings()), b(Settings());
  if (!LoadInto(a, bytes) || !LoadInto(b, bytes))
    return 0;
  for (const auto& k : a.KeywordsEng())
    FUZZ_CHECK(CheckEngOnly(k) && k != kMainPhotoMarker && k != kMainPhotoMarkerAlt);
  for (const auto& k : a.KeywordsNat())
    FUZZ_CHECK(!CheckEngOnly(k));

  std::vector<std::uint8_t> from_head, from_whole;
  const std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  const std::string head_error = Rewrite(a, copy, false, from_head);
  const std::string whole_error = Rewrite(b, copy, true, from_whole);
  FUZZ_CHECK(head_error == whole_error);
  FUZZ_CHECK(from_head == from_whole);
  return 0;
}
