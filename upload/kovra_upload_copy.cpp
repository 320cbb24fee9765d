#include "upload/kovra_upload_copy.h"

#include <algorithm>

#include "base/kovra_byte_source.h"
#include "base/kovra_errors.h"
#include "base/kovra_file.h"
#include "kovra_build_config.h"
#include "metadata/kovra_jpeg_head.h"
#include "upload/kovra_zentaro_fields.h"

namespace kovra {

namespace {

constexpr const char* kProgramName = "Kovra";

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

std::vector<std::uint8_t> IPTCBytes(TIPTCData& iptc) {
  if (iptc.GetEmpty())
    return {};
  TByteStream block;
  iptc.SaveToStream(block);
  return block.TakeBytes();
}

}  // namespace

TUploadPhoto TakeUploadPhoto(TPhoto& photo) {
  TUploadPhoto taken;
  taken.FileName = photo.FileName();
  taken.IPTC = photo.IPTCData();
  taken.Service = ZentaroAssetFieldsOf(photo);
  try {
    taken.Payloads = photo.PayloadsForCopy();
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
                            bool* stamped) {
  if (stamped)
    *stamped = false;
  ReadFileInto(photo.FileName, file_buffer);
  // The head is read from the buffer, which the copy's tail then refers to:
  // the image data is sent from there as it is.
  TMemorySource source(file_buffer);
  const TJpegHead head(source, TJpegPolicy::UploadCopy);
  head.Check();
  StampUploadIPTC(photo.IPTC);
  if (stamped)
    *stamped = true;
  TJpegPayloads payloads = photo.Payloads;
  payloads.ReplaceApp1 = true;
  payloads.ReplaceIPTC = true;
  payloads.IPTC = IPTCBytes(photo.IPTC);
  if (!photo.MetadataError.empty()) {
    // What is wrong with the file is reported first, as it always was.
    payloads.Exif.clear();
    payloads.XMP.clear();
    AssembleJpegHead(head, payloads);
    throw EKovraError(photo.MetadataError);
  }
  TUploadCopy copy;
  copy.head = AssembleJpegHead(head, payloads);
  copy.tail = std::span<const std::uint8_t>(file_buffer).subspan(head.TailOffset());
  return copy;
}

}  // namespace kovra
