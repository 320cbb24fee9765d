#include "ui/main_outbox_job.h"

#include <exception>
#include <optional>
#include <vector>

#include "base/kovra_process.h"
#include "settings/kovra_daily_counter.h"
#include "ui/kovra_toolkit.h"
#include "upload/kovra_outbox_report.h"

namespace kovra::ui {

TOutboxJob::TOutboxJob(std::filesystem::path folder, std::filesystem::path config,
                       TWebTestOptions web, QObject* parent)
    : QObject(parent),
      folder_(std::move(folder)),
      config_(std::move(config)),
      web_(std::move(web)),
      journal_(std::make_unique<TOutboxJournal>(folder_)) {}

TOutboxJob::~TOutboxJob() {
  Stop();
}

void TOutboxJob::Start() {
  if (sender_.joinable())
    return;
  queuer_ = std::thread([this] { QueueLoop(); });
  sender_ = std::thread([this] { SendLoop(); });
}

void TOutboxJob::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cancel_ = true;
  wake_.notify_all();
  if (queuer_.joinable())
    queuer_.join();
  if (sender_.joinable())
    sender_.join();
}

void TOutboxJob::Wake() {
  {
    const std::lock_guard lock(mutex_);
    kicked_ = true;
  }
  wake_sender_ = true;
  wake_.notify_all();
}

void TOutboxJob::Queue(TUploadJob job, int token) {
  {
    const std::lock_guard lock(mutex_);
    pending_.push_back({std::move(job), token});
  }
  wake_.notify_all();
}

void TOutboxJob::Rearm(std::int64_t batch) {
  const std::lock_guard lock(mutex_);
  const auto found = own_batches_.find(batch);
  if (found != own_batches_.end())
    found->second.reported = false;
}

bool TOutboxJob::Retry(std::int64_t item) {
  const std::optional<TOutboxItem> found = journal_->Item(item);
  if (found)
    Rearm(found->Batch);
  const bool done = journal_->Retry(item, OutboxNowMs());
  if (done)
    Wake();
  return done;
}

bool TOutboxJob::Cancel(std::int64_t item) {
  const bool done = journal_->Cancel(item);
  if (done)
    if (const auto cancelled = journal_->Item(item))
      RemoveUnneededSpoolFiles(*journal_, {cancelled->Spool});
  return done;
}

int TOutboxJob::RetryTarget(const std::string& target) {
  int count = 0;
  for (const TOutboxItem& item : journal_->Items())
    if (item.Target == target && item.State == TOutboxState::WaitingForUser) {
      Rearm(item.Batch);
      if (journal_->Retry(item.Id, OutboxNowMs()))
        ++count;
    }
  if (count > 0)
    Wake();
  return count;
}

int TOutboxJob::ClearFinished() {
  std::vector<std::string> spools;
  for (const TOutboxItem& item : journal_->Items())
    spools.push_back(item.Spool);
  const int cleared = journal_->ClearEnded();
  RemoveUnneededSpoolFiles(*journal_, spools);
  return cleared;
}

std::vector<TOutboxItem> TOutboxJob::Items() {
  return journal_->Items();
}

bool TOutboxJob::HasOpenItems() {
  return journal_->HasOpenItems();
}

void TOutboxJob::QueueLoop() {
  // A connection of its own: SQLite connections are not shared between
  // threads here.
  std::unique_ptr<TOutboxJournal> journal;
  for (;;) {
    TPendingJob pending;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
      if (stopping_)
        return;
      pending = std::move(pending_.front());
      pending_.pop_front();
    }
    const int token = pending.token;
    try {
      if (!journal)
        journal = std::make_unique<TOutboxJournal>(folder_);
      TOwnBatch own;
      own.author = pending.job.Author;
      own.proxy = pending.job.ZentaroProxy;
      // Each agency number is taken from the configuration file under its
      // lock and stored there before the item is recorded: a kovra-cli or a
      // second window queuing at the same time never gets it too.
      TUploadPreparation preparation(*journal,
                                     [config = config_] { return TakeDailyNumber(config); });
      auto queued =
          std::make_shared<const TQueuedUpload>(preparation.Queue(std::move(pending.job)));
      own.queued = queued;
      {
        const std::lock_guard lock(mutex_);
        own_batches_[queued->Batch] = own;
      }
      QMetaObject::invokeMethod(
          this, [this, token, queued] { emit Queued(token, queued); }, Qt::QueuedConnection);
      Wake();
      // A batch with nothing queued (every photo refused) has ended at once.
      if (queued->Items.empty())
        CheckBatchEnded(queued->Batch);
    } catch (const std::exception& e) {
      const QString reason = ToQString(e.what());
      QMetaObject::invokeMethod(
          this, [this, token, reason] { emit QueueFailed(token, reason); }, Qt::QueuedConnection);
    }
  }
}

void TOutboxJob::SendLoop() {
  TOutboxSenderOptions options;
  options.Folder = folder_;
  options.Config = config_;
  options.Web = web_;
  options.Cancel = &cancel_;
  options.Wake = &wake_sender_;
  options.Progress = [this](const TOutboxProgress& progress) {
    QMetaObject::invokeMethod(
        this, [this, progress] { emit Progress(progress); }, Qt::QueuedConnection);
  };
  options.ItemDone = [this](const TOutboxItem& item) {
    QMetaObject::invokeMethod(
        this, [this, item] { emit ItemDone(item); }, Qt::QueuedConnection);
    CheckBatchEnded(item.Batch);
  };
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (stopping_)
        return;
      kicked_ = false;
    }
    try {
      RunOutbox(options);
    } catch (const std::exception&) {
      // The journal could not be used (a full disk, a lock held too long):
      // the items stay as they are, and the next queuing or retry tries
      // again; the outbox panel shows what the journal holds.
    }
    // Items a target's refusal set waiting for the user end their batch
    // without an item of their own being done.
    std::vector<std::int64_t> batches;
    {
      const std::lock_guard lock(mutex_);
      for (const auto& [batch, own] : own_batches_)
        if (!own.reported)
          batches.push_back(batch);
    }
    for (const std::int64_t batch : batches)
      CheckBatchEnded(batch);
    QMetaObject::invokeMethod(
        this, [this] { emit Idle(); }, Qt::QueuedConnection);
    std::unique_lock lock(mutex_);
    // Another process may hold items this one waits to report: look again
    // now and then even without a kick.
    wake_.wait_for(lock, std::chrono::seconds(5), [this] { return stopping_ || kicked_; });
  }
}

void TOutboxJob::CheckBatchEnded(std::int64_t batch) {
  TOwnBatch own;
  {
    const std::lock_guard lock(mutex_);
    const auto found = own_batches_.find(batch);
    if (found == own_batches_.end() || found->second.reported)
      return;
    own = found->second;
  }
  try {
    TOutboxJournal journal(folder_);
    if (journal.HasOpenItems({batch}))
      return;
    {
      const std::lock_guard lock(mutex_);
      // Told once, by whichever thread saw the end first.
      auto& stored = own_batches_[batch];
      if (stored.reported)
        return;
      stored.reported = true;
    }
    auto result = std::make_shared<const TUploadResult>(
        FinishOutboxBatch(journal, *own.queued, own.author, own.proxy, web_));
    QMetaObject::invokeMethod(
        this, [this, result] { emit BatchEnded(result); }, Qt::QueuedConnection);
  } catch (const std::exception&) {
    // Looked at again with the batch's next item.
  }
}

}  // namespace kovra::ui
