#include "ui/main_thumbnail_job.h"

#include <QEventLoop>

#include <algorithm>
#include <exception>

#include "ui/kovra_toolkit.h"

namespace kovra::ui {

namespace {

// Each photo's key names two tasks in the pool: the making and the storing
// of its thumbnail.
TWorkerPool::TKey MakeTask(TWorkerPool::TKey key) {
  return key * 2;
}
TWorkerPool::TKey StoreTask(TWorkerPool::TKey key) {
  return key * 2 + 1;
}

// How long the program must have been without new thumbnails before a store
// starts, and how often it looks again while the only photos left are being
// edited.
constexpr int kIdleDelayMs = 300;
constexpr int kEditedRetryMs = 1000;

}  // namespace

TThumbnailJob::TThumbnailJob(IPhotoList& photos, const TKovraSettings& settings, unsigned workers,
                             QObject* parent)
    : QObject(parent), photos_(photos), settings_(settings) {
  qRegisterMetaType<kovra::TJpegImage>();
  tmrIdleStore_.setObjectName("tmrIdleStore");
  tmrIdleStore_.setSingleShot(true);
  connect(&tmrIdleStore_, &QTimer::timeout, this, [this] { StoreWhileIdle(); });
  connect(this, &TThumbnailJob::MakerDone, this, &TThumbnailJob::Made, Qt::QueuedConnection);
  connect(this, &TThumbnailJob::StorerDone, this, &TThumbnailJob::Stored, Qt::QueuedConnection);
  pool_ = std::make_unique<TWorkerPool>(workers, TWorkerPriority::Background);
  // A list handed over with photos already in it.
  for (int index = 0; index < photos_.Count(); ++index)
    PhotoAdded(index);
}

TThumbnailJob::~TThumbnailJob() {
  // No task may report to a job that is going.
  pool_.reset();
}

int TThumbnailJob::IndexOf(TKey key) const {
  // Keys grow with the list's order, which removals keep.
  const auto found = std::lower_bound(entries_.begin(), entries_.end(), key,
                                      [](const TEntry& entry, TKey k) { return entry.key < k; });
  if (found == entries_.end() || found->key != key)
    return -1;
  return static_cast<int>(found - entries_.begin());
}

void TThumbnailJob::PhotoAdded(int index) {
  TEntry entry;
  entry.key = next_key_++;
  IPhotoList::TThumbnailMaker maker =
      photos_.ThumbnailMaker(index, settings_.ThumbWidth(), settings_.ThumbHeight());
  entry.making = static_cast<bool>(maker);
  entry.unsaved = !entry.making && photos_.Facts(index).HasUnsavedThumbnail;
  // The list only ever appends, so the keys stay in ascending order.
  entries_.insert(entries_.begin() + std::clamp(index, 0, static_cast<int>(entries_.size())),
                  entry);
  if (!maker)
    return;
  ++making_;
  const TKey key = entry.key;
  auto task = [this, key, maker = std::move(maker)] {
    TJpegImage thumbnail;
    QString error;
    try {
      thumbnail = maker();
    } catch (const std::exception& failure) {
      error = ToQString(failure.what());
    }
    emit MakerDone(key, thumbnail, error);
  };
  pool_->Add(MakeTask(key), std::move(task));
}

void TThumbnailJob::PhotoRemoving(int index) {
  if (index < 0 || index >= static_cast<int>(entries_.size()))
    return;
  const TEntry entry = entries_[static_cast<std::size_t>(index)];
  entries_.erase(entries_.begin() + index);
  if (entry.making) {
    // Dropped while it waits; a running one's result finds no photo.
    pool_->Forget(MakeTask(entry.key));
    --making_;
  }
  const std::string file_name = entry.storing || entry.unsaved ? photos_.Facts(index).FileName : "";
  if (entry.storing) {
    --storing_;
    orphan_stores_.emplace(entry.key, file_name);
  } else if (entry.unsaved && settings_.SaveThumb()) {
    if (IPhotoList::TThumbnailStorer storer = photos_.ThumbnailStorer(index)) {
      orphan_stores_.emplace(entry.key, file_name);
      StartStoreTask(entry.key, std::move(storer));
    }
  }
  // Stored from the copy, or not at all: the photo writes nothing as it goes.
  if (entry.unsaved)
    photos_.ThumbnailSettled(index);
}

void TThumbnailJob::SetInView(int first, int last) {
  std::vector<TKey> keys;
  const int end = std::min(last + 1, static_cast<int>(entries_.size()));
  for (int index = std::max(0, first); index < end; ++index)
    if (entries_[static_cast<std::size_t>(index)].making)
      keys.push_back(MakeTask(entries_[static_cast<std::size_t>(index)].key));
  pool_->PutFirst(std::move(keys));
}

void TThumbnailJob::SetWindowBusy(bool busy) {
  window_busy_ = busy;
  if (!busy)
    ArmIdleStore(kIdleDelayMs);
}

void TThumbnailJob::Made(quint64 key, const TJpegImage& thumbnail, const QString& error) {
  const int index = IndexOf(key);
  if (index < 0)
    return;  // removed meanwhile
  TEntry& entry = entries_[static_cast<std::size_t>(index)];
  entry.making = false;
  --making_;
  if (!error.isEmpty()) {
    // The photo keeps its placeholder; there is nothing to store.
    if (finishing_)
      CountFinished(false);
    return;
  }
  photos_.TakeThumbnail(index, thumbnail);
  entry.unsaved = true;
  emit ThumbnailMade(index);
  if (finishing_) {
    if (!StartStore(index))
      CountFinished(false);
    return;
  }
  ArmIdleStore(kIdleDelayMs);
}

void TThumbnailJob::Stored(quint64 key, bool stored, const QString& error) {
  if (const auto orphan = orphan_stores_.find(key); orphan != orphan_stores_.end()) {
    const QString file_name = ToQString(orphan->second);
    orphan_stores_.erase(orphan);
    if (finishing_) {
      if (!error.isEmpty())
        failures_ << file_name + ": " + error;
      CountFinished(stored);
    }
    return;
  }
  const int index = IndexOf(key);
  if (index < 0)
    return;
  TEntry& entry = entries_[static_cast<std::size_t>(index)];
  entry.storing = false;
  --storing_;
  if (error.isEmpty()) {
    // Stored, or the file changed and is left as it is: either way the
    // photo's thumbnail no longer waits for its file.
    entry.unsaved = false;
    photos_.ThumbnailSettled(index);
  } else {
    entry.store_failed = true;
    if (finishing_)
      failures_ << ToQString(photos_.Facts(index).FileName) + ": " + error;
  }
  if (finishing_)
    CountFinished(stored);
  else
    ArmIdleStore(kIdleDelayMs);
}

bool TThumbnailJob::StartStore(int index) {
  TEntry& entry = entries_[static_cast<std::size_t>(index)];
  IPhotoList::TThumbnailStorer storer = photos_.ThumbnailStorer(index);
  if (!storer) {
    // Written by a save of the photo meanwhile, or not to be written.
    entry.unsaved = false;
    return false;
  }
  entry.storing = true;
  ++storing_;
  StartStoreTask(entry.key, std::move(storer));
  return true;
}

void TThumbnailJob::StartStoreTask(TKey key, IPhotoList::TThumbnailStorer storer) {
  {
    const std::lock_guard lock(running_mutex_);
    ++stores_running_;
  }
  // Ahead of the thumbnails still to be made: a save may be waiting for it.
  pool_->AddFirst(StoreTask(key), [this, key, storer = std::move(storer)] {
    bool stored = false;
    QString error;
    try {
      stored = storer() == TThumbnailStoreOutcome::Stored;
    } catch (const std::exception& failure) {
      error = ToQString(failure.what());
    }
    emit StorerDone(key, stored, error);
    {
      const std::lock_guard lock(running_mutex_);
      --stores_running_;
    }
    running_ended_.notify_all();
  });
}

void TThumbnailJob::ArmIdleStore(int delay_ms) {
  if (finishing_ || !settings_.SaveThumb())
    return;
  tmrIdleStore_.start(delay_ms);
}

void TThumbnailJob::StoreWhileIdle() {
  // Idle: no command runs, no thumbnail is still to be made, no other store
  // runs; one photo at a time, so that the disk stays free for the user.
  if (finishing_ || !settings_.SaveThumb() || window_busy_ || pauses_ > 0 || making_ > 0 ||
      storing_ > 0)
    return;
  bool edited_left = false;
  for (int index = 0; index < static_cast<int>(entries_.size()); ++index) {
    const TEntry& entry = entries_[static_cast<std::size_t>(index)];
    if (!entry.unsaved || entry.storing || entry.store_failed)
      continue;
    // The editor works on the ticked photos, and a modified photo's next
    // save writes the thumbnail with its fields.
    const TPhotoFacts facts = photos_.Facts(index);
    if (facts.IsChecked || facts.IsModified) {
      edited_left = true;
      continue;
    }
    if (StartStore(index))
      return;
  }
  if (edited_left)
    ArmIdleStore(kEditedRetryMs);
}

TThumbnailJob::TPause::TPause(TThumbnailJob& job) : job_(job) {
  ++job_.pauses_;
  std::unique_lock lock(job_.running_mutex_);
  job_.running_ended_.wait(lock, [this] { return job_.stores_running_ == 0; });
}

TThumbnailJob::TPause::~TPause() {
  --job_.pauses_;
  job_.ArmIdleStore(kIdleDelayMs);
}

int TThumbnailJob::Remaining() const {
  if (!settings_.SaveThumb())
    return 0;
  int remaining = static_cast<int>(orphan_stores_.size());
  // The list's word, not the entries': a thumbnail may have been given to
  // the list by other means than this job.
  for (int index = 0; index < static_cast<int>(entries_.size()); ++index)
    remaining +=
        entries_[static_cast<std::size_t>(index)].making || photos_.Facts(index).HasUnsavedThumbnail
            ? 1
            : 0;
  return remaining;
}

void TThumbnailJob::Finish() {
  if (!settings_.SaveThumb())
    return;
  tmrIdleStore_.stop();
  finishing_ = true;
  finish_total_ = Remaining();
  finish_done_ = 0;
  finish_saved_ = 0;
  failures_.clear();
  if (finish_total_ == 0) {
    finishing_ = false;
    return;
  }
  QEventLoop loop;
  connect(this, &TThumbnailJob::Finished, &loop, &QEventLoop::quit);
  for (int index = 0; index < static_cast<int>(entries_.size()); ++index) {
    TEntry& entry = entries_[static_cast<std::size_t>(index)];
    if (entry.making || entry.storing || !photos_.Facts(index).HasUnsavedThumbnail)
      continue;
    entry.unsaved = true;
    entry.store_failed = false;
    if (!StartStore(index))
      CountFinished(false);
  }
  // The ones still waiting to be made go on; each is stored once made.
  if (finish_done_ < finish_total_)
    loop.exec();
  finishing_ = false;
}

void TThumbnailJob::CountFinished(bool saved) {
  ++finish_done_;
  finish_saved_ += saved ? 1 : 0;
  emit Progress(finish_done_, finish_saved_, finish_total_);
  if (finish_done_ >= finish_total_)
    emit Finished();
}

}  // namespace kovra::ui
