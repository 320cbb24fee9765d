// The outbox's journal: the durable queue of deliveries, one item per photo
// and target (and per photo for the DAM service), in an SQLite database in
// the user's state folder. The window and kovra-cli may share it at once:
// every change is one transaction, a busy database is waited for, and an
// item is sent by one process only (a lease taken in a write transaction).
//
// Nothing secret is stored: an item names its target, and the password is
// read from the configuration when the item is sent. Every statement is
// prepared with bound parameters; no text from outside ever becomes SQL.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/kovra_errors.h"

struct sqlite3;

namespace kovra {

// Where an item stands. The numbers are stored; never renumber them.
enum class TOutboxState : int {
  Waiting = 0,         // queued, or waiting for its next attempt
  Sending = 1,         // a sender holds it (or held it when it died)
  Sent = 2,            // the server confirmed the whole file
  Failed = 3,          // given up after the retry limit
  WaitingForUser = 4,  // a failure that waiting cannot heal (login refused, file refused)
  Cancelled = 5,       // the user cancelled it
};

// Sent, failed or cancelled: nothing more happens to it unless the user
// retries it.
bool IsEndedState(TOutboxState state);
// "waiting", "sending", "sent", "failed", "waiting for the user", "cancelled".
const char* OutboxStateName(TOutboxState state);

// Where an item goes.
enum class TOutboxKind : int {
  Ftp = 0,      // an FTP target, named by Target
  Service = 1,  // the DAM service of the first author
};

struct TOutboxItem {
  std::int64_t Id = 0;  // queue order
  std::int64_t Batch = 0;
  TOutboxKind Kind = TOutboxKind::Ftp;
  std::string Photo;   // the photo's file, full path
  std::string Spool;   // the spooled copy's file name inside the spool folder
  std::string Target;  // the target's name (empty for the service)
  std::string Remote;  // the name the file gets on the server
  // The agency's daily number reserved for this item, or 0.
  std::int32_t AgencyNumber = 0;
  TOutboxState State = TOutboxState::Waiting;
  int Reason = 0;                // a TUploadFailureKind when State is Failed or WaitingForUser
  std::string Detail;            // one printable line, never a secret
  int Attempts = 0;              // failed attempts so far
  std::int64_t NextAttempt = 0;  // milliseconds since the epoch
  std::uint64_t Bytes = 0;       // the spooled copy's size
  std::uint64_t Held = 0;        // bytes the server was last known to hold (resume)
  std::int64_t Created = 0;      // milliseconds since the epoch
  // What the service is told about the photo (JSON of its fields), for
  // service items.
  std::string ServiceFields;
  // The asset the service made of a sent service item ("pk"), for the
  // batch's collection.
  std::int64_t AssetId = 0;
};

// One Upload command.
struct TOutboxBatch {
  std::int64_t Id = 0;
  std::int64_t Created = 0;
  std::string CollectionName;  // the service's collection title, or empty
  bool EmbedIntoCollection = false;
};

// Now, in the journal's time: milliseconds since the epoch.
std::int64_t OutboxNowMs();

// A process that may hold leases: its pid and its start time (clock ticks
// since boot), so that a pid reused by another process is not taken for the
// owner.
struct TOutboxOwner {
  std::int64_t Pid = 0;
  std::int64_t Start = 0;
  bool operator==(const TOutboxOwner&) const = default;
};
// This process.
TOutboxOwner CurrentOutboxOwner();
// True while that process runs.
bool IsOwnerAlive(const TOutboxOwner& owner);

// A failure of the journal's database (unreadable, full disk, locked for too
// long); the message names the database and SQLite's reason.
class EOutboxError : public EKovraError {
 public:
  using EKovraError::EKovraError;
};

// How long one process waits for another's write transaction.
inline constexpr std::chrono::milliseconds kOutboxBusyWait{10000};

// What TakeNext hands out: the item, now leased, and whether it was found
// "sending" (its sender died or lost its lease): the server may already hold
// it whole.
struct TTakenItem {
  TOutboxItem Item;
  bool WasSending = false;
};

class TOutboxJournal {
 public:
  // Opens (creating when missing) the journal in folder: the database
  // "outbox.db" in WAL mode and the spool folder "spool" beside it, both
  // owner-only. Raises EOutboxError.
  explicit TOutboxJournal(const std::filesystem::path& folder);
  ~TOutboxJournal();
  TOutboxJournal(const TOutboxJournal&) = delete;
  TOutboxJournal& operator=(const TOutboxJournal&) = delete;

