// What an upload checks before it sends anything, and the rules that choose
// whether the target dialog is shown. The window turns each stop into its
// dialog, kovra-cli into a printed message and an exit status.
#pragma once

#include <string>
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
};

// A check that did not pass, in the order the checks are made.
enum class TUploadStop {
  RequiredData,     // an error message; the upload stops
  NoMainPhoto,      // a question: only "No" lets the upload go on
  AlreadyUploaded,  // an error message; the upload stops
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

// The target dialog is shown when confirmation is asked for and the targets
// are not exactly one active target with the service off.
bool NeedsTargetDialog(bool confirm_uploading, const std::vector<TKovraSiteSettings>& targets,
                       bool zentaro_in_use);
// Some target is active or the service is used.
bool HasUploadDestination(const std::vector<TKovraSiteSettings>& targets, bool use_service);

// "Created by Kovra 1.5 program at DD.MM.YYYY hh:nn" for the moment given.
std::string CollectionNameAt(TDateTime now);

}  // namespace kovra
