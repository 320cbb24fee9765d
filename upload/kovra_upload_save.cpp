/*
 * Writes pending edits file by file, turning a failed write into a record instead of an exception.
 * The message text is built from these records. SplitUnsaved matches their positions against the
 * ticked ones, so both must count over the same photo list.
 */
#include "upload/kovra_upload_save.h"

#include <algorithm>
#include <exception>

#include "settings/kovra_strings.h"

namespace kovra {

std::vector<TSaveFailure> SaveBeforeUpload(const TPhotosToSave& photos) {
  std::vector<TSaveFailure> failures;
  for (std::size_t i = 0; i < photos.count; ++i) {
    if (!photos.is_modified(i))
      continue;
    try {
      photos.save(i);
    } catch (const std::bad_alloc&) {
      // bad_alloc derives from std::exception, so this handler must stand first or the next one
      // would record it as a failed save.
      throw;
    } catch (const std::exception& e) {
      failures.push_back({i, photos.file_name(i), e.what()});
      continue;
    }
    // Outside the try, so an exception from the callback is not recorded as a failed save.
    if (photos.saved)
      photos.saved(i);
  }
  return failures;
}

std::vector<TSaveFailure> SaveBeforeUpload(const std::vector<TPhoto*>& photos) {
  TPhotosToSave view;
  view.count = photos.size();
  // Capturing by reference suffices, as view does not outlive this call.
  view.is_modified = [&](std::size_t i) { return photos[i]->IsModified(); };
  view.save = [&](std::size_t i) { photos[i]->WritePropertiesToFileData(); };
  view.file_name = [&](std::size_t i) { return photos[i]->FileName(); };
  return SaveBeforeUpload(view);
}

TUploadMessage UnsavedPhotosMessage(const std::vector<TSaveFailure>& failures) {
  TUploadMessage message{Tr(rs::UnsavedPhotosTitle), Tr(rs::UnsavedPhotos)};
  for (const TSaveFailure& failure : failures)
    message.text += "\n" + failure.FileName + ": " + failure.Reason;
  return message;
}

TTickedSplit SplitUnsaved(const std::vector<std::size_t>& ticked,
                          const std::vector<TSaveFailure>& failures) {
  TTickedSplit split;
  for (const std::size_t index : ticked) {
    // Ticked 0, 2, 5 with failures at 2 and 3: send gets 0 and 5, not_saved gets photo 2, and
    // unticked 3 appears in neither.
    const auto failed = std::find_if(failures.begin(), failures.end(),
                                     [index](const TSaveFailure& f) { return f.Index == index; });
    if (failed == failures.end())
      split.send.push_back(index);
    else
      split.not_saved.push_back({failed->FileName, failed->Reason});
  }
  return split;
}

}  // namespace kovra
