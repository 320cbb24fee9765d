#include "model/kovra_photo.h"

#include <openssl/evp.h>

#include <filesystem>

#include "base/kovra_ascii.h"
#include "base/kovra_errors.h"
#include "base/kovra_file.h"
#include "base/kovra_textcase.h"
#include "metadata/kovra_image.h"
#include "metadata/kovra_jpeg_head.h"
#include "model/kovra_imgsize.h"
#include "model/kovra_utils.h"
#include "settings/kovra_lists.h"
#include "settings/kovra_strings.h"

namespace kovra {

namespace {

void AppendMessage(std::string& text, std::string_view message) {
  if (!text.empty())
    text += '\n';
  text += message;
}

}  // namespace

TPhoto::TPhoto(const TKovraSettings& settings) : settings_(settings) {}

TPhoto::TPhoto(const std::string& file_name, const TKovraSettings& settings) : settings_(settings) {
  std::error_code ec;
  // The status of what a symbolic link points to.
  const auto status = std::filesystem::status(std::filesystem::path(file_name), ec);
  if (!std::filesystem::exists(status))
    return;
  // Opening a FIFO or a device waits for a writer or reads forever: a photo
  // is a regular file.
  if (!std::filesystem::is_regular_file(status))
    throw EFileError("Cannot open file \"" + file_name + "\": Not a regular file");
  Load(file_name);
}

void TPhoto::Load(const std::string& file_name) {
  std::int64_t size = 0;
  // Only the segments in front of the image data are read: every block and
  // the frame header live there.
  TByteStream head(ReadJpegHead(file_name, &size));
  exif_data_.LoadFromJPEGStream(head);
  head.Seek(0);
  iptc_data_.LoadFromJPEG(head);
  file_name_ = file_name;
  file_size_ = size;
  GetJpgSize(head.Bytes(), width_, height_);
  if (width_ == 0 || height_ == 0) {
    // Progressive and other frames: the codec reads the frame header.
    const TImageSize size16 = ReadJpegSize(head.Bytes());
    width_ = static_cast<std::uint16_t>(size16.width);
    height_ = static_cast<std::uint16_t>(size16.height);
  }
  FillPropertiesFromFileData();
}

TPhoto::~TPhoto() {
  if (!thumbnail_created_ || !settings_.SaveThumb() || file_name_.empty())
    return;
  try {
    SaveThumbnail();
  } catch (...) {
    // Nothing can be reported from here; the file replacement is all or
    // nothing, so the file keeps its old contents.
  }
}

void TPhoto::SetText(std::string& field, std::string_view value) {
  if (field == value)
    return;
  field.assign(value);
  is_modified_ = true;
}

void TPhoto::SetHeadlineEng(std::string_view value) {
  SetText(headline_eng_, value);
}
void TPhoto::SetHeadlineNat(std::string_view value) {
  SetText(headline_nat_, value);
}
void TPhoto::SetCaptionEng(std::string_view value) {
  SetText(caption_eng_, value);
}
void TPhoto::SetCaptionNat(std::string_view value) {
  SetText(caption_nat_, value);
}
void TPhoto::SetStateEng(std::string_view value) {
  SetText(state_eng_, value);
}
void TPhoto::SetStateNat(std::string_view value) {
  SetText(state_nat_, value);
}
void TPhoto::SetCityEng(std::string_view value) {
  SetText(city_eng_, value);
}
void TPhoto::SetCityNat(std::string_view value) {
  SetText(city_nat_, value);
}
void TPhoto::SetInstructionsEng(std::string_view value) {
  SetText(instructions_eng_, value);
}
void TPhoto::SetInstructionsNat(std::string_view value) {
  SetText(instructions_nat_, value);
}
void TPhoto::SetCopyrightEng(std::string_view value) {
  SetText(copyright_eng_, value);
}
void TPhoto::SetCopyrightNat(std::string_view value) {
  SetText(copyright_nat_, value);
}
void TPhoto::SetCountry(std::string_view value) {
  SetText(country_, value);
}
void TPhoto::SetCategory(std::string_view value) {
  SetText(category_, value);
}

void TPhoto::SetDateCreated(TDateTime value) {
  if (date_created_ == value)
    return;
  date_created_ = value;
  is_modified_ = true;
}

std::string TPhoto::GetKeywordsEng() const {
  return KeywordsToStr(keywords_eng_, ", ");
}

std::string TPhoto::GetKeywordsNat() const {
  return KeywordsToStr(keywords_nat_, ", ");
}

std::vector<std::string> TPhoto::KeywordDelimiters() const {
  std::vector<std::string> delimiters{";", ","};
  if (settings_.SpaceAsDelimiter())
    delimiters.emplace_back(" ");
  return delimiters;
}

void TPhoto::SetKeywords(std::string_view text, TKeywordList& list) {
  const TKeywordList parsed = StrToKeywords(text, KeywordDelimiters());
  if (CompareKeywords(parsed, list))
    return;
  list.Clear();
  FillKeywords(parsed, keywords_eng_, keywords_nat_);
  is_modified_ = true;
}

void TPhoto::SetKeywordsEng(std::string_view text) {
  SetKeywords(text, keywords_eng_);
}

void TPhoto::SetKeywordsNat(std::string_view text) {
  SetKeywords(text, keywords_nat_);
}

void TPhoto::SetIsChecked(bool value) {
  if (is_checked_ == value)
    return;
  bool allow = true;
  if (OnCheckChanging)
    OnCheckChanging(*this, allow);
  if (!allow)
    return;
  is_checked_ = value;
  if (OnCheckChanged)
    OnCheckChanged(*this);
}

void TPhoto::SetIsZAdvisory(bool value) {
  if (is_zadvisory_ == value)
    return;
  is_zadvisory_ = value;
  is_modified_ = true;
}

bool TPhoto::CheckRestrictions(std::string& message) const {
  if (FindCategorieByCode(category_) >= 0)
    return true;
  AppendMessage(message, Tr(rs::CategoryNotSet));
  return false;
}

bool TPhoto::CheckRequiredData(std::string& message) const {
  std::string found;
  if (TrimBlanks(headline_eng_).empty())
    AppendMessage(found, Tr(rs::HeadlineEmpty));
  if (keywords_eng_.Empty())
    AppendMessage(found, Tr(rs::KeywordsEmpty));
  if (date_created_ < 1)
    AppendMessage(found, Tr(rs::DateCreatedEmpty));
  if (found.empty())
    return true;
  AppendMessage(message, found);
  return false;
}

std::string TPhoto::GetFileNameHash() const {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(file_name_.data(), file_name_.size(), digest, &length, EVP_md5(), nullptr) != 1)
    throw EKovraError("MD5 digest failed");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

void TPhoto::CreateThumbnail(const TPicture& picture, int width, int height) {
  exif_data_.CreateThumbnail(picture, width, height);
  thumbnail_created_ = true;
}

void TPhoto::CreateThumbnailFromFile(int width, int height) {
  CreateThumbnail(DecodeJpegForThumbnail(ReadWholeFile(file_name_), width, height), width, height);
}

void TPhoto::TakeGeneratedThumbnail(TJpegImage image) {
  exif_data_.SetThumbnail(std::move(image));
  thumbnail_created_ = true;
}

bool TPhoto::CreateThumbnailIfMissing(int width, int height) {
  if (!exif_data_.GetThumbnail().Empty())
    return false;
  CreateThumbnailFromFile(width, height);
  return true;
}

void TPhoto::SaveThumbnail() {
  if (!thumbnail_created_ || file_name_.empty())
    return;
  exif_data_.SaveToJPEG(file_name_, true);
  thumbnail_created_ = false;
}

}  // namespace kovra
