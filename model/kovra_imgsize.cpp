/*
 * Reads a JPEG's dimensions from its frame header without decoding; both overloads wrap their
 * input in a byte source and share one routine.
 */
#include "model/kovra_imgsize.h"

#include "base/kovra_byte_source.h"
#include "metadata/kovra_jpeg_head.h"
#include "metadata/kovra_jpeg_segments.h"

namespace kovra {

std::uint16_t ReadMWord(TByteStream& stream) {
  return stream.ReadU16BE();
}

namespace {

bool FrameSizeOf(TByteSource& source, std::uint16_t& width, std::uint16_t& height) {
  const TJpegHead head(source, TJpegPolicy::Save);
  const TJpegSegment* frame = head.FrameSegment();
  // Baseline and extended sequential frames only; the others are the
  // codec's to read.
  if (!frame || (frame->Marker != 0xC0 && frame->Marker != 0xC1))
    return false;
  const auto data = head.Payload(*frame);
  // The payload starts with the one-byte sample precision, then height before width: 08 04 38 07
  // 80 gives height 1080 and width 1920.
  height = ReadU16BE(data, 1);
  width = ReadU16BE(data, 3);
  return true;
}

}  // namespace

bool GetJpgSize(std::span<const std::uint8_t> jpeg, std::uint16_t& width, std::uint16_t& height) {
  TMemorySource source(jpeg);
  return FrameSizeOf(source, width, height);
}

bool GetJpgSize(const std::filesystem::path& file_name, std::uint16_t& width,
                std::uint16_t& height) {
  TFileSource source(file_name);
  return FrameSizeOf(source, width, height);
}

}  // namespace kovra
