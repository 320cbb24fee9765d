// Arbitrary bytes as an IPTC block and as a JPEG file to read IPTC from and
// rewrite. Only the program's own errors may come out; what loads must save
// and load back to the same datasets, and a rewrite must leave the image data
// untouched.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "base/kovra_errors.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_jpeg.h"
#include "metadata/kovra_iptc.h"

namespace {

bool SameDatasets(const kovra::TIPTCData& a, const kovra::TIPTCData& b) {
  for (int r = 1; r <= 9; ++r) {
    const auto& x = a.Section(r).Tags();
    const auto& y = b.Section(r).Tags();
    if (x.size() != y.size())
      return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (x[i].ID != y[i].ID || x[i].Data != y[i].Data)
        return false;
    }
  }
  return true;
}

void Block(std::span<const std::uint8_t> bytes) {
  kovra::TIPTCData data;
  kovra::TByteStream in(bytes);
  data.LoadFromStream(in);
  (void)data.GetKeywords();
  (void)data.GetDate(kovra::kIPTCDateCreatedIndex);
  data.SetApplicationString(kovra::iptc::kCity, "Город");
  data.SetBylineValues({"a=b", "c"});
  kovra::TByteStream saved;
  data.SaveToStream(saved);
  saved.Seek(0);
  kovra::TIPTCData again;
  again.LoadFromStream(saved);
  FUZZ_CHECK(SameDatasets(data, again));
}

void Jpeg(std::span<const std::uint8_t> bytes) {
  kovra::TJpegMetadata blocks;
  kovra::fuzz::LoadBlocks(bytes, blocks);
  blocks.IPTC.SetApplicationString(kovra::iptc::kHeadline, "Headline");
  const std::vector<std::uint8_t> out = kovra::fuzz::Rebuilt(bytes, blocks, true);

  kovra::TJpegMetadata back;
  kovra::fuzz::LoadBlocks(out, back);
  FUZZ_CHECK(SameDatasets(blocks.IPTC, back.IPTC));
  const auto a = kovra::fuzz::ImageData(bytes);
  const auto b = kovra::fuzz::ImageData(out);
  FUZZ_CHECK(std::ranges::equal(a, b));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20))
    return 0;
  const std::span<const std::uint8_t> bytes(data, size);
  try {
    Block(bytes);
  } catch (const kovra::EKovraError&) {
  }
  try {
    Jpeg(bytes);
  } catch (const kovra::EKovraError&) {
  }
  return 0;
}
