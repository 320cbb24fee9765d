#include "ui/main_add_job.h"

#include <QDir>

#include <exception>

#include "ui/kovra_toolkit.h"

namespace kovra::ui {

TAddJob::TAddJob(IPhotoList& photos, int thumb_width, int thumb_height, QObject* parent)
    : QObject(parent), photos_(photos), thumb_width_(thumb_width), thumb_height_(thumb_height) {}

void TAddJob::Run(const std::vector<std::string>& paths) {
  cancelled_ = false;
  const int total = static_cast<int>(paths.size());
  int done = 0;
  for (const std::string& path : paths) {
    if (cancelled_)
      break;
    try {
      const int index = photos_.AddFile(path, thumb_width_, thumb_height_);
      last_added_ = path;
      emit PhotoAdded(index);
    } catch (const std::exception& failure) {
      // Whatever keeps one file from loading (a damaged file, one too large
      // to decode) leaves the others to be added.
      failures_ << QDir::toNativeSeparators(ToQString(path)) + ": " + ToQString(failure.what());
    }
    emit Progress(++done, total);
  }
}

}  // namespace kovra::ui
