// Saving the photos before an upload. The copies are built from the photos'
// files, so pending edits go into the files first; but one photo that cannot
// be written (its file deleted or made read-only behind the program's back)
// must not stop the upload of the others, ticked or not. The rule: save the
// photos it can, name the ones it cannot, and send only the ticked photos
// that are saved; a ticked photo that could not be saved is not sent, and the
// report says so (TUploadJob::NotSaved).
//
// The window and kovra-cli both prepare an upload this way:
//   1. failures = SaveBeforeUpload(...)   (the window with its progress)
//   2. when failures is not empty, show UnsavedPhotosMessage(failures)
//      (the window as a message box, kovra-cli on standard error) and go on;
//   3. the job's Photos take the ticked photos that are not among the
//      failures, its NotSaved the ticked ones that are (SplitUnsaved).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "model/kovra_photo.h"
#include "upload/kovra_upload_checks.h"
#include "upload/kovra_upload_run.h"

namespace kovra {

struct TSaveFailure {
  std::size_t Index = 0;  // the photo's position among those given
  std::string FileName;   // full path
  std::string Reason;     // the save's error message
};

// What SaveBeforeUpload needs of the photos, by position 0..count-1.
struct TPhotosToSave {
  std::size_t count = 0;
  std::function<bool(std::size_t)> is_modified;
  // Writes the photo's pending edits into its file; raises on failure and
  // leaves the photo modified.
  std::function<void(std::size_t)> save;
  std::function<std::string(std::size_t)> file_name;
  // Told after each photo written; may be empty.
  std::function<void(std::size_t)> saved;
};

// Saves every modified photo, ticked or not, in order; a photo that cannot
// be saved is recorded with the reason and the next one is saved all the
// same. Returns the photos that could not be saved. Only running out of
// memory raises.
std::vector<TSaveFailure> SaveBeforeUpload(const TPhotosToSave& photos);

// The same over loaded photos (each written as the Save command writes it).
std::vector<TSaveFailure> SaveBeforeUpload(const std::vector<TPhoto*>& photos);

// The message naming the photos that could not be saved: a title, and a text
// with one line "PATH: REASON" per photo.
TUploadMessage UnsavedPhotosMessage(const std::vector<TSaveFailure>& failures);

// The ticked positions (in order) split into those to send and those not
// sent because they could not be saved (with the reason).
struct TTickedSplit {
  std::vector<std::size_t> send;
  std::vector<TUnsentPhoto> not_saved;
};
TTickedSplit SplitUnsaved(const std::vector<std::size_t>& ticked,
                          const std::vector<TSaveFailure>& failures);

}  // namespace kovra
