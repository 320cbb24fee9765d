/*
 * Decides from plain values, without sending or showing anything, what stands in the way of an
 * upload and whether there is a target to choose. Photos are first reduced to TCheckedPhoto, so
 * the checks themselves need no TPhoto. Each failed check becomes a stop paired with its finished,
 * translated message; the lists keep the order in which the checks are made, and an empty list
 * means that nothing stands in the way.
 */
#include "upload/kovra_upload_checks.h"

#include <algorithm>
#include <cstdio>

#include "base/kovra_ascii.h"
#include "kovra_build_config.h"
#include "settings/kovra_strings.h"

namespace kovra {

namespace {

// A question about more lines than this shows them in its details.
constexpr std::size_t kLinesShown = 10;

// Puts at most kLinesShown lines into the text. With 12 lines the text gets the first ten and an
// ellipsis line, and details gets all 12; with exactly ten the text holds everything and details
// stays empty, which tells the caller that there is no more to show.
TUploadMessage ListQuestion(const TResString& title, const TResString& format,
                            std::string_view lines) {
  const std::vector<std::string> all = SplitLines(lines);
  std::string shown;
  for (std::size_t i = 0; i < all.size() && i < kLinesShown; ++i)
    shown += (i == 0 ? "" : "\n") + all[i];
  TUploadMessage message;
  if (all.size() > kLinesShown) {
    shown += "\n\u2026";
    message.details = std::string(lines);
  }
  message.title = Tr(title);
  message.text = Tr(format, {shown});
  return message;
}

}  // namespace

TCheckedPhoto CheckedPhotoOf(const TPhoto& photo) {
  TCheckedPhoto checked;
  photo.CheckRequiredData(checked.MissingData);
  checked.IsMainPhoto = photo.IsZAdvisory();
  checked.IsUploaded = photo.IsUploaded();
  return checked;
}

bool CheckRequiredData(const TKovraAuthorSettings& author, const std::vector<TCheckedPhoto>& photos,
                       std::string& msg) {
  std::vector<std::string> missing;
  if (author.AuthorNameEng.empty())
    missing.push_back(Tr(rs::AuthorNameEmpty));
  if (author.AuthorFamilyEng.empty())
    missing.push_back(Tr(rs::AuthorLastNameEmpty));
  if (author.Photocode.empty())
    missing.push_back(Tr(rs::PhotocodeEmpty));
  // The photos' lines in the photo's own order, each once however many
  // photos lack it; a line the order does not know comes after them.
  const std::vector<std::string> order = {Tr(rs::HeadlineEmpty), Tr(rs::KeywordsEmpty),
                                          Tr(rs::DateCreatedEmpty)};
  std::vector<std::string> photo_lines;
  for (const TCheckedPhoto& photo : photos)
    for (std::string& line : SplitLines(photo.MissingData))
      if (std::find(photo_lines.begin(), photo_lines.end(), line) == photo_lines.end())
        photo_lines.push_back(std::move(line));
  // A line's rank is its position in order. A line not found there gets the end position, so it
  // sorts last, and the stable sort keeps such lines in the order they were met. The match is on
  // translated text: MissingData must be in the language Tr gives now, or its lines count as
  // unknown.
  std::stable_sort(
      photo_lines.begin(), photo_lines.end(), [&order](const std::string& a, const std::string& b) {
        return std::find(order.begin(), order.end(), a) < std::find(order.begin(), order.end(), b);
      });
  missing.insert(missing.end(), photo_lines.begin(), photo_lines.end());
  // The separator goes in only when msg already holds something, so a heading passed in by the
  // caller ends up on its own line above the missing ones. The result depends on missing alone,
  // not on what msg held before.
  for (const std::string& line : missing) {
    if (!msg.empty())
      msg += '\n';
    msg += line;
  }
  return missing.empty();
}

std::vector<TUploadCheck> FailedUploadChecks(const TKovraAuthorSettings& author,
                                             const std::vector<TCheckedPhoto>& photos) {
  std::vector<TUploadCheck> failed;
  std::string text = Tr(rs::RequiredFields);
  if (!CheckRequiredData(author, photos, text))
    failed.push_back({TUploadStop::RequiredData, {Tr(rs::RequiredFieldsTitle), text}});
  // With no photos at all none_of is true, so an empty selection also raises the main photo
  // question, while the check for photos already sent finds nothing.
  if (std::none_of(photos.begin(), photos.end(),
                   [](const TCheckedPhoto& photo) { return photo.IsMainPhoto; }))
    failed.push_back(
        {TUploadStop::NoMainPhoto, {Tr(rs::NoMainPhotoTitle), Tr(rs::NoMainPhotoQuestion)}});
  if (std::any_of(photos.begin(), photos.end(),
                  [](const TCheckedPhoto& photo) { return photo.IsUploaded; }))
    failed.push_back(
        {TUploadStop::AlreadyUploaded, {Tr(rs::AlreadyUploadedTitle), Tr(rs::AlreadyUploaded)}});
  return failed;
}

TUploadMessage CodesLeftQuestion(std::string_view lines, bool before_upload) {
  return ListQuestion(rs::CodesLeftTitle,
                      before_upload ? rs::CodesLeftBeforeUpload : rs::CodesLeftBeforeSave, lines);
}

TUploadMessage OverLimitQuestion(std::string_view lines) {
  return ListQuestion(rs::OverLimitTitle, rs::OverLimitBeforeUpload, lines);
}

std::vector<TUploadCheck> TextUploadChecks(std::string_view codes_left,
                                           std::string_view over_limit) {
  std::vector<TUploadCheck> failed;
  if (!codes_left.empty())
    failed.push_back({TUploadStop::CodesLeft, CodesLeftQuestion(codes_left, true)});
  if (!over_limit.empty())
    failed.push_back({TUploadStop::OverLimit, OverLimitQuestion(over_limit)});
  return failed;
}

bool NeedsTargetDialog(bool confirm_uploading, const std::vector<TKovraSiteSettings>& targets,
                       bool zentaro_in_use) {
  // Only a single target that is active leaves nothing to choose. No targets, two targets or one
  // inactive target all bring up the dialog when confirmation is on, and so does the service being
  // in use.
  const bool one_active_target = targets.size() == 1 && targets.front().UploadActive;
  return confirm_uploading && (!one_active_target || zentaro_in_use);
}

bool HasUploadDestination(const std::vector<TKovraSiteSettings>& targets, bool use_service) {
  return use_service || std::any_of(targets.begin(), targets.end(),
                                    [](const TKovraSiteSettings& t) { return t.UploadActive; });
}

std::string CollectionNameAt(TDateTime now) {
  const TDateParts t = DecodeDateTime(now);
  char moment[32];
  // Day, month, hour and minute are padded to two digits, so 9:07 becomes 09:07. With a four-digit
  // year this takes 16 characters and the terminator, and snprintf cuts anything longer at the
  // buffer's size.
  std::snprintf(moment, sizeof moment, "%02d.%02d.%04d %02d:%02d", t.day, t.month, t.year, t.hour,
                t.minute);
  const std::string program = std::string("Kovra ") + build::kVersion;
  return Tr(rs::CollectionTitle, {program, moment});
}

}  // namespace kovra
