#include "ui/main_thumbnail_job.h"

#include <exception>

#include "ui/kovra_toolkit.h"

namespace kovra::ui {

TThumbnailJob::TThumbnailJob(IPhotoList& photos, QObject* parent)
    : QObject(parent), photos_(photos) {
  for (int index = 0; index < photos_.Count(); ++index)
    if (photos_.Facts(index).HasUnsavedThumbnail)
      pending_.push_back(index);
}

void TThumbnailJob::Run() {
  const int total = Pending();
  int done = 0;
  int saved = 0;
  for (const int index : pending_) {
    try {
      photos_.SaveThumbnail(index);
      ++saved;
    } catch (const std::exception& failure) {
      failures_ << ToQString(photos_.Facts(index).FileName) + ": " + ToQString(failure.what());
    }
    emit Progress(++done, saved, total);
  }
}

}  // namespace kovra::ui
