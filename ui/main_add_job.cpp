#include "ui/main_add_job.h"

#include <QDir>

#include <exception>

#include "ui/kovra_toolkit.h"

namespace kovra::ui {

TAddJob::TAddJob(IPhotoList& photos, QObject* parent) : QObject(parent), photos_(photos) {}

void TAddJob::Run(const std::vector<std::string>& paths) {
  cancelled_ = false;
  const int total = static_cast<int>(paths.size());
  int done = 0;
  for (const std::string& path : paths) {
    if (cancelled_)
      break;
    try {
      const int index = photos_.AddFile(path);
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
