// Arbitrary bytes through the one walk over the JPEG markers (both modes),
// the Photoshop block enumeration, and the assembler with nothing new to
// write, which must give a photo's head back unchanged and strip an upload
// copy without touching its image data. Only the program's own errors may
// come out; any other exception, a crash or a broken invariant is a finding.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "base/kovra_byte_source.h"
#include "base/kovra_errors.h"
#include "fuzz/fuzz_check.h"
#include "metadata/kovra_adobe.h"
#include "metadata/kovra_jpeg_assembler.h"
#include "metadata/kovra_jpeg_walk.h"

namespace {

using namespace kovra;

void Walk(std::span<const std::uint8_t> bytes, TJpegWalkMode mode) {
  if (bytes.size() < 2)
    return;
  const TJpegWalk walk = WalkJpegSegments(bytes, mode);
  std::size_t at = 2;
  for (const TJpegSegment& s : walk.Segments) {
    FUZZ_CHECK(s.Gap == at && s.Gap <= s.Offset && s.End() <= bytes.size());
    FUZZ_CHECK(bytes[s.Offset] == 0xFF && bytes[s.Offset + 1] == s.Marker);
    if (mode == TJpegWalkMode::Strict)
      FUZZ_CHECK(std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(s.Gap),
                             bytes.begin() + static_cast<std::ptrdiff_t>(s.Offset),
                             [](std::uint8_t b) { return b == 0xFF; }));
    at = s.End();
    if (!IsAdobeApp13(s.Marker, bytes.subspan(s.DataOffset(), s.Length)))
      continue;
    try {
      TAdobeBlockEnumerator blocks(s.Marker, bytes.subspan(s.DataOffset(), s.Length));
      while (blocks.MoveNext()) {
        // What was read must read back the same after a write.
        TByteStream saved;
        blocks.Current().SaveToStream(saved);
        saved.Seek(0);
        TAdobeBlock again;
        again.LoadFromStream(saved);
        FUZZ_CHECK(again.Data == blocks.Current().Data && again.Name == blocks.Current().Name &&
                   again.TypeID == blocks.Current().TypeID);
      }
    } catch (const EReadError&) {
    }
  }
  FUZZ_CHECK(walk.EndOffset <= bytes.size());
}

void Assemble(std::span<const std::uint8_t> bytes, TJpegPolicy policy) {
  TMemorySource source(bytes);
  const TJpegHead head(source, policy);
  TJpegPayloads nothing_new;
  nothing_new.ReplaceIPTC = false;
  nothing_new.ReplaceApp1 = policy == TJpegPolicy::UploadCopy;
  std::vector<std::uint8_t> out;
  try {
    out = AssembleJpegHead(head, nothing_new);
  } catch (const EKovraError&) {
    return;
  }
  const auto tail = bytes.subspan(head.TailOffset());
  if (policy == TJpegPolicy::Save) {
    FUZZ_CHECK(std::ranges::equal(out, bytes.first(head.TailOffset())));
  } else {
    FUZZ_CHECK(out.size() <= head.TailOffset());
    FUZZ_CHECK(out.size() >= 2 && out[0] == 0xFF && out[1] == 0xD8);
  }
  FUZZ_CHECK(tail.size() + head.TailOffset() == bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20))
    return 0;
  const std::span<const std::uint8_t> bytes(data, size);
  for (const TJpegWalkMode mode : {TJpegWalkMode::Strict, TJpegWalkMode::Lenient})
    Walk(bytes, mode);
  for (const TJpegPolicy policy : {TJpegPolicy::Save, TJpegPolicy::UploadCopy})
    Assemble(bytes, policy);
  return 0;
}
