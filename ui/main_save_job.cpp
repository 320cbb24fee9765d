/*
 * Counts the modified photos first, so each report during the save can carry the total.
 */
#include "ui/main_save_job.h"

#include "ui/kovra_toolkit.h"

namespace kovra::ui {

TSaveJob::TSaveJob(IPhotoList& photos, QObject* parent) : QObject(parent), photos_(photos) {}

void TSaveJob::Run() {
  int modified = 0;
  for (int index = 0; index < photos_.Count(); ++index)
    modified += photos_.Facts(index).IsModified ? 1 : 0;
  emit Started(modified);
  const TWaitCursor wait;
  int saved = 0;
  // Incremented before emitting, so the first photo reports 1.
  photos_.SaveModified([&](int index) { emit PhotoSaved(index, ++saved, modified); });
}

}  // namespace kovra::ui
