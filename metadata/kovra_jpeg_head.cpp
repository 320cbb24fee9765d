#include "metadata/kovra_jpeg_head.h"

#include <algorithm>

#include "base/kovra_errors.h"
#include "metadata/kovra_jpeg_segments.h"

namespace kovra {

namespace {

constexpr std::size_t kFirstChunk = 64 * 1024;

// An APP1 payload taken for an Exif block: the six-byte header and 42 in
// either byte order. The byte-order mark itself is judged by the TIFF
// reader, so that a broken one is reported instead of passed over.
bool IsExifPayload(std::uint8_t marker, std::span<const std::uint8_t> data) {
  return marker == jm::kAPP1 && data.size() >= 10 && data[0] == 'E' && data[1] == 'x' &&
         data[2] == 'i' && data[3] == 'f' && data[4] == 0 && data[5] == 0 &&
         ((data[8] == 42 && data[9] == 0) || (data[8] == 0 && data[9] == 42));
}

}  // namespace

TJpegHead::TJpegHead(TByteSource& source, TJpegPolicy policy) : policy_(policy) {
  const TJpegWalkMode mode =
      policy == TJpegPolicy::Save ? TJpegWalkMode::Strict : TJpegWalkMode::Lenient;
  std::size_t want = kFirstChunk;
  for (;;) {
    bytes_ = source.Prefix(want);
    const bool all = bytes_.size() < want;
    is_jpeg_ = bytes_.size() >= 2 && bytes_[0] == 0xFF && bytes_[1] == jm::kSOI;
    if (!is_jpeg_)
      break;
    walk_ = WalkJpegSegments(bytes_, mode);
    const bool wants_more = walk_.End == TJpegWalkEnd::Exhausted ||
                            walk_.End == TJpegWalkEnd::Cut || walk_.End == TJpegWalkEnd::NoMarker;
    if (!wants_more || all)
      break;
    want = bytes_.size() * 2;  // doubles what is held: few reads even for huge heads
  }
  for (const TJpegSegment& segment : walk_.Segments) {
    if (!exif_ && IsExifPayload(segment.Marker, Payload(segment)))
      exif_ = &segment;
    else if (!xmp_ && IsXMPSegment(segment.Marker, Payload(segment)))
      xmp_ = &segment;
  }
}

void TJpegHead::Check() const {
  if (!is_jpeg_)
    throw EInvalidJPEGHeader();
  switch (walk_.End) {
    case TJpegWalkEnd::BadLength:
      throw EInvalidJPEGHeader(FormatMessage(msg::kInvalidJPEGSegmentLength, walk_.BadLength));
    case TJpegWalkEnd::Cut:
      throw EReadError();
    case TJpegWalkEnd::NoMarker:
      throw EInvalidImage();
    case TJpegWalkEnd::Exhausted:
      // A copy may end before its start of scan; a photo's head may not.
      if (policy_ == TJpegPolicy::Save)
        throw EReadError();
      return;
    case TJpegWalkEnd::Scan:
    case TJpegWalkEnd::EndOfImage:
    case TJpegWalkEnd::NotAMarker:
      return;
  }
}

std::size_t TJpegHead::TailOffset() const {
  switch (walk_.End) {
    case TJpegWalkEnd::Scan:
    case TJpegWalkEnd::EndOfImage:
    case TJpegWalkEnd::NotAMarker:
      return walk_.EndOffset;
    default:
      return bytes_.size();
  }
}

const TJpegSegment* TJpegHead::FrameSegment() const {
  for (const TJpegSegment& segment : walk_.Segments)
    if (IsStartOfFrameMarker(segment.Marker) && segment.Length >= 6)
      return &segment;
  return nullptr;
}

std::optional<TImageSize> TJpegHead::FrameSize() const {
  const TJpegSegment* frame = FrameSegment();
  if (!frame)
    return std::nullopt;
  const auto data = Payload(*frame);
  return TImageSize{ReadU16BE(data, 3), ReadU16BE(data, 1)};
}

}  // namespace kovra
