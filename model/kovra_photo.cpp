/*
 * Keeps the editable data of one photo in memory and records which parts of it changed. A data
 * setter returns early when the value is equal; a real change raises is_modified_ and a bit in
 * edited_ for the changed part. The check mark goes through callbacks instead and touches neither.
 * Making or taking a thumbnail changes the Exif block in memory and sets thumbnail_created_, which
 * lets the destructor write it to the file if nothing has done so before.
 */
#include "model/kovra_photo.h"

#include <filesystem>

#include "base/kovra_ascii.h"
#include "base/kovra_errors.h"
#include "base/kovra_file.h"
#include "base/kovra_md5.h"
#include "base/kovra_textcase.h"
#include "metadata/kovra_image.h"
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
  // With an error code the status call reports failure without throwing, and a path that does not
  // exist leaves a photo with nothing loaded into it.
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

TPhoto::~TPhoto() {
  // A thumbnail is written here only if one was made, the settings ask for it and there is a file
  // to write to. ForgetThumbnailCreated lets a caller that handled a failed save prevent a second
  // try.
  if (!thumbnail_created_ || !settings_.SaveThumb() || file_name_.empty())
    return;
  try {
    SaveThumbnail();
  } catch (...) {
    // Nothing can be reported from here; the file replacement is all or
    // nothing, so the file keeps its old contents.
  }
}

std::span<std::string TPhoto::*const> TPhoto::TextFields() {
  // The position in this table is the field's bit number in edited_, so reordering or inserting
  // entries changes what each bit means. City in the national language is at index 7, so its bit
  // is 1 << 7 = 128.
  static constexpr std::string TPhoto::*kFields[] = {
      &TPhoto::headline_eng_,     &TPhoto::headline_nat_,  &TPhoto::caption_eng_,
      &TPhoto::caption_nat_,      &TPhoto::state_eng_,     &TPhoto::state_nat_,
      &TPhoto::city_eng_,         &TPhoto::city_nat_,      &TPhoto::instructions_eng_,
      &TPhoto::instructions_nat_, &TPhoto::copyright_eng_, &TPhoto::copyright_nat_,
      &TPhoto::country_,          &TPhoto::category_,
  };
  return kFields;
}

void TPhoto::SetText(std::string& field, std::string_view value) {
  if (field == value)
    return;
  field.assign(value);
  is_modified_ = true;
  const auto fields = TextFields();
  // The field is recognised by its address, not its text, since two fields may hold equal strings.
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (&(this->*fields[i]) == &field)
      edited_ |= 1u << i;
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
  edited_ |= kEditedDate;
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

// The text is parsed first and compared byte for byte with the list, so retyping only the blanks
// around delimiters changes nothing, while a change of letter case counts. Only the edited list is
// cleared; the other keeps its items and may gain some. A national word typed among the English
// keywords thus ends up in the national list, unless it is already there.
void TPhoto::SetKeywords(std::string_view text, TKeywordList& list) {
  const TKeywordList parsed = StrToKeywords(text, KeywordDelimiters());
  if (CompareKeywords(parsed, list))
    return;
  list.Clear();
  FillKeywords(parsed, keywords_eng_, keywords_nat_);
  is_modified_ = true;
  // Either list can change: a keyword moves to the list of its language.
  edited_ |= kEditedKeywords;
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
  // A handler that clears allow vetoes the change: the old state stays and OnCheckChanged is not
  // called.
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
  edited_ |= kEditedZAdvisory;
}

// Passes only when the category's code is found in the category list. The message is appended on a
// new line, so several checks can collect their findings in one string.
bool TPhoto::CheckRestrictions(std::string& message) const {
  if (FindCategorieByCode(category_) >= 0)
    return true;
  AppendMessage(message, Tr(rs::CategoryNotSet));
  return false;
}

bool TPhoto::CheckRequiredData(std::string& message) const {
  // Problems are gathered apart from message, because the caller's text may already be non-empty
  // and could not tell whether this check found anything.
  std::string found;
  if (TrimBlanks(headline_eng_).empty())
    AppendMessage(found, Tr(rs::HeadlineEmpty));
  if (keywords_eng_.Empty())
    AppendMessage(found, Tr(rs::KeywordsEmpty));
  // A date value below 1 counts as not set.
  if (date_created_ < 1)
    AppendMessage(found, Tr(rs::DateCreatedEmpty));
  if (found.empty())
    return true;
  AppendMessage(message, found);
  return false;
}

std::string TPhoto::GetFileNameHash() const {
  const std::optional<TMD5> digest = MD5(file_name_);
  if (!digest)
    throw EKovraError("MD5 digest failed");
  return MD5Hex(*digest);
}

void TPhoto::CreateThumbnail(const TPicture& picture, int width, int height) {
  metadata_.Exif.CreateThumbnail(picture, width, height);
  // Set after the Exif call, so a thumbnail that fails with an exception is not marked for saving.
  thumbnail_created_ = true;
  thumbnail_width_ = width;
  thumbnail_height_ = height;
}

void TPhoto::CreateThumbnailFromFile(int width, int height) {
  CreateThumbnail(DecodeJpegFileForThumbnail(file_name_, width, height), width, height);
}

void TPhoto::TakeGeneratedThumbnail(TJpegImage image) {
  metadata_.Exif.SetThumbnail(std::move(image));
  thumbnail_created_ = true;
  // The window makes them within the settings' size: a new picture from
  // another program gets its thumbnail made again within the same.
  thumbnail_width_ = settings_.ThumbWidth();
  thumbnail_height_ = settings_.ThumbHeight();
}

bool TPhoto::CreateThumbnailIfMissing(int width, int height) {
  // An existing thumbnail is kept whatever its size, and the file is not decoded; true means that
  // a new one was made.
  if (!metadata_.Exif.GetThumbnail().Empty())
    return false;
  CreateThumbnailFromFile(width, height);
  return true;
}

}  // namespace kovra