  // $XDG_STATE_HOME/kovra, or ~/.local/state/kovra when XDG_STATE_HOME is
  // empty or not absolute.
  static std::filesystem::path DefaultFolder();

  const std::filesystem::path& Folder() const { return folder_; }
  std::filesystem::path SpoolFolder() const { return folder_ / "spool"; }

  // Records a batch; returns its id.
  std::int64_t AddBatch(const TOutboxBatch& batch);
  std::optional<TOutboxBatch> Batch(std::int64_t id);
  // Records items (their Id is ignored) in one transaction, in order; returns
  // their ids.
  std::vector<std::int64_t> AddItems(const std::vector<TOutboxItem>& items);

  // Every item in queue order, or those of one batch.
  std::vector<TOutboxItem> Items();
  std::vector<TOutboxItem> ItemsOfBatch(std::int64_t batch);
  std::optional<TOutboxItem> Item(std::int64_t id);
  // The targets of items that are not ended, each once, in queue order (the
  // service as kind Service with an empty name).
  struct TTargetKey {
    TOutboxKind Kind = TOutboxKind::Ftp;
    std::string Target;
    bool operator==(const TTargetKey&) const = default;
  };
  std::vector<TTargetKey> OpenTargets();

  // In one write transaction: the first item of the target in queue order
  // that is waiting or sending, due (NextAttempt <= now) and not leased by a
  // live owner (a lease past its expiry, or of a process that ended, is taken
  // over); with batches given, only items of those batches. The item is
  // leased to owner until now + lease and marked sending. Nothing when no
  // such item is there.
  std::optional<TTakenItem> TakeNext(const TTargetKey& target, const TOutboxOwner& owner,
                                     std::int64_t now, std::chrono::milliseconds lease,
                                     const std::vector<std::int64_t>& batches = {});
  // Moves the lease's expiry on; false when owner no longer holds it.
  bool RenewLease(std::int64_t item, const TOutboxOwner& owner, std::int64_t now,
                  std::chrono::milliseconds lease);
  // Ends the owner's lease of the item and stores its new state; false (and
  // nothing stored) when owner no longer holds the lease.
  bool Release(const TOutboxItem& item, const TOutboxOwner& owner);
  // The bytes the server holds of an item being sent (for a resume after a
  // crash); only while owner holds the lease.
  void SetHeld(std::int64_t item, const TOutboxOwner& owner, std::uint64_t held);

  // Every item of the target that waits is set to wait for the user with
  // the reason: the target refused the login, so the others would too.
  void HoldTarget(const TTargetKey& target, int reason, const std::string& detail);

  // The user's commands. Retry: a failed or waiting-for-the-user item waits
  // again, due now, with its attempts counted from 0. Cancel: a
  // waiting item, or one waiting for the user or failed, is cancelled (one
  // being sent is cancelled when its sender next looks). Both return false
  // when the item is not there or not in such a state.
  bool Retry(std::int64_t id, std::int64_t now);
  bool Cancel(std::int64_t id);
  // True when the user cancelled the item while it was being sent.
  bool CancelRequested(std::int64_t id);
  // Removes every ended item (and batches without items); returns how many
  // items.
  int ClearEnded();
  // The spool files that no item refers to any more that may still be sent:
  // waiting, sending, waiting for the user, or failed (the user may retry
  // it until it is cleared).
  std::vector<std::string> UnneededSpoolFiles(const std::vector<std::string>& candidates);
  // True when items that are not ended and not waiting for the user remain
  // (of the batches given, or at all).
  bool HasOpenItems(const std::vector<std::int64_t>& batches = {});
  // The earliest NextAttempt among waiting items (of the batches given);
  // nothing when none waits.
  std::optional<std::int64_t> NextDue(const std::vector<std::int64_t>& batches = {});

 private:
  class TStatement;
  void Exec(const char* sql);
  [[noreturn]] void Fail(const char* what);
  template <typename F>
  auto InWriteTransaction(F&& body);

  std::filesystem::path folder_;
  sqlite3* db_ = nullptr;
};

}  // namespace kovra
