// Arbitrary bytes through the segment walk, the Photoshop block enumeration and
// the partial copy. Only the program's own errors may come out; any other
// exception, a crash or a broken invariant is a finding.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "base/kovra_errors.h"
#include "fuzz/fuzz_check.h"
#include "metadata/kovra_adobe.h"
#include "metadata/kovra_jpeg.h"
#include "metadata/kovra_jpeg_segments.h"

namespace {

void WalkSegments(std::span<const std::uint8_t> bytes) {
  kovra::TByteStream stream(bytes);
  auto parser = kovra::JPEGHeader(stream, kovra::TJPEGMarkers::All());
  while (parser.MoveNext()) {
    const auto& s = parser.Current();
    FUZZ_CHECK(s.Offset + s.TotalSize <= bytes.size());
    FUZZ_CHECK(bytes[s.Offset] == 0xFF && bytes[s.Offset + 1] == s.MarkerNum);
    if (!kovra::IsAdobeApp13(s))
      continue;
    kovra::TAdobeBlockEnumerator blocks(s);
    while (blocks.MoveNext()) {
      // What was read must read back the same after a write.
      kovra::TByteStream saved;
      blocks.Current().SaveToStream(saved);
      saved.Seek(0);
      kovra::TAdobeBlock again;
      again.LoadFromStream(saved);
      FUZZ_CHECK(again.Data == blocks.Current().Data && again.Name == blocks.Current().Name &&
                 again.TypeID == blocks.Current().TypeID);
    }
  }
}

void PartialCopy(std::span<const std::uint8_t> bytes) {
  kovra::TByteStream source(bytes);
  kovra::TByteStream dest;
  if (kovra::LoadJpegPartially(source, dest))
    FUZZ_CHECK(dest.Size() <= bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20))
    return 0;
  const std::span<const std::uint8_t> bytes(data, size);
  try {
    WalkSegments(bytes);
  } catch (const kovra::EKovraError&) {
  }
  try {
    PartialCopy(bytes);
  } catch (const kovra::EKovraError&) {
  }
  return 0;
}
