#include "metadata/kovra_jpeg_head.h"

#include <algorithm>

#include "base/kovra_errors.h"
#include "base/kovra_file.h"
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

TJpegHeadScan ScanJpegHead(std::span<const std::uint8_t> bytes) {
  const std::size_t size = bytes.size();
  if (size < 2)
    return {};
  if (bytes[0] != 0xFF || bytes[1] != 0xD8)
    return {true, 0};
  std::size_t pos = 2;
  for (;;) {
    if (pos >= size)
      return {};
    if (bytes[pos] != 0xFF)
      return {true, pos + 1};
    while (pos < size && bytes[pos] == 0xFF)
      ++pos;
    if (pos >= size)
      return {};
    const std::uint8_t code = bytes[pos++];
    if (code == 0xD9)
      return {true, pos};
    if (IsLengthlessMarker(code))
      continue;
    if (size - pos < 2)
      return {};
    const std::size_t length = (std::size_t{bytes[pos]} << 8) | bytes[pos + 1];
    if (length < 2)
      return {true, pos + 2};
    const std::size_t end = pos + length;
    if (code == 0xDA) {
      if (end + kJpegHeadSlack > size)
        return {};
      return {true, end + kJpegHeadSlack};
    }
    pos = end;
  }
}

std::vector<std::uint8_t> ReadJpegHead(const std::filesystem::path& file_name,
                                       std::int64_t* file_size) {
  TFileReader file(file_name);
  if (file_size)
    *file_size = file.Size();
  return ReadJpegHead(file);
}

std::vector<std::uint8_t> ReadJpegHead(TFileReader& file) {
  std::vector<std::uint8_t> bytes;
  std::size_t want = kFirstChunk;
  for (;;) {
    const bool at_end = file.ReadAppend(bytes, want) < want;
    const TJpegHeadScan scan = ScanJpegHead(bytes);
    if (scan.complete) {
      // A file that is no JPEG keeps its first bytes, so that the block
      // readers raise their usual "JPEG header is not valid".
      if (scan.length > 0)
        bytes.resize(std::min(scan.length, bytes.size()));
      break;
    }
    if (at_end)
      break;
    want = bytes.size();  // doubles what is held: few reads even for huge headers
  }
  bytes.shrink_to_fit();
  return bytes;
}

std::int64_t RewriteJpegFile(const std::filesystem::path& file, const TJpegRewrite& rewrite) {
  TFileReader reader(file);
  std::vector<std::uint8_t> head = ReadJpegHead(reader);
  const TJpegHeadScan scan = ScanJpegHead(head);
  const std::int64_t size = reader.Size();
  if (scan.complete && scan.length > 0 && static_cast<std::int64_t>(scan.length) < size) {
    head.resize(scan.length);
    TByteStream source(std::move(head));
    TByteStream target;
    bool strayed = false;
    try {
      rewrite(source, target);
    } catch (const EReadError&) {
      // Stuffed FF bytes right behind the scan header look like a marker to
      // the walk, which then needs the whole file to end where it always ends.
      strayed = true;
    }
    if (!strayed) {
      ReplaceFileContents(file, target.Bytes(),
                          TFileTail{reader, static_cast<std::int64_t>(scan.length)});
      return static_cast<std::int64_t>(target.Size()) + size -
             static_cast<std::int64_t>(scan.length);
    }
  }
  TByteStream whole(ReadWholeFile(file));
  TByteStream target;
  rewrite(whole, target);
  ReplaceFileContents(file, target.Bytes());
  return static_cast<std::int64_t>(target.Size());
}

}  // namespace kovra
