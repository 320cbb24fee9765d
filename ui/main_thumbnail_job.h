// The thumbnails of photos that have none: made on every core while the
// window goes on (the photos in view first, then the others in grid order),
// and stored into their files (the setting SaveThumb) one at a time while the
// program idles, so that closing waits only for those left.
//
// The work runs on a pool of worker threads; each task owns copies of what it
// needs (IPhotoList::ThumbnailMaker, ThumbnailStorer) and reports to the
// window's thread by a queued signal, where the result meets the list as it
// is then: a photo removed meanwhile is simply not found.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "metadata/kovra_exif_thumbnail.h"
#include "model/kovra_worker_pool.h"
#include "settings/kovra_settings_items.h"
#include "ui/photo_list.h"

namespace kovra::ui {

class TThumbnailJob : public QObject {
  Q_OBJECT

 public:
  // Works for photos and reads settings (the bounds, SaveThumb); both must
  // outlive the job. workers: the pool's threads, which run below the
  // window's thread.
  TThumbnailJob(IPhotoList& photos, const TKovraSettings& settings, unsigned workers = CoreCount(),
                QObject* parent = nullptr);
  // Drops the work still waiting and waits for the running tasks to end.
  ~TThumbnailJob() override;

  // The photo at index was appended: a photo without a thumbnail has one
  // made.
  void PhotoAdded(int index);
  // The photo at index is about to be removed: the making of its thumbnail
  // is dropped (or its result passed over), and a thumbnail made but not
  // stored yet is stored from a copy when SaveThumb asks, so that the photo
  // going writes nothing itself.
  void PhotoRemoving(int index);
  // The photos at the list positions first..last are in view: theirs go
  // first, in that order.
  void SetInView(int first, int last);
  // While the window runs a long command (adding, saving, uploading), no
  // store starts.
  void SetWindowBusy(bool busy);

  // While it lives no store starts, and none runs: it waits for the running
  // ones when made. A save of a photo must never meet a store of it.
  class TPause {
   public:
    explicit TPause(TThumbnailJob& job);
    ~TPause();
    TPause(const TPause&) = delete;
    TPause& operator=(const TPause&) = delete;

   private:
    TThumbnailJob& job_;
  };

  // Thumbnails still to be made or stored when SaveThumb asks for them
  // (what Finish would wait for); 0 with SaveThumb off.
  int Remaining() const;
  // Closing: makes the thumbnails still missing and stores every one that is
  // not stored yet (of ticked and modified photos too) on every worker, and
  // returns when all are done; the event loop runs meanwhile, so the window
  // paints its progress. Does nothing with SaveThumb off.
  void Finish();
  // "path: reason" for each thumbnail Finish could not store.
  const QStringList& Failures() const { return failures_; }

 signals:
  // The photo at index shows the thumbnail made for it from now on.
  void ThumbnailMade(int index);
  // While finishing, after each photo: done of total, saved of them stored.
  void Progress(int done, int saved, int total);

  // From a worker to the window's thread (queued): what a task gave. error
  // is empty on success.
  void MakerDone(quint64 key, kovra::TJpegImage thumbnail, QString error);
  void StorerDone(quint64 key, bool stored, QString error);
  // Finish has nothing left to wait for.
  void Finished();

 private:
  using TKey = TWorkerPool::TKey;
  // One per photo of the list, at the photo's position.
  struct TEntry {
    TKey key = 0;
    bool making = false;   // its thumbnail waits to be made or is being made
    bool unsaved = false;  // made, not stored yet
    bool storing = false;
    bool store_failed = false;  // tried while idle: left to Finish
  };

  int IndexOf(TKey key) const;
  void Made(quint64 key, const TJpegImage& thumbnail, const QString& error);
  void Stored(quint64 key, bool stored, const QString& error);
  // Hands the photo's storer to the pool; false when it has nothing to store.
  bool StartStore(int index);
  void StartStoreTask(TKey key, IPhotoList::TThumbnailStorer storer);
  // Looks for a photo to store while the program idles.
  void StoreWhileIdle();
  void ArmIdleStore(int delay_ms);
  void CountFinished(bool saved);

  IPhotoList& photos_;
  const TKovraSettings& settings_;
  std::vector<TEntry> entries_;
  TKey next_key_ = 1;
  int making_ = 0;
  int storing_ = 0;
  bool window_busy_ = false;
  int pauses_ = 0;
  // Stores of photos removed meanwhile, which Finish still waits for, with
  // their files' names.
  std::unordered_map<TKey, std::string> orphan_stores_;
  bool finishing_ = false;
  int finish_total_ = 0;
  int finish_done_ = 0;
  int finish_saved_ = 0;
  QStringList failures_;
  QTimer tmrIdleStore_{this};

  // Store tasks running on a worker, for TPause to wait on.
  std::mutex running_mutex_;
  std::condition_variable running_ended_;
  int stores_running_ = 0;

  // Last: its workers end before anything they report to goes.
  std::unique_ptr<TWorkerPool> pool_;
};

}  // namespace kovra::ui

Q_DECLARE_METATYPE(kovra::TJpegImage)
