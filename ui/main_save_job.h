// Saving every modified photo of the window's list, ticked or not, in list
// order, with the wait cursor, telling after each photo how many are written
// so the window can show the running count.
#pragma once

#include <QObject>

#include "ui/photo_list.h"

namespace kovra::ui {

class TSaveJob : public QObject {
  Q_OBJECT

 public:
  // Saves photos, which must outlive the job.
  explicit TSaveJob(IPhotoList& photos, QObject* parent = nullptr);

  // Writes the photos. Raises EKovraError at the first photo that cannot be
  // written; the photos before it stay written, the others modified.
  void Run();

 signals:
  // Before the first photo: how many are modified.
  void Started(int modified);
  // The photo at index was written, the saved-th of this run.
  void PhotoSaved(int index, int saved, int modified);

 private:
  IPhotoList& photos_;
};

}  // namespace kovra::ui
