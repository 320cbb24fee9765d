/*
 * Holds the rules for single segments: the size limit, which codes have no length, and how
 * metadata is told by its header. The three writers all end in the one that takes a span, so each
 * segment passes the same size check.
 */
#include "metadata/kovra_jpeg_segments.h"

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
  // C4 is left out: it marks Huffman tables, not a frame.
  return (code >= 0xC0 && code <= 0xC3) || (code >= 0xC5 && code <= 0xC7);
}

void WriteJPEGSegmentToStream(TByteStream& out, std::uint8_t marker,
                              std::span<const std::uint8_t> data) {
  CheckSegmentSize(data.size());
  // The length counts its own two bytes: 300 bytes of data give 302, written 01 2E. The largest
  // size allowed gives 65535, the most that 16 bits hold.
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
  // The sv literals keep the zero bytes inside the pattern; a plain C string would end behind
  // Exif.
  return marker == jm::kAPP1 &&
         (BytesStartWith(data, "Exif\0\0II\x2A\0"sv) || BytesStartWith(data, "Exif\0\0MM\0\x2A"sv));
}

bool IsXMPSegment(std::uint8_t marker, std::span<const std::uint8_t> data) {
  return marker == jm::kAPP1 && HasXMPSegmentHeader(data);
}

}  // namespace kovra
