#include "metadata/kovra_jpeg_segments.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/kovra_ascii.h"
#include "base/kovra_errors.h"

namespace kovra {

void CheckSegmentSize(std::size_t size) {
  if (size > kMaxJPEGSegmentData)
    throw EJPEGSegmentTooLarge(
        FormatMessage(msg::kJPEGSegmentTooLarge, static_cast<long long>(size)));
}

bool IsLengthlessMarker(std::uint8_t code) {
  return code == 0x00 || code == jm::kTEM || (code >= jm::kRST0 && code <= jm::kEOI);
}

bool IsStartOfFrameMarker(std::uint8_t code) {
  return (code >= 0xC0 && code <= 0xC3) || (code >= 0xC5 && code <= 0xC7);
}

bool HasJPEGHeader(const TByteStream& stream) {
  const auto rest = stream.RemainingBytes();
  return rest.size() >= 2 && rest[0] == 0xFF && rest[1] == jm::kSOI;
}

TJPEGHeaderParser::TJPEGHeaderParser(TByteStream& stream, TJPEGMarkers markers)
    : stream_(stream), markers_(markers) {
  if (!HasJPEGHeader(stream_))
    throw EInvalidJPEGHeader();
  next_ = stream_.Position() + 2;
}

TJPEGHeaderParser JPEGHeader(TByteStream& stream, TJPEGMarkers markers) {
  return TJPEGHeaderParser(stream, markers);
}

bool TJPEGHeaderParser::MoveNext() {
  if (done_ || last_marker_ == jm::kEOI)
    return false;
  if (seen_sos_)
    return EndAfterScan();
  stream_.Seek(next_);
  for (;;) {
    if (stream_.ReadU8() != 0xFF) {
      // Junk where the next marker should be: the headers end here.
      done_ = true;
      return false;
    }
    std::uint8_t code;
    do {
      code = stream_.ReadU8();
    } while (code == 0xFF);
    // Fill bytes belong to the gap, not to the segment: Offset + TotalSize must
    // land exactly on the segment's end for the rewrites to copy around it.
    const std::size_t offset = stream_.Position() - 2;
    std::size_t length = 0;
    if (!IsLengthlessMarker(code)) {
      const std::uint16_t field = stream_.ReadU16BE();
      if (field < 2)
        throw EInvalidJPEGHeader(FormatMessage(msg::kInvalidJPEGSegmentLength, field));
      length = field - 2u;
    }
    last_marker_ = code;
    if (code == jm::kSOS)
      seen_sos_ = true;
    if (markers_.Contains(code)) {
      current_.MarkerNum = code;
      current_.Offset = offset;
      current_.OffsetOfData = stream_.Position();
      current_.Data = stream_.ReadBytes(length);
      current_.TotalSize = IsLengthlessMarker(code) ? 2 : length + 4;
      next_ = stream_.Position();
      return true;
    }
    if (code == jm::kEOI) {
      done_ = true;
      return false;
    }
    stream_.Skip(length);
    next_ = stream_.Position();
    if (seen_sos_)
      return EndAfterScan();
  }
}

bool TJPEGHeaderParser::EndAfterScan() {
  // Everything after the start-of-scan segment is image data, even when it
  // happens to begin with something that looks like a marker segment: the
  // rewrites must never move or change a byte of it.
  done_ = true;
  return markers_.Contains(jm::kEOI) && FindTrailingEOI();
}

bool TJPEGHeaderParser::FindTrailingEOI() {
  const auto bytes = stream_.Bytes();
  static constexpr std::array<std::uint8_t, 2> kPair{0xFF, jm::kEOI};
  const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(next_);
  const auto hit = std::search(from, bytes.end(), kPair.begin(), kPair.end());
  if (hit == bytes.end())
    return false;
  const auto offset = static_cast<std::size_t>(hit - bytes.begin());
  current_.MarkerNum = jm::kEOI;
  current_.Offset = offset;
  current_.OffsetOfData = offset + 2;
  current_.Data.clear();
  current_.TotalSize = 2;
  last_marker_ = jm::kEOI;
  stream_.Seek(offset + 2);
  return true;
}

void WriteJPEGSegmentToStream(TByteStream& out, std::uint8_t marker,
                              std::span<const std::uint8_t> data) {
  CheckSegmentSize(data.size());
  const std::uint8_t head[4] = {0xFF, marker, static_cast<std::uint8_t>((data.size() + 2) >> 8),
                                static_cast<std::uint8_t>(data.size() + 2)};
  out.Write(head);
  out.Write(data);
}

void WriteJPEGSegmentToStream(TByteStream& out, std::uint8_t marker, TByteStream& data,
                              std::size_t length) {
  if (length == 0) {
    WriteJPEGSegmentToStream(out, marker, data.Bytes());
    data.Seek(data.Size());
    return;
  }
  CheckSegmentSize(length);
  if (length > data.Remaining())
    throw EReadError();
  WriteJPEGSegmentToStream(out, marker, data.RemainingBytes().first(length));
  data.Skip(length);
}

void WriteJPEGSegmentToStream(TByteStream& out, const TUserJPEGSegment& segment) {
  WriteJPEGSegmentToStream(out, segment.MarkerNum, segment.Data.Bytes());
}

bool IsExifSegment(std::uint8_t marker, std::span<const std::uint8_t> data) {
  using namespace std::string_view_literals;
  return marker == jm::kAPP1 &&
         (BytesStartWith(data, "Exif\0\0II\x2A\0"sv) || BytesStartWith(data, "Exif\0\0MM\0\x2A"sv));
}

bool IsXMPSegment(std::uint8_t marker, std::span<const std::uint8_t> data) {
  return marker == jm::kAPP1 && HasXMPSegmentHeader(data);
}

}  // namespace kovra
