// What an upload checks before it sends anything, and the rules that choose
// whether the target dialog is shown. The window turns each stop into its
// dialog, kovra-cli into a printed message and an exit status.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/kovra_dates.h"
#include "model/kovra_photo.h"
#include "settings/kovra_settings_items.h"

namespace kovra {

// What the checks look at of one ticked photo.
struct TCheckedPhoto {
  // The photo's own missing-data lines (TPhoto::CheckRequiredData).
  std::string MissingData;
  bool IsMainPhoto = false;
  bool IsUploaded = false;  // sent earlier in this session
};
TCheckedPhoto CheckedPhotoOf(const TPhoto& photo);

// Appends to msg the missing author data ("Author name is empty.", "Author
// last name is empty.", "Photocode is empty.") and then every line that any
// photo is missing, each once, headline, keywords and date in that order,
// one a line. Returns true when nothing is missing.
bool CheckRequiredData(const TKovraAuthorSettings& author, const std::vector<TCheckedPhoto>& photos,
                       std::string& msg);

// A message or a question of the checks, in the interface language.
struct TUploadMessage {
  std::string title;
  std::string text;
  // Every line of a long list that the text shows only the start of; empty
  // when the text holds it all.
  std::string details{};
};

// A check that did not pass, in the order the checks are made.
enum class TUploadStop {
  RequiredData,     // an error message; the upload stops
  NoMainPhoto,      // a question: only "No" lets the upload go on
  AlreadyUploaded,  // an error message; the upload stops
  CodesLeft,        // a question: only "Continue" lets the upload go on
  OverLimit,        // a question: only "Continue" lets the upload go on
};

struct TUploadCheck {
  TUploadStop stop;
  TUploadMessage message;
};

// Every check that does not pass, in order: required data (the text "You
// must fill all required fields:" and the missing lines), a main photo among
// the ticked ones (the question), no ticked photo sent before in this
// session. The caller stops at the first message and asks the question.
// Never throws (apart from running out of memory).
std::vector<TUploadCheck> FailedUploadChecks(const TKovraAuthorSettings& author,
                                             const std::vector<TCheckedPhoto>& photos);

// The question before a save (before_upload false) or an upload when texts
// still hold codes; lines are CodesLeftMessage's. A long list shows its first
// lines and gives them all as the details.
TUploadMessage CodesLeftQuestion(std::string_view lines, bool before_upload);
// The question before an upload when values are longer than the IPTC dataset
// an agency files them in; lines are OverLimitMessage's.
TUploadMessage OverLimitQuestion(std::string_view lines);

// The checks of the ticked photos' texts, made after FailedUploadChecks and
// before anything is sent: codes left as typed (codes_left: the lines of
// CodesLeftMessage) and values an agency would cut (over_limit: the lines of
// OverLimitMessage, the by-line's among them). Each is a question that the
// user may answer "Continue"; none for empty lines. Never throws (apart from
// running out of memory).
std::vector<TUploadCheck> TextUploadChecks(std::string_view codes_left,
                                           std::string_view over_limit);

// The target dialog is shown when confirmation is asked for and the targets
// are not exactly one active target with the service off.
bool NeedsTargetDialog(bool confirm_uploading, const std::vector<TKovraSiteSettings>& targets,
                       bool zentaro_in_use);
// Some target is active or the service is used.
bool HasUploadDestination(const std::vector<TKovraSiteSettings>& targets, bool use_service);

// "Created by Kovra 1.5 program at DD.MM.YYYY hh:nn" for the moment given.
std::string CollectionNameAt(TDateTime now);

}  // namespace kovra
