#include "upload/kovra_outbox_sender.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/kovra_errors.h"
#include "base/kovra_file.h"
#include "settings/kovra_known_hosts.h"
#include "settings/kovra_settings.h"
#include "settings/kovra_strings.h"
#include "settings/kovra_upload_protocol.h"
#include "upload/kovra_agency_name.h"
#include "upload/kovra_local_copy.h"
#include "upload/kovra_mapped_file.h"
#include "upload/kovra_outbox_ftp.h"
#include "upload/kovra_outbox_queue.h"
#include "upload/kovra_outbox_report.h"
#include "upload/kovra_printable.h"
#include "upload/kovra_redact.h"
#include "upload/kovra_remote_url.h"
#include "upload/kovra_upload_run.h"
#include "upload/kovra_zentaro_fields.h"

namespace kovra {

namespace {

using std::chrono::milliseconds;
using TTargetKey = TOutboxJournal::TTargetKey;

// How often a process looks again while another one holds the items it
// waits for.
constexpr milliseconds kPollOthers{500};

constexpr std::size_t kMaxDetail = 300;

// At most kMaxDetail bytes, cut at a character boundary. Control characters
// stay: whoever prints the text escapes them (PrintableText).
std::string Capped(std::string text) {
  return CappedText(std::move(text), kMaxDetail);
}

// What became of one attempt.
enum class TVerdict {
  Sent,
  Retry,    // may heal by waiting
  Hold,     // waits for the user
  HoldAll,  // waits for the user, and so does every item of its target
  Stopped,  // the sender was told to stop: the item waits as it was
};

struct TAttempt {
  TVerdict Verdict = TVerdict::Retry;
  TUploadFailureKind Kind = TUploadFailureKind::Error;
  std::string Detail;
  std::uint64_t Held = 0;    // bytes the server holds of a partial file
  std::int64_t AssetId = 0;  // the service's asset of a sent service item
};

TAttempt Sent() {
  return {TVerdict::Sent, TUploadFailureKind::Error, {}, 0, 0};
}

// A failed FTP step: whether waiting may heal it.
TAttempt FtpFailure(const TFtpOutcome& outcome, bool stopping) {
  TAttempt attempt;
  attempt.Kind = UploadFailureKindOf(outcome.Failure);
  attempt.Detail = outcome.Detail;
  switch (outcome.Failure) {
    case TFtpFailure::CertificateNotTrusted:
    case TFtpFailure::HostKeyUnknown:
    case TFtpFailure::HostKeyChanged:
      // Only the user can tell whether the server is the right one; the
      // journal keeps the fingerprints for the report's trust line.
      attempt.Verdict = TVerdict::HoldAll;
      attempt.Detail = OutboxFingerprintDetail(outcome.Fingerprint, outcome.TrustedFingerprint);
      break;
    case TFtpFailure::NotSecure:
    case TFtpFailure::KeyFile:
      attempt.Verdict = TVerdict::HoldAll;
      break;
    case TFtpFailure::Cancelled:
      attempt.Verdict = stopping ? TVerdict::Stopped : TVerdict::Retry;
      break;
    case TFtpFailure::LoginRefused:
      attempt.Verdict = TVerdict::HoldAll;
      break;
    case TFtpFailure::BadName:
      attempt.Verdict = TVerdict::Hold;
      break;
    case TFtpFailure::ServerReply:
      // A permanent refusal (5xx: the name refused, no permission, the file
      // refused as unsafe) comes again however long one waits; a 4xx one is
      // the server's own "try again later".
      attempt.Verdict =
          !outcome.Detail.empty() && outcome.Detail[0] == '5' ? TVerdict::Hold : TVerdict::Retry;
      break;
    case TFtpFailure::Incomplete:
      attempt.Detail = std::to_string(outcome.Held) + "/" + std::to_string(outcome.Size);
      attempt.Verdict = TVerdict::Retry;
      break;
    default:
      attempt.Verdict = TVerdict::Retry;
      break;
  }
  return attempt;
}

// The shared state of one run: the options, the lock that keeps the hooks'
// calls one at a time, and the process's identity.
struct TRunShared {
  explicit TRunShared(const TOutboxSenderOptions& run_options) : options(run_options) {}

  const TOutboxSenderOptions& options;
  TOutboxOwner owner = CurrentOutboxOwner();
  std::mutex hooks;

