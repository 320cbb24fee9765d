// Loading the Exif block and the XMP segment from a JPEG, and rebuilding a
// JPEG around a new Exif block and XMP packet. The segments are walked by the
// JPEG segment layer; the image data is copied byte for byte.
#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "base/kovra_errors.h"
#include "base/kovra_file.h"
#include "metadata/kovra_exif.h"
#include "metadata/kovra_jpeg_head.h"
#include "metadata/kovra_jpeg_segments.h"

namespace kovra {
namespace {

// An Exif payload as the loader takes it: the six-byte header and 42 in
// either byte order; the byte-order mark itself is judged by the TIFF reader,
// so that a broken one is reported instead of passed over.
bool IsExifPayload(std::uint8_t marker, std::span<const std::uint8_t> data) {
  return marker == jm::kAPP1 && data.size() >= 10 &&
         std::memcmp(data.data(), kExifHeader, sizeof kExifHeader) == 0 &&
         ((data[8] == 42 && data[9] == 0) || (data[8] == 0 && data[9] == 42));
}

struct TSpan {
  std::size_t from;
  std::size_t to;
};

}  // namespace

void TExifData::LoadFromJPEGStream(TByteStream& jpeg) {
  Clear();
  jpeg.Seek(0);
  std::vector<std::uint8_t> exif;
  std::vector<std::uint8_t> xmp;
  bool have_exif = false;
  bool have_xmp = false;
  // The walk stops at the start of scan: what follows is image data, even
  // where it happens to look like a marker.
  auto parser = JPEGHeader(jpeg, {jm::kAPP1, jm::kSOS});
  while (parser.MoveNext()) {
    TFoundJPEGSegment& segment = parser.Current();
    if (segment.MarkerNum == jm::kSOS)
      break;
    if (!have_exif && IsExifPayload(segment.MarkerNum, segment.Data)) {
      exif = std::move(segment.Data);
      have_exif = true;
    } else if (!have_xmp && IsXMPSegment(segment)) {
      xmp = std::move(segment.Data);
      have_xmp = true;
    }
  }
  if (have_exif)
    LoadFromExifPayload(exif);
  raw_xmp_ = std::move(xmp);
  modified_ = false;
}

void TExifData::LoadFromJPEG(const std::filesystem::path& file) {
  // Only the head: a 10 MB photo is loaded from its first few hundred kilobytes.
  TByteStream head(ReadJpegHead(file));
  LoadFromJPEGStream(head);
}

void TExifData::WriteToStream(TByteStream& source, TByteStream& target) {
  source.Seek(0);
  if (!HasJPEGHeader(source))
    throw EInvalidJPEGHeader();

  // One walk over the header segments: the frame size, the APP0 segments and
  // the first Exif and XMP segments. Each removed span starts where the
  // segment before it ended, so the fill bytes in front of a removed marker go
  // with it: left behind they would turn whatever follows into a marker.
  TJPEGMarkers headers;
  for (int code = 0; code < 256; ++code)
    if (code != jm::kEOI)  // no search of the image data for its end
      headers.Add(static_cast<std::uint8_t>(code));
  std::vector<TSpan> app0;
  std::vector<TSpan> removed;
  std::optional<TImageSize> frame;
  bool seen_exif = false;
  bool seen_xmp = false;
  std::size_t previous_end = 2;
  auto parser = JPEGHeader(source, headers);
  while (parser.MoveNext()) {
    const TFoundJPEGSegment& s = parser.Current();
    if (s.MarkerNum == jm::kSOS)
      break;  // image data from here on, copied as it is
    const std::size_t end = s.Offset + s.TotalSize;
    if (!frame && IsStartOfFrameMarker(s.MarkerNum) && s.Data.size() >= 6)
      frame = TImageSize{ReadU16BE(s.Data, 3), ReadU16BE(s.Data, 1)};
    if (s.MarkerNum == jm::kAPP0) {
      app0.push_back({s.Offset, end});
      removed.push_back({previous_end, end});
    } else if (!seen_exif && IsExifPayload(s.MarkerNum, s.Data)) {
      seen_exif = true;
      removed.push_back({previous_end, end});
    } else if (!seen_xmp && IsXMPSegment(s)) {
      seen_xmp = true;
      removed.push_back({previous_end, end});
    }
    previous_end = end;
  }
  if (frame)
    UpdatePixelDimensions(frame->width, frame->height);

  // Everything new is built and checked before the first byte is written.
  std::vector<std::uint8_t> exif_payload;
  if (!Empty())
    exif_payload = BuildExifPayloadThatFits();
  const std::vector<std::uint8_t> xmp_payload = XMPSegmentData();
  for (const std::vector<std::uint8_t>* payload : {&std::as_const(exif_payload), &xmp_payload})
    CheckSegmentSize(payload->size());

  const auto bytes = source.Bytes();
  const auto copy = [&](std::size_t from, std::size_t to) {
    target.Write(bytes.subspan(from, to - from));
  };
  target.WriteU8(0xFF);
  target.WriteU8(jm::kSOI);
  for (const TSpan& s : app0)
    copy(s.from, s.to);
  if (!exif_payload.empty())
    WriteJPEGSegmentToStream(target, jm::kAPP1, exif_payload);
  if (!xmp_payload.empty())
    WriteJPEGSegmentToStream(target, jm::kAPP1, xmp_payload);
  std::size_t at = 2;
  for (const TSpan& s : removed) {  // in file order, as the walk found them
    copy(at, s.from);
    at = s.to;
  }
  copy(at, bytes.size());
}

std::vector<std::uint8_t> TExifData::BuildExifPayloadThatFits() {
  std::vector<std::uint8_t> payload = BuildExifPayload();
  if (payload.size() <= kMaxJPEGSegmentData || !thumbnail_.Generated())
    return payload;
  // The thumbnail the program generated is its own to give up: a block that
  // is large by itself must not make every later save of the photo fail.
  // Smaller versions are tried, then none; a file's own thumbnail is never
  // touched here.
  const TPicture picture = thumbnail_.Decode();
  struct TTry {
    int divisor, quality;
  };
  for (const TTry t : {TTry{1, 50}, TTry{1, 25}, TTry{2, 50}, TTry{2, 25}, TTry{4, 25}}) {
    const int width = picture.width / t.divisor;
    const int height = picture.height / t.divisor;
    if (width < 1 || height < 1)
      break;
    thumbnail_ = TJpegImage::FromPicture(
        t.divisor == 1 ? picture : ResizePicture(picture, width, height), t.quality);
    payload = BuildExifPayload();
    if (payload.size() <= kMaxJPEGSegmentData)
      return payload;
  }
  thumbnail_ = TJpegImage();
  return Empty() ? std::vector<std::uint8_t>() : BuildExifPayload();
}

void TExifData::SaveToJPEG(const std::filesystem::path& file, bool /*via_memory*/) {
  RewriteJpegFile(
      file, [this](TByteStream& source, TByteStream& target) { WriteToStream(source, target); });
  modified_ = false;
}

std::vector<std::uint8_t> TExifData::XMPSegmentData() {
  if (!raw_xmp_.empty())
    return raw_xmp_;
  if (xmp_->Empty())
    return {};
  xmp_->SetHasSegmentHeader(true);
  TByteStream out;
  xmp_->SaveToStream(out);
  return out.TakeBytes();
}

}  // namespace kovra
