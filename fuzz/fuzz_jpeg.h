// The production path over bytes in memory, for the fuzz targets: the head
// read once, the blocks loaded from it, and the head rebuilt with them
// followed by the image data, as a save or an upload copy builds it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/kovra_byte_source.h"
#include "metadata/kovra_jpeg_assembler.h"
#include "metadata/kovra_jpeg_head.h"
#include "metadata/kovra_jpeg_metadata.h"

namespace kovra::fuzz {

inline void LoadBlocks(std::span<const std::uint8_t> jpeg, TJpegMetadata& blocks) {
  TMemorySource source(jpeg);
  const TJpegHead head(source, TJpegPolicy::Save);
  blocks.Load(head);
}

// The bytes the policy builds from jpeg with the blocks (the Photoshop
// resources only with_iptc).
inline std::vector<std::uint8_t> Rebuilt(std::span<const std::uint8_t> jpeg, TJpegMetadata& blocks,
                                         bool with_iptc, TJpegPolicy policy = TJpegPolicy::Save) {
  TMemorySource source(jpeg);
  const TJpegHead head(source, policy);
  head.Check();
  TMemorySource frame_source(jpeg);
  const TJpegHead photo_head(frame_source, TJpegPolicy::Save);
  TJpegPayloads payloads = blocks.Payloads(photo_head.FrameSize(), with_iptc);
  std::vector<std::uint8_t> out = AssembleJpegHead(head, payloads);
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(head.TailOffset()), jpeg.end());
  return out;
}

// The bytes from where the head's walk ends on: the image data.
inline std::span<const std::uint8_t> ImageData(std::span<const std::uint8_t> jpeg) {
  TMemorySource source(jpeg);
  const TJpegHead head(source, TJpegPolicy::Save);
  head.Check();
  return jpeg.subspan(head.TailOffset());
}

}  // namespace kovra::fuzz