  bool Stopping() const { return options.Cancel != nullptr && options.Cancel->load(); }
};

// Renews the lease of the item under way every quarter of the lease, and
// turns the user's cancel of the item, or the sender's stop, into the
// transfer's Cancel.
class THeartbeat {
 public:
  THeartbeat(TRunShared& shared, std::int64_t item)
      : shared_(shared), item_(item), thread_([this] { Beat(); }) {}
  ~THeartbeat() {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  THeartbeat(const THeartbeat&) = delete;
  THeartbeat& operator=(const THeartbeat&) = delete;

  const std::atomic<bool>& Cancel() const { return cancel_; }
  bool LeaseLost() const { return lost_; }

 private:
  void Beat() {
    try {
      // Opened at the first look: most items are sent before it is due, and
      // opening a connection to the journal takes its lock for a moment.
      std::unique_ptr<TOutboxJournal> journal;
      const milliseconds every = std::max(milliseconds(50), shared_.options.Lease / 4);
      const milliseconds poll = std::min(every, milliseconds(250));
      // The user's cancel of the item is looked for every second.
      const milliseconds cancel_every = std::min(every, milliseconds(1000));
      const auto start = std::chrono::steady_clock::now();
      auto next_renewal = start + every;
      auto next_cancel_look = start + cancel_every;
      std::unique_lock lock(mutex_);
      while (!done_) {
        wake_.wait_for(lock, poll);
        if (done_)
          break;
        if (shared_.Stopping())
          cancel_ = true;
        const auto now = std::chrono::steady_clock::now();
        const bool renew = now >= next_renewal;
        if (!renew && now < next_cancel_look)
          continue;
        next_cancel_look = now + cancel_every;
        if (renew)
          next_renewal = now + every;
        lock.unlock();
        if (!journal)
          journal = std::make_unique<TOutboxJournal>(shared_.options.Folder);
        const bool held =
            !renew || journal->RenewLease(item_, shared_.owner, shared_.options.Clock.Now(),
                                          shared_.options.Lease);
        const bool cancelled = journal->CancelRequested(item_);
        lock.lock();
        // Another process took the item over (this one stalled past its
        // lease): it sends it now, so this one must stop.
        if (!held)
          lost_ = true;
        if (!held || cancelled)
          cancel_ = true;
      }
    } catch (const std::exception&) {
      // Without a journal the lease cannot be kept: stop sending, so that
      // the item is never sent by two processes.
      lost_ = true;
      cancel_ = true;
    }
  }

  TRunShared& shared_;
  std::int64_t item_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> lost_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

// Sends the items of one target, as long as one is due.
class TTargetWorker {
 public:
  TTargetWorker(TRunShared& shared, TTargetKey target)
      : shared_(shared), target_(std::move(target)), journal_(shared.options.Folder) {}

  void Run() {
    LoadSettings();
    while (!shared_.Stopping()) {
      const std::optional<TTakenItem> taken =
          journal_.TakeNext(target_, shared_.owner, shared_.options.Clock.Now(),
                            shared_.options.Lease, shared_.options.Batches);
      if (!taken)
        return;
      Work(*taken);
    }
  }

 private:
  void LoadSettings() {
    settings_ = std::make_unique<TKovraSettings>();
    const TLoadSettingsReport report =
        kovra::LoadSettings(*settings_, shared_.options.Config, {}, TUnopenedConfig::LeaveInPlace);
    readable_ = !report.unreadable;
    if (target_.Kind == TOutboxKind::Ftp)
      for (const TKovraSiteSettings& target : settings_->UploadSettingsList().Entries())
        if (target.UploadName == target_.Target) {
          site_ = target;
          break;
        }
    if (!site_)
      return;
    protocol_known_ = ProtocolOfName(site_->UploadProtocol).has_value();
    remote_ = RemoteTargetOf(*site_, KnownHostsFileOf(shared_.options.Config));
    if (protocol_known_ && remote_.Protocol != TUploadProtocol::Sftp)
      session_ = std::make_unique<TFtpSession>(remote_, shared_.options.Web);
  }

  void Work(const TTakenItem& taken) {
    TOutboxItem item = taken.Item;
    TAttempt attempt;
    std::unique_ptr<TMappedFile> spooled;
    try {
      spooled = std::make_unique<TMappedFile>(journal_.SpoolFolder() / item.Spool);
    } catch (const EFileError& e) {
      attempt = {TVerdict::Hold, TUploadFailureKind::UnreadableFile, e.what(), 0, 0};
    }
    if (spooled && spooled->Bytes().size() == item.Bytes) {
      const TBodyParts body = {spooled->Bytes()};
      THeartbeat heartbeat(shared_, item.Id);
      TTransferControl control;
      control.Cancel = &heartbeat.Cancel();
      control.Progress = [this, &item, &spooled](TTransferStage stage, std::uint64_t taken_bytes,
                                                 std::uint64_t total) {
        // What the server has taken is no longer needed in memory; the
        // transfer may be the rest of the file.
        if (total > 0)
          spooled->Release(item.Bytes - std::min(item.Bytes, total) + taken_bytes);
        Tell(item, stage, taken_bytes, total);
      };
      attempt = target_.Kind == TOutboxKind::Service ? SendToService(item, body, control)
                                                     : SendToTarget(taken, body, control);
      // Whatever a transfer cut by the stop looked like (a server may take
      // the closed data connection for the end of the file), the item waits
      // as it was: the stop is no failure of it.
      if (shared_.Stopping() && attempt.Verdict != TVerdict::Sent)
        attempt.Verdict = TVerdict::Stopped;
      if (heartbeat.LeaseLost())
        return;  // another process has the item now; what it stores counts
    } else if (attempt.Detail.empty()) {
      attempt = {TVerdict::Hold, TUploadFailureKind::UnreadableFile, "size changed", 0, 0};
    }
    Finish(item, attempt);
  }

  void Tell(const TOutboxItem& item, TTransferStage stage, std::uint64_t taken,
            std::uint64_t total) {
    if (!shared_.options.Progress)
      return;
    // The transfer may be the rest of a file: the share is of the whole.
    const std::uint64_t whole = std::max<std::uint64_t>(item.Bytes, 1);
    const std::uint64_t done = std::min(whole, whole - std::min(whole, total) + taken);
    TOutboxProgress progress{item, stage, static_cast<int>(done * 100 / whole)};
    const std::lock_guard lock(shared_.hooks);
    shared_.options.Progress(progress);
  }

  bool UsesTemporaryName() const { return site_ && site_->UploadTemporaryName; }

  TAttempt SendToTarget(const TTakenItem& taken, const TBodyParts& body,
                        const TTransferControl& control) {
    const TOutboxItem& item = taken.Item;
    if (!readable_)
      return {TVerdict::HoldAll, TUploadFailureKind::Error, msg::kConfigUnreadable, 0, 0};
    if (!site_)
      return {TVerdict::HoldAll, TUploadFailureKind::Error, "no target of this name", 0, 0};
    // A protocol this version does not know is never taken for plain FTP.
    if (!protocol_known_)
      return {TVerdict::HoldAll, TUploadFailureKind::UnknownProtocol, {}, 0, 0};
    // An address that is no host name or a port that is no number stays so
    // however long one waits: the user must set the target right.
    if (!curl::RemoteUrl("ftp", remote_.Host, remote_.Port, "/"))
      return {TVerdict::HoldAll, TUploadFailureKind::NotReachable, msg::kFtpBadAddress, 0, 0};
    if (!session_)
      return SendBySftp(item, body, control);
    const bool temporary = UsesTemporaryName();
    const std::string upload_name = temporary ? TemporaryUploadName(item.Remote) : item.Remote;
    std::uint64_t offset = 0;
    // A later attempt, or one after a sender died: the server may hold the
    // file already, whole or in part.
    if (taken.WasSending || item.Attempts > 0 || item.Held > 0) {
      const TFtpSizeAnswer final_size = session_->Size(item.Remote, control);
      if (!final_size.Answered)
        return FtpFailure(final_size.Failure, shared_.Stopping());
      if (final_size.Size == item.Bytes) {
        if (temporary)
          DeleteLeftover(upload_name, control);
        return Sent();
      }
      if (temporary) {
        const TFtpSizeAnswer part = session_->Size(upload_name, control);
        if (!part.Answered)
          return FtpFailure(part.Failure, shared_.Stopping());
        if (part.Size && *part.Size == item.Bytes)
          return Renamed(upload_name, item.Remote, control);
        if (part.Size && *part.Size < item.Bytes)
          offset = *part.Size;
      }
    }
    const TFtpOutcome stored = session_->Store(body, upload_name, offset, !temporary, control);
    if (!stored.Stored) {
      TAttempt attempt = FtpFailure(stored, shared_.Stopping());
      if (temporary && stored.Failure == TFtpFailure::Incomplete)
        attempt.Held = stored.Held;
      return attempt;
    }
    if (!temporary)
      return Sent();
    return Renamed(upload_name, item.Remote, control);
  }

  // An SFTP item is stored under its name in one go: libssh2 offers no
  // append to continue from, and a kept FTP session does not apply. A retry
  // stores the whole file again under the same name.
  TAttempt SendBySftp(const TOutboxItem& item, const TBodyParts& body,
                      const TTransferControl& control) {
    const TFtpOutcome stored =
        RemotePutFile(body, remote_, item.Remote, control, shared_.options.Web);
    if (!stored.Stored)
      return FtpFailure(stored, shared_.Stopping());
    return Sent();
  }

  TAttempt Renamed(const std::string& from, const std::string& to,
                   const TTransferControl& control) {
    const TFtpOutcome renamed = session_->Rename(from, to, control);
    if (!renamed.Stored)
      return FtpFailure(renamed, shared_.Stopping());
    return Sent();
  }

  // A temporary file beside a whole final one is what a sender left that
  // died between two of its steps; it must not stay on the server.
  void DeleteLeftover(const std::string& name, const TTransferControl& control) {
    const TFtpSizeAnswer part = session_->Size(name, control);
    if (part.Size)
      session_->Delete(name, control);
  }

  TAttempt SendToService(const TOutboxItem& item, const TBodyParts& body,
                         const TTransferControl& control) {
    if (!readable_)
      return {TVerdict::HoldAll, TUploadFailureKind::Error, msg::kConfigUnreadable, 0, 0};
    const TKovraAuthorSettings author = settings_->AuthorSettingsList().Count() > 0
                                            ? settings_->AuthorSettingsList().Items(0)
                                            : TKovraAuthorSettings{};
    const std::optional<TZentaroAuthorFields> with_proxy =
        ZentaroAuthorFieldsOf(author, settings_->ZentaroProxy());
    if (!with_proxy)
      return {TVerdict::HoldAll, TUploadFailureKind::ServiceDenied, Tr(rs::ServiceProxyRefused), 0,
              0};
    const TZentaroAuthorFields& fields = *with_proxy;
    auto& state = services_[item.Batch];
    if (!state || !state->LoggedIn) {
      state = std::make_unique<TKovraZentaroUpload>();
      // A refused login comes again however long one waits: the account
      // is the user's to set right, and the service's other items wait too.
      if (!ZentaroLogin(*state, fields, control, shared_.options.Web))
        return {shared_.Stopping() ? TVerdict::Stopped : TVerdict::HoldAll,
                TUploadFailureKind::ServiceDenied,
                RedactSecrets(state->LoginError, {author.ZentaroPassword}), 0, 0};
    }
    if (ZentaroPutFile(*state, fields, ServiceFieldsOf(item.ServiceFields), body, control,
                       shared_.options.Web)) {
      TAttempt sent = Sent();
      sent.AssetId = state->Assets.back()->Id;
      return sent;
    }
    const TKovraZentaroAsset& asset = *state->Assets.back();
    TAttempt attempt;
    attempt.Verdict = shared_.Stopping() ? TVerdict::Stopped : TVerdict::Retry;
    attempt.Kind =
        asset.Created ? TUploadFailureKind::ServiceUpload : TUploadFailureKind::AssetNotCreated;
    attempt.Detail = RedactSecrets(asset.Created ? asset.UploadError : asset.CreateError,
                                   {author.ZentaroPassword, state->Token});
    return attempt;
  }

  void KeepLocalCopy(TOutboxItem& item) {
    if (target_.Kind != TOutboxKind::Ftp || !site_ || !IsAgencySource(site_->UploadSource) ||
        !settings_->SaveUploadedFile())
      return;
    try {
      const std::vector<std::uint8_t> bytes = ReadWholeFile(journal_.SpoolFolder() / item.Spool);
      const std::string error =
          SaveLocalCopy(item.Photo, settings_->FolderToSaveUploadedFile(), item.Remote,
                        {std::span<const std::uint8_t>(bytes)}, {item.Photo});
      if (!error.empty()) {
        item.Reason = static_cast<int>(TUploadFailureKind::LocalCopyNotSaved);
        item.Detail = Capped(error);
      }
    } catch (const EFileError& e) {
      item.Reason = static_cast<int>(TUploadFailureKind::LocalCopyNotSaved);
      item.Detail = Capped(e.what());
    }
  }

  void Finish(TOutboxItem& item, const TAttempt& attempt) {
    item.Held = attempt.Held;
    item.Reason = 0;
    item.Detail.clear();
    switch (attempt.Verdict) {
      case TVerdict::Sent:
        item.State = TOutboxState::Sent;
        item.Held = 0;
        item.AssetId = attempt.AssetId;
        KeepLocalCopy(item);
        break;
      case TVerdict::Stopped:
        item.State = TOutboxState::Waiting;
        break;
      case TVerdict::Retry: {
        ++item.Attempts;
        item.Reason = static_cast<int>(attempt.Kind);
        item.Detail = Capped(attempt.Detail);
        const int limit = settings_ ? settings_->UploadRetryLimit() : 10;
        if (item.Attempts > limit) {
          item.State = TOutboxState::Failed;
        } else {
          item.State = TOutboxState::Waiting;
          item.NextAttempt = shared_.options.Clock.Now() + OutboxRetryDelay(item.Attempts).count();
        }
        break;
      }
      case TVerdict::Hold:
      case TVerdict::HoldAll:
        ++item.Attempts;
        item.State = TOutboxState::WaitingForUser;
        item.Reason = static_cast<int>(attempt.Kind);
        item.Detail = Capped(attempt.Detail);
        break;
    }
    if (!journal_.Release(item, shared_.owner))
      return;
    if (attempt.Verdict == TVerdict::HoldAll)
      journal_.HoldTarget(target_, item.Reason, item.Detail);
    const std::optional<TOutboxItem> stored = journal_.Item(item.Id);
    // Cancelled while it was sent: what the server holds of it under the
    // temporary name would stay there for good.
    if (stored && stored->State == TOutboxState::Cancelled && attempt.Verdict != TVerdict::Sent &&
        UsesTemporaryName() && session_)
      session_->Delete(TemporaryUploadName(item.Remote));
    if (stored && IsEndedState(stored->State))
      RemoveUnneededSpoolFiles(journal_, {stored->Spool});
    if (stored && shared_.options.ItemDone) {
      const std::lock_guard lock(shared_.hooks);
      shared_.options.ItemDone(*stored);
    }
  }

  TRunShared& shared_;
  TTargetKey target_;
  TOutboxJournal journal_;
  std::unique_ptr<TKovraSettings> settings_;
  bool readable_ = true;
  std::optional<TKovraSiteSettings> site_;
  bool protocol_known_ = false;
  TRemoteTarget remote_;
  std::unique_ptr<TFtpSession> session_;  // FTP and FTPS targets
  // The service's login, one per batch (the collection is per Upload).
  std::map<std::int64_t, std::unique_ptr<TKovraZentaroUpload>> services_;
};

}  // namespace

TOutboxClock SystemOutboxClock() {
  TOutboxClock clock;
  clock.Now = [] { return OutboxNowMs(); };
  clock.Sleep = [](milliseconds wait) { std::this_thread::sleep_for(wait); };
  return clock;
}

milliseconds OutboxRetryDelay(int failures) {
  switch (failures) {
    case 0:
    case 1:
      return std::chrono::seconds(5);
    case 2:
      return std::chrono::seconds(15);
    case 3:
      return std::chrono::seconds(45);
    default:
      return std::chrono::minutes(2);
  }
}

void RunOutbox(const TOutboxSenderOptions& options) {
  TRunShared shared(options);
  TOutboxJournal journal(options.Folder);
  while (!shared.Stopping() && journal.HasOpenItems(options.Batches)) {
    std::vector<std::thread> workers;
    std::mutex errors_lock;
    std::exception_ptr error;
    for (const TTargetKey& target : journal.OpenTargets()) {
      workers.emplace_back([&shared, target, &errors_lock, &error] {
        try {
          TTargetWorker(shared, target).Run();
        } catch (...) {
          const std::lock_guard lock(errors_lock);
          if (!error)
            error = std::current_exception();
        }
      });
    }
    for (std::thread& worker : workers)
      worker.join();
    if (error)
      std::rethrow_exception(error);
    if (shared.Stopping() || !journal.HasOpenItems(options.Batches))
      break;
    // Nothing is due now: wait for the next attempt, or a while when
    // another process holds what is left.
    const std::int64_t now = options.Clock.Now();
    const std::optional<std::int64_t> due = journal.NextDue(options.Batches);
    milliseconds wait = kPollOthers;
    if (due && *due > now)
      wait = std::min(milliseconds(*due - now), milliseconds(std::chrono::minutes(2)));
    // A stop must not wait out a two-minute back-off.
    for (milliseconds left = wait; left.count() > 0 && !shared.Stopping();
         left -= std::min(left, kPollOthers)) {
      if (options.Wake != nullptr && options.Wake->exchange(false))
        break;
      options.Clock.Sleep(std::min(left, kPollOthers));
    }
  }
}

}  // namespace kovra
