// Adding photo files to the window's list one after another, telling after
// each file how far it got, so the window can show it and offer Cancel. A
// file that cannot be loaded is left out and named with its reason; the
// others are added. Only each file's metadata and Exif thumbnail are read:
// the thumbnails of photos without one are made afterwards, by
// TThumbnailJob.
#pragma once

#include <QObject>
#include <QStringList>

#include <string>
#include <vector>

#include "ui/photo_list.h"

namespace kovra::ui {

class TAddJob : public QObject {
  Q_OBJECT

 public:
  // Adds to photos, which must outlive the job.
  explicit TAddJob(IPhotoList& photos, QObject* parent = nullptr);

  // Loads each path as a new photo at the end of the list, in order, until
  // all are done or Cancel was called. Raises nothing: a file that cannot be
  // loaded is left out (see Failures).
  void Run(const std::vector<std::string>& paths);
  // Stops the run before its next file; the photos added so far stay.
  void Cancel() { cancelled_ = true; }

  // "path: reason" for each file left out, in order.
  const QStringList& Failures() const { return failures_; }
  // The path of the last photo added; empty when none was.
  const std::string& LastAdded() const { return last_added_; }

 signals:
  // The photo at index was appended.
  void PhotoAdded(int index);
  // After each file, added or left out: done of total files.
  void Progress(int done, int total);

 private:
  IPhotoList& photos_;
  bool cancelled_ = false;
  QStringList failures_;
  std::string last_added_;
};

}  // namespace kovra::ui
