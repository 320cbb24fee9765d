// The window's outbox: queuing an Upload command and sending what the outbox
// holds, both on threads of their own, while the window goes on. What
// happens reaches the window as signals through its event queue, so only the
// window's thread touches the photos and the widgets, and nothing on the
// window's thread ever waits for a transfer.
//
// The job works every item of the journal, also those another process
// queued or a closed window left: an outbox carries on at the next start.
#pragma once

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "upload/kovra_outbox_journal.h"
#include "upload/kovra_outbox_queue.h"
#include "upload/kovra_outbox_sender.h"
#include "upload/kovra_upload_run.h"

namespace kovra::ui {

class TOutboxJob : public QObject {
  Q_OBJECT

 public:
  // The journal in folder, the targets and passwords in the configuration
  // file config. Raises EOutboxError when the journal cannot be opened.
  TOutboxJob(std::filesystem::path folder, std::filesystem::path config, TWebTestOptions web = {},
             QObject* parent = nullptr);
  // Stops the sender (the item under way waits again as it was).
  ~TOutboxJob() override;

  // Starts sending what the journal holds.
  void Start();

  // Queues the job on the job's thread: the copies are built and spooled, the
  // agency numbers stored, the items recorded (Queued), then sent. token
  // comes back with Queued or QueueFailed.
  void Queue(TUploadJob job, int token);

  // The user's commands on an item; false when the item is not in a state
  // that allows it.
  bool Retry(std::int64_t item);
  bool Cancel(std::int64_t item);
  // Lets the items of a target that waited for the user go again (after the
  // user trusted its server); returns how many.
  int RetryTarget(const std::string& target);
  // Removes the ended items; returns how many.
  int ClearFinished();

  // The journal's items as they stand now.
  std::vector<TOutboxItem> Items();
  // Items wait or are being sent (by this process or another).
  bool HasOpenItems();

  // Ends the sending: the transfer under way is cut within about a second
  // and its item waits as it was, for the next start. Waits for the threads.
  void Stop();

 signals:
  // A batch was recorded: what was queued of the job of token.
  void Queued(int token, std::shared_ptr<const TQueuedUpload> queued);
  // The job of token could not be queued (the journal or the spool failed);
  // the batch may hold the photos queued before the failure.
  void QueueFailed(int token, QString reason);
  // An item under way.
  void Progress(const kovra::TOutboxProgress& progress);
  // An item ended or waits again (for a retry or for the user).
  void ItemDone(const kovra::TOutboxItem& item);
  // Every item of a batch this job queued has ended or waits for the user:
  // its result, with the service's collection made.
  void BatchEnded(std::shared_ptr<const TUploadResult> result);
  // The sender has nothing left to do for now.
  void Idle();

 private:
  struct TPendingJob {
    TUploadJob job;
    int token = 0;
  };

  void QueueLoop();
  void SendLoop();
  void Wake();
  // On a sending thread: whether the batch of the item has ended, and if so
  // its result, once.
  void CheckBatchEnded(std::int64_t batch);

  std::filesystem::path folder_;
  std::filesystem::path config_;
  TWebTestOptions web_;
  // The window's own connection to the journal, for its quick reads and the
  // user's commands.
  std::unique_ptr<TOutboxJournal> journal_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<TPendingJob> pending_;
  bool stopping_ = false;
  bool kicked_ = false;
  // The batches this job queued, with what was queued and the author they
  // were queued for; a batch is reported each time its items have all ended
  // (again after the user retried some of them).
  struct TOwnBatch {
    std::shared_ptr<const TQueuedUpload> queued;
    TKovraAuthorSettings author;
    std::string proxy;
    bool reported = false;
  };
  // A retried item's batch is to be reported again once it has ended.
  void Rearm(std::int64_t batch);
  std::map<std::int64_t, TOwnBatch> own_batches_;

  std::atomic<bool> cancel_{false};
  std::atomic<bool> wake_sender_{false};
  std::thread queuer_;
  std::thread sender_;
};

}  // namespace kovra::ui
