// Arbitrary bytes as an IPTC block and as a JPEG file to read IPTC from and
// rewrite. Only the program's own errors may come out; what loads must save
// and load back to the same datasets, and a rewrite must leave the image data
// from the start of scan on untouched.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "base/kovra_errors.h"
#include "fuzz/fuzz_check.h"
#include "metadata/kovra_iptc.h"
#include "metadata/kovra_jpeg_segments.h"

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

// Offset of the start of scan, or the size when there is none.
std::size_t ScanStart(kovra::TByteStream& stream) {
  stream.Seek(0);
  auto segments = kovra::JPEGHeader(stream, {kovra::jm::kSOS});
  return segments.MoveNext() ? segments.Current().Offset : stream.Size();
}

void Jpeg(std::span<const std::uint8_t> bytes) {
  kovra::TByteStream in(bytes);
  kovra::TIPTCData data;
  data.LoadFromJPEG(in);
  data.SetApplicationString(kovra::iptc::kHeadline, "Headline");
  kovra::TByteStream out;
  data.WriteToStream(in, out);

  kovra::TIPTCData back;
  out.Seek(0);
  back.LoadFromJPEG(out);
  FUZZ_CHECK(SameDatasets(data, back));
  std::size_t in_scan = 0, out_scan = 0;
  try {
    in_scan = ScanStart(in);
  } catch (const kovra::EKovraError&) {
    return;  // no complete header to compare
  }
  out_scan = ScanStart(out);
  if (in_scan < in.Size()) {
    const auto a = in.Bytes().subspan(in_scan);
    const auto b = out.Bytes().subspan(out_scan);
    FUZZ_CHECK(a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin()));
  }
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
