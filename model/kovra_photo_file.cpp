// A photo and its file: loading the blocks from the file's head, following
// the file when another program changed it, and writing the blocks back into
// a new head in front of the file's image data.
#include <filesystem>
#include <utility>

#include "base/kovra_byte_source.h"
#include "base/kovra_errors.h"
#include "metadata/kovra_jpeg_file.h"
#include "metadata/kovra_jpeg_head.h"
#include "model/kovra_photo.h"

namespace kovra {

namespace {

// How much of the image data tells one picture from another with the same
// frame and data length: a picture encoded again differs at once.
constexpr std::size_t kPictureStampBytes = 4096;

}  // namespace

void TPhoto::Load(const std::string& file_name) {
  // Only the segments in front of the image data are read: every block and
  // the frame header live there.
  TFileSource source(file_name);
  const TJpegHead head(source, TJpegPolicy::Save);
  TakeHead(head, source.Reader());
  file_name_ = file_name;
  FillPropertiesFromFileData();
}

void TPhoto::TakeHead(const TJpegHead& head, const TFileReader& reader) {
  metadata_.Load(head);
  file_size_ = reader.Size();
  frame_ = head.FrameSize();
  TImageSize size = frame_.value_or(TImageSize{});
  if (size.width == 0 || size.height == 0) {
    // No usable frame header (a damaged one, or a kind the walk does not
    // read the size of): the codec reads it.
    size = ReadJpegSize(head.Bytes());
  }
  width_ = static_cast<std::uint16_t>(size.width);
  height_ = static_cast<std::uint16_t>(size.height);
  identity_ = reader.Identity();
  picture_ = StampPicture(head, reader);
}

TPhoto::TPictureStamp TPhoto::StampPicture(const TJpegHead& head, const TFileReader& reader) {
  TPictureStamp stamp;
  for (const TJpegSegment& segment : head.Segments()) {
    // Application segments and comments are metadata; the rest (tables,
    // frame, scan header) is how the picture is coded.
    const bool metadata =
        (segment.Marker >= 0xE0 && segment.Marker <= 0xEF) || segment.Marker == 0xFE;
    if (metadata || segment.Standalone)
      continue;
    const auto payload = head.Payload(segment);
    stamp.Coding.push_back(segment.Marker);
    stamp.Coding.insert(stamp.Coding.end(), payload.begin(), payload.end());
  }
  const auto offset = static_cast<std::int64_t>(head.TailOffset());
  stamp.DataLength = reader.Size() - offset;
  stamp.DataStart = reader.ReadAt(offset, kPictureStampBytes);
  return stamp;
}

bool TPhoto::FileChangedOnDisk() const {
  if (file_name_.empty())
    return false;
  try {
    return FileIdentity(file_name_) != identity_;
  } catch (const EFileError&) {
    return true;
  }
}

void TPhoto::FollowFileOnDisk(const TJpegFile& file) {
  if (file.Identity() == identity_)
    return;
  file.Head().Check();
  if (StampPicture(file.Head(), file.Reader()) != picture_)
    throw EPictureChanged(file_name_);
  TakeChangedFile(file.Head(), file.Reader());
}

void TPhoto::TakeNewPicture() {
  if (file_name_.empty())
    return;
  TFileSource source(file_name_);
  const TJpegHead head(source, TJpegPolicy::Save);
  head.Check();
  TakeChangedFile(head, source.Reader());
}

void TPhoto::TakeChangedFile(const TJpegHead& head, const TFileReader& reader) {
  // The user's edits, set aside while every field is read from the file
  // again; a field the file no longer holds must not keep the old value.
  const auto fields = TextFields();
  std::vector<std::string> texts(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i)
    texts[i] = std::exchange(this->*fields[i], std::string());
  TKeywordList keywords_eng = std::exchange(keywords_eng_, TKeywordList());
  TKeywordList keywords_nat = std::exchange(keywords_nat_, TKeywordList());
  const TDateTime date = std::exchange(date_created_, 0);
  const bool zadvisory = std::exchange(is_zadvisory_, false);
  std::string note = std::exchange(note_, std::string());
  try {
    TakeHead(head, reader);
    FillPropertiesFromFileData();
  } catch (...) {
    for (std::size_t i = 0; i < fields.size(); ++i)
      this->*fields[i] = std::move(texts[i]);
    keywords_eng_ = std::move(keywords_eng);
    keywords_nat_ = std::move(keywords_nat);
    date_created_ = date;
    is_zadvisory_ = zadvisory;
    note_ = std::move(note);
    throw;
  }
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (edited_ & (1u << i))
      this->*fields[i] = std::move(texts[i]);
  if (edited_ & kEditedKeywords) {
    keywords_eng_ = std::move(keywords_eng);
    keywords_nat_ = std::move(keywords_nat);
  }
  if (edited_ & kEditedDate)
    date_created_ = date;
  if (edited_ & kEditedZAdvisory)
    is_zadvisory_ = zadvisory;
  RemakeThumbnail();
}

void TPhoto::RemakeThumbnail() {
  if (!thumbnail_created_)
    return;
  thumbnail_created_ = false;
  // The thumbnail made before shows the picture the file held then.
  if (metadata_.Exif.GetThumbnail().Empty())
    CreateThumbnailFromFile(thumbnail_width_, thumbnail_height_);
}

void TPhoto::WriteBlocks(TJpegFile& file, bool with_iptc) {
  file.Head().Check();
  frame_ = file.Head().FrameSize();
  identity_ = file.Replace(metadata_.Payloads(frame_, with_iptc));
  file_size_ = identity_.Size;
  metadata_.Exif.SetModified(false);
}

void TPhoto::SaveThumbnail() {
  if (!thumbnail_created_ || file_name_.empty())
    return;
  TJpegFile file(file_name_);
  FollowFileOnDisk(file);
  // The file may have brought a thumbnail of its own.
  if (!thumbnail_created_)
    return;
  WriteBlocks(file, false);
  thumbnail_created_ = false;
}

TJpegPayloads TPhoto::PayloadsForCopy() {
  return metadata_.Payloads(frame_, false);
}

}  // namespace kovra
