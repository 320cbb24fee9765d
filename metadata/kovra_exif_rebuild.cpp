// Loading the Exif block and the XMP segment from a JPEG, and rebuilding a
// JPEG around a new Exif block and XMP packet. The segments are walked by the
// JPEG segment layer; the image data is copied byte for byte.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <utility>

#include "metadata/kovra_errors.h"
#include "metadata/kovra_exif.h"
#include "metadata/kovra_file.h"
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

// Reads the head of a file, growing the read until the segment walk no longer
// runs out of bytes, so that loading a 10 MB photo reads its first few hundred
// kilobytes, not the image data.
template <typename Walk>
void WithFileHead(const std::filesystem::path& file, Walk walk) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    throw EFileError("Cannot open file \"" + file.string() + "\"");
  std::vector<std::uint8_t> head;
  std::size_t want = 256 * 1024;
  for (;;) {
    const std::size_t had = head.size();
    head.resize(want);
    in.read(reinterpret_cast<char*>(head.data() + had), static_cast<std::streamsize>(want - had));
    head.resize(had + static_cast<std::size_t>(in.gcount()));
    if (in.bad())
      throw EFileError("Cannot read file \"" + file.string() + "\"");
    const bool whole = head.size() < want;
    TByteStream stream(head);
    try {
      walk(stream);
      return;
    } catch (const EReadError&) {
      if (whole)
        throw;
    }
    want *= 4;
  }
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
  auto parser = JPEGHeader(jpeg, {jm::kAPP1});
  while (parser.MoveNext()) {
    TFoundJPEGSegment& segment = parser.Current();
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
  WithFileHead(file, [this](TByteStream& head) { LoadFromJPEGStream(head); });
}

void TExifData::WriteToStream(TByteStream& source, TByteStream& target) {
  source.Seek(0);
  if (!HasJPEGHeader(source))
    throw EInvalidJPEGHeader();

  // The frame size, for the pixel-dimension tags.
  const TExifSection& details = Section(TExifSectionKind::Details);
  if (details.Find(exiftag::kPixelXDimension) || details.Find(exiftag::kPixelYDimension)) {
    auto frames = JPEGHeader(source, TJPEGMarkers::All());
    while (frames.MoveNext()) {
      const TFoundJPEGSegment& s = frames.Current();
      if (IsStartOfFrameMarker(s.MarkerNum) && s.Data.size() >= 6) {
        UpdatePixelDimensions(ReadU16BE(s.Data, 3), ReadU16BE(s.Data, 1));
        break;
      }
    }
    source.Seek(0);
  }

  // Everything new is built and checked before the first byte is written.
  std::vector<std::uint8_t> exif_payload;
  if (!Empty())
    exif_payload = BuildExifPayload();
  const std::vector<std::uint8_t> xmp_payload = XMPSegmentData();
  for (const std::vector<std::uint8_t>* payload : {&std::as_const(exif_payload), &xmp_payload})
    if (payload->size() > kMaxJPEGSegmentData)
      throw EJPEGSegmentTooLarge(
          FormatMessage(msg::kJPEGSegmentTooLarge, static_cast<long long>(payload->size())));

  std::vector<TSpan> app0;
  std::vector<TSpan> removed;
  bool seen_exif = false;
  bool seen_xmp = false;
  auto parser = JPEGHeader(source, {jm::kAPP0, jm::kAPP1});
  while (parser.MoveNext()) {
    const TFoundJPEGSegment& s = parser.Current();
    const TSpan span{s.Offset, s.Offset + s.TotalSize};
    if (s.MarkerNum == jm::kAPP0) {
      app0.push_back(span);
      removed.push_back(span);
    } else if (!seen_exif && IsExifPayload(s.MarkerNum, s.Data)) {
      seen_exif = true;
      removed.push_back(span);
    } else if (!seen_xmp && IsXMPSegment(s)) {
      seen_xmp = true;
      removed.push_back(span);
    }
  }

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

void TExifData::SaveToJPEG(const std::filesystem::path& file, bool /*via_memory*/) {
  TByteStream source(ReadWholeFile(file));
  TByteStream target;
  WriteToStream(source, target);
  ReplaceFileContents(file, target.Bytes());
  modified_ = false;
}

std::vector<std::uint8_t> TExifData::XMPSegmentData() const {
  return raw_xmp_;
}

}  // namespace kovra
