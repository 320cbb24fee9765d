// Writing the thumbnails generated when photos were added into their files
// (the setting SaveThumb), one photo after another, telling after each how
// far it got. A photo whose file cannot be rewritten is named with its
// reason; the others are written.
#pragma once

#include <QObject>
#include <QStringList>

#include <vector>

#include "ui/photo_list.h"

namespace kovra::ui {

class TThumbnailJob : public QObject {
  Q_OBJECT

 public:
  // Works on photos, which must outlive the job. The photos to write are
  // those whose generated thumbnail their file does not have yet.
  explicit TThumbnailJob(IPhotoList& photos, QObject* parent = nullptr);

  // How many thumbnails Run writes.
  int Pending() const { return static_cast<int>(pending_.size()); }
  // Writes them. Raises nothing: a file that cannot be rewritten keeps its
  // photo's thumbnail unsaved (see Failures).
  void Run();
  // "path: reason" for each photo whose file could not be rewritten.
  const QStringList& Failures() const { return failures_; }

 signals:
  // After each photo: done of total tried, saved of them written.
  void Progress(int done, int saved, int total);

 private:
  IPhotoList& photos_;
  std::vector<int> pending_;
  QStringList failures_;
};

}  // namespace kovra::ui
