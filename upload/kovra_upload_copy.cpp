#include "upload/kovra_upload_copy.h"

#include <algorithm>

#include "base/kovra_errors.h"
#include "base/kovra_file.h"
#include "base/kovra_scope_exit.h"
#include "kovra_build_config.h"
#include "metadata/kovra_jpeg.h"
#include "metadata/kovra_jpeg_head.h"
#include "metadata/kovra_jpeg_segments.h"
#include "upload/kovra_zentaro_fields.h"

namespace kovra {

namespace {

constexpr const char* kProgramName = "Kovra";

// A JPEG of nothing but a frame header of the given size and a start of scan.
// The Exif block's WriteToStream puts its segments right after the SOI of
// whatever it is given, so over this stand-in they come out exactly as they
// would in front of the photo's own file.
TByteStream StandInJpeg(int width, int height) {
  const auto hi = [](int v) { return static_cast<std::uint8_t>((v >> 8) & 0xFF); };
  const auto lo = [](int v) { return static_cast<std::uint8_t>(v & 0xFF); };
  TByteStream jpeg;
  const std::uint8_t soi[2] = {0xFF, jm::kSOI};
  jpeg.Write(soi);
  // Baseline frame: 8 bits, height, width, one component (1, 1x1, table 0).
  const std::uint8_t frame[] = {8, hi(height), lo(height), hi(width), lo(width), 1, 1, 0x11, 0};
  WriteJPEGSegmentToStream(jpeg, 0xC0, frame);
  const std::uint8_t scan[] = {1, 1, 0x00, 0, 63, 0};
  WriteJPEGSegmentToStream(jpeg, jm::kSOS, scan);
  const std::uint8_t tail[] = {0x00, 0xFF, jm::kEOI};
  jpeg.Write(tail);
  return jpeg;
}

std::vector<std::uint8_t> MetadataSegments(TExifData& exif, int width, int height) {
  TByteStream source = StandInJpeg(width, height);
  TByteStream target;
  exif.WriteToStream(source, target);
  // target = SOI, the new segments, then the stand-in after its SOI.
  const std::size_t length = target.Size() - source.Size();
  const auto bytes = target.Bytes().subspan(2, length);
  return {bytes.begin(), bytes.end()};
}

// SOI, the metadata segments, then the stream after its own SOI.
std::vector<std::uint8_t> WithSegmentsInFront(const std::vector<std::uint8_t>& segments,
                                              std::span<const std::uint8_t> jpeg) {
  std::vector<std::uint8_t> out;
  out.reserve(jpeg.size() + segments.size());
  out.insert(out.end(), jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), segments.begin(), segments.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// A, then B: the partial copy of source with the IPTC block written in. The
// stamp goes into iptc once A exists, as an upload does it.
std::vector<std::uint8_t> PartialWithIPTC(TByteStream& source, TIPTCData& iptc, bool& stamped) {
  TByteStream partial;
  if (!LoadJpegPartially(source, partial))
    throw EInvalidJPEGHeader();
  if (!stamped) {
    StampUploadIPTC(iptc);
    stamped = true;
  }
  TByteStream with_iptc;
  with_iptc.Buffer().reserve(partial.Size() + 64 * 1024);
  iptc.WriteToStream(partial, with_iptc);
  return with_iptc.TakeBytes();
}

// The whole file into buffer, which keeps its capacity from file to file.
void ReadFileInto(const std::string& path, std::vector<std::uint8_t>& buffer) {
  constexpr std::size_t kChunk = 65536;
  TFileReader file(path);
  buffer.clear();
  // One chunk more than the size, so that the read that finds the end does
  // not move the buffer.
  buffer.reserve(static_cast<std::size_t>(std::max<std::int64_t>(file.Size(), 0)) + kChunk);
  while (file.ReadAppend(buffer, kChunk) == kChunk) {
  }
}

}  // namespace

TUploadPhoto TakeUploadPhoto(TPhoto& photo) {
  TUploadPhoto taken;
  taken.FileName = photo.FileName();
  taken.IPTC = photo.IPTCData();
  taken.Service = ZentaroAssetFieldsOf(photo);
  try {
    taken.MetadataSegments = MetadataSegments(photo.ExifData(), photo.Width(), photo.Height());
  } catch (const EKovraError& e) {
    taken.MetadataError = e.what();
  }
  return taken;
}

void StampUploadIPTC(TIPTCData& iptc) {
  iptc.SetApplicationString(65, kProgramName);
  iptc.SetApplicationString(70, build::kVersion);
  if (iptc.GetDate(kIPTCDigitalCreationDateIndex) < 1)
    iptc.SetDate(kIPTCDigitalCreationDateIndex, iptc.GetDate(kIPTCDateCreatedIndex));
}

TUploadCopy BuildUploadCopy(TUploadPhoto& photo, std::vector<std::uint8_t>& file_buffer,
                            bool* stamped_out) {
  if (stamped_out)
    *stamped_out = false;
  ReadFileInto(photo.FileName, file_buffer);
  TUploadCopy copy;
  bool stamped = false;
  // However the building ends: the stamp, once made, is in photo.IPTC.
  const TScopeExit tell([&] {
    if (stamped_out)
      *stamped_out = stamped;
  });
  const auto finish = [&](std::span<const std::uint8_t> with_iptc) {
    if (!photo.MetadataError.empty())
      throw EKovraError(photo.MetadataError);
    copy.head = WithSegmentsInFront(photo.MetadataSegments, with_iptc);
  };

  // Only the file's head needs rebuilding: the image data after the start of
  // scan is sent from the file's buffer as it is. A head that does not end
  // cleanly goes the long way, through the whole file, so that every fault is
  // reported as the partial copy reports it.
  const std::span<const std::uint8_t> file(file_buffer);
  const TJpegHeadScan scan = ScanJpegHead(file);
  if (scan.complete && scan.length > 0 && scan.length < file.size()) {
    try {
      TByteStream head(file.first(scan.length));
      finish(PartialWithIPTC(head, photo.IPTC, stamped));
      copy.tail = file.subspan(scan.length);
      return copy;
    } catch (const EReadError&) {
      // A walk that strayed into the image data: the whole file decides.
    }
  }
  TByteStream whole(std::move(file_buffer));
  // The buffer comes back for the next photo however this one ends.
  const TScopeExit give_back([&] { file_buffer = whole.TakeBytes(); });
  finish(PartialWithIPTC(whole, photo.IPTC, stamped));
  return copy;
}

}  // namespace kovra
