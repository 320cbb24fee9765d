// A photo and its file: loading the blocks from the file's head, and
// writing them back into a new head in front of the file's image data.
#include <filesystem>

#include "base/kovra_byte_source.h"
#include "metadata/kovra_jpeg_file.h"
#include "metadata/kovra_jpeg_head.h"
#include "model/kovra_photo.h"

namespace kovra {

void TPhoto::Load(const std::string& file_name) {
  // Only the segments in front of the image data are read: every block and
  // the frame header live there.
  TFileSource source(file_name);
  const TJpegHead head(source, TJpegPolicy::Save);
  metadata_.Load(head);
  file_name_ = file_name;
  file_size_ = source.Reader().Size();
  frame_ = head.FrameSize();
  TImageSize size = frame_.value_or(TImageSize{});
  if (size.width == 0 || size.height == 0) {
    // No usable frame header (a damaged one, or a kind the walk does not
    // read the size of): the codec reads it.
    size = ReadJpegSize(head.Bytes());
  }
  width_ = static_cast<std::uint16_t>(size.width);
  height_ = static_cast<std::uint16_t>(size.height);
  FillPropertiesFromFileData();
}

void TPhoto::WriteBlocks(bool with_iptc) {
  TJpegFile file(file_name_);
  file.Head().Check();
  frame_ = file.Head().FrameSize();
  file_size_ = file.Replace(metadata_.Payloads(frame_, with_iptc)).Size;
  metadata_.Exif.SetModified(false);
}

void TPhoto::SaveThumbnail() {
  if (!thumbnail_created_ || file_name_.empty())
    return;
  WriteBlocks(false);
  thumbnail_created_ = false;
}

TJpegPayloads TPhoto::PayloadsForCopy() {
  return metadata_.Payloads(frame_, false);
}

}  // namespace kovra
