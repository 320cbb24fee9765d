// Loading and rebuilding JPEGs the way a photo's file is loaded and saved
// (TJpegHead, TJpegMetadata, AssembleJpegHead), for the metadata tests that
// work on blocks without a photo.
#pragma once

#include <filesystem>
#include <span>

#include "base/kovra_byte_source.h"
#include "metadata/kovra_jpeg_assembler.h"
#include "metadata/kovra_jpeg_file.h"
#include "metadata/kovra_jpeg_head.h"
#include "metadata/kovra_jpeg_metadata.h"
#include "tests/support/kovra_test_files.h"

namespace kovra::test {

// What to write: the Exif and XMP segments, the IPTC block, or both.
enum class TRewrite { All, App1, IPTC };

inline void LoadBlocks(std::span<const std::uint8_t> jpeg, TJpegMetadata& blocks) {
  TMemorySource source(jpeg);
  const TJpegHead head(source, TJpegPolicy::Save);
  blocks.Load(head);
}

inline void LoadBlocks(const std::filesystem::path& file, TJpegMetadata& blocks) {
  TFileSource source(file);
  const TJpegHead head(source, TJpegPolicy::Save);
  blocks.Load(head);
}

// The payloads a save writes into a file with this head.
inline TJpegPayloads PayloadsFor(const TJpegHead& head, TJpegMetadata& blocks, TRewrite what) {
  head.Check();
  if (what != TRewrite::IPTC)
    return blocks.Payloads(head.FrameSize(), what == TRewrite::All);
  TJpegPayloads payloads;
  payloads.ReplaceApp1 = false;
  if (!blocks.IPTC.GetEmpty()) {
    TByteStream block;
    blocks.IPTC.SaveToStream(block);
    payloads.IPTC = block.TakeBytes();
  }
  return payloads;
}

// The bytes a save of the blocks into a file holding jpeg gives.
inline TBytes Rebuilt(std::span<const std::uint8_t> jpeg, TJpegMetadata& blocks,
                      TRewrite what = TRewrite::All) {
  TMemorySource source(jpeg);
  const TJpegHead head(source, TJpegPolicy::Save);
  TBytes out = AssembleJpegHead(head, PayloadsFor(head, blocks, what));
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(head.TailOffset()), jpeg.end());
  return out;
}

// The save itself, into the file.
inline void SaveBlocks(const std::filesystem::path& file, TJpegMetadata& blocks,
                       TRewrite what = TRewrite::All) {
  TJpegFile jpeg(file);
  jpeg.Replace(PayloadsFor(jpeg.Head(), blocks, what));
}

}  // namespace kovra::test
