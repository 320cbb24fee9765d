/*
 * Carries out one upload run on the calling thread: RunUpload hands a job to TRun, which logs in
 * to the service when it was chosen, then takes the photos in order. For each photo one copy is
 * built and offered first to the service, then to each active target, and every miss becomes a
 * TUploadFailure in the result. State carries over between photos: the login, the targets already
 * given up, the cancel mark and the author's daily counter. A meter counts bytes for the whole
 * run, while a teller reports a single transfer, both through the caller's hooks.
 */
#include "upload/kovra_upload_run.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "settings/kovra_lists.h"
#include "settings/kovra_settings.h"
#include "settings/kovra_strings.h"
#include "upload/kovra_agency_name.h"
#include "upload/kovra_local_copy.h"
#include "upload/kovra_printable.h"
#include "upload/kovra_redact.h"
#include "upload/kovra_zentaro_fields.h"

namespace kovra {

namespace {

// In bytes, not characters, so a text of multi-byte characters keeps fewer than 300 of them.
constexpr std::size_t kMaxDetail = 300;

std::string FileNameOnly(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// One line of at most kMaxDetail bytes, cut at a character boundary.
std::string OneLine(std::string text) {
  // Each break or tab becomes one space, so a CR LF pair leaves two.
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
  return CappedText(std::move(text), kMaxDetail);
}

// Bytes handled against the total, told through the hook when the share has
// grown by at least a thousandth.
class TProgressMeter {
 public:
  // Keeps a reference to the hook, so the hooks must outlive the meter. The first Tell(0) gets
  // through because told_ is still false, which gives the listener the total before any byte
  // moves.
  TProgressMeter(const TUploadHooks& hooks, std::uint64_t total)
      : hook_(hooks.Progress), total_(total) {
    Tell(0);
  }
  // Inside a transfer whose share of the total is budget.
  void During(std::uint64_t sent, std::uint64_t budget) { Tell(done_ + std::min(sent, budget)); }
  // A transfer done or skipped.
  void Finished(std::uint64_t budget) {
    // Adds the planned budget, not the bytes really sent, so a skipped or failed transfer moves
    // the bar as far as a successful one and the run still ends at the total.
    done_ += budget;
    Tell(done_);
  }

 private:
  void Tell(std::uint64_t done) {
    if (!hook_)
      return;
    done = std::min(done, total_);
    // Share in thousandths, rounded down. With a total of 5000, 4 bytes give 0 and stay silent
    // after the first call, while 5 bytes give 1 and are told. A total of 0 counts as finished,
    // which also avoids dividing by zero.
    const std::uint64_t share = total_ == 0 ? 1000 : done * 1000 / total_;
    const bool finishes = done == total_ && last_ != total_;
    if (told_ && share == share_ && !finishes)
      return;
    told_ = true;
    share_ = share;
    last_ = done;
    hook_(done, total_);
  }

  const std::function<void(std::uint64_t, std::uint64_t)>& hook_;
  std::uint64_t total_;
  std::uint64_t done_ = 0;
  std::uint64_t share_ = 0;
  std::uint64_t last_ = 0;
  bool told_ = false;
};

// Tells the Stage hook about one transfer, only when its stage or its
// percentage changed.
class TStageTeller {
 public:
  // Announces the transfer at once with the default stage, Connecting at 0 percent, so the
  // listener has the names before the first progress call.
  TStageTeller(const TUploadHooks& hooks, std::size_t photo, std::string file_name,
               std::string target_name)
      : hook_(hooks.Stage) {
    stage_.Photo = photo;
    stage_.FileName = std::move(file_name);
    stage_.TargetName = std::move(target_name);
    if (hook_)
      hook_(stage_);
  }
  void Tell(TTransferStage stage, std::uint64_t taken, std::uint64_t total) {
    // Rounded down: 459 of 1000 bytes give 45. An empty total counts as 100, and taken is capped
    // so the result never passes 100.
    const int percent = total == 0 ? 100 : static_cast<int>(std::min(taken, total) * 100 / total);
    if (!hook_ || (stage == stage_.Stage && percent == stage_.Percent))
      return;
    stage_.Stage = stage;
    stage_.Percent = percent;
    hook_(stage_);
  }

 private:
  const std::function<void(const TUploadStage&)>& hook_;
  TUploadStage stage_;
};

// State of one run, used for a single Execute call. It holds references to the job, the hooks and
// the result, so all three must outlive it. The counter is moved in the result's author, not in
// the job's.
class TRun {
 public:
  TRun(TUploadJob& job, const TUploadHooks& hooks, TUploadResult& result)
      : job_(job),
        hooks_(hooks),
        result_(result),
        author_(result.Author),
        given_up_(job.Targets.size()) {}

  void Execute() {
    // Photos that could not be saved were ticked too; they come first in the
    // report, since nothing was tried for them.
    for (const TUnsentPhoto& photo : job_.NotSaved) {
      ++result_.CheckedCount;
      TUploadFailure failure;
      failure.Photo = TUploadFailure::kNotInJob;
      failure.PhotoName = FileNameOnly(photo.FileName);
      failure.Kind = TUploadFailureKind::NotSaved;
      failure.Detail = OneLine(photo.Reason);
      result_.Failures.push_back(std::move(failure));
    }
    // Filled even without the service, because SendPhoto takes it in either case.
    TZentaroAuthorFields service_author = ZentaroAuthorFieldsOf(author_);
    if (job_.UseService) {
      result_.Service = std::make_unique<TKovraZentaroUpload>();
      result_.Service->CollectionName = job_.CollectionName;
      // No value means the proxy setting was not accepted. logged_in_ then stays false, so no
      // login is tried and each photo is reported as ServiceDenied, while the other targets are
      // still served.
      if (const auto with_proxy = ZentaroAuthorFieldsOf(author_, job_.ZentaroProxy)) {
        service_author = *with_proxy;
        logged_in_ = ZentaroLogin(*result_.Service, service_author, CancelOnly(), job_.Web);
      } else {
        result_.Service->LoginError = Tr(rs::ServiceProxyRefused);
      }
    }
    // TotalBytes also fills budgets_, which SendPhoto reads by photo index, so this has to come
    // before the loop.
    TProgressMeter meter(hooks_, TotalBytes());
    meter_ = &meter;
    for (std::size_t i = 0; i < job_.Photos.size(); ++i) {
      ++result_.CheckedCount;
      const TPhotoOutcome outcome = SendPhoto(i, service_author);
      if (outcome.Uploaded)
        ++result_.UploadedCount;
      if (outcome.Complete)
        ++result_.CompleteCount;
      if (hooks_.PhotoDone)
        hooks_.PhotoDone(i, outcome);
    }
    // The meter is local to this function, so no transfer with progress may start after this
    // point; the collection step below gets a control with only the cancel flag.
    meter_ = nullptr;
    // The collection is made once, after the last photo, and only when at least one asset was
    // uploaded.
    if (logged_in_ && author_.ZentaroEmbedIntoCollection &&
        std::any_of(result_.Service->Assets.begin(), result_.Service->Assets.end(),
                    [](const auto& asset) { return asset->Uploaded; }))
      ZentaroEmbedIntoCollection(*result_.Service, service_author, CancelOnly(), job_.Web);
  }

 private:
  // Once cancellation has been seen it is kept in the result, so the run stays cancelled even if
  // the caller resets the flag.
  bool Cancelled() {
    if (hooks_.Cancel != nullptr && hooks_.Cancel->load())
      result_.Cancelled = true;
    return result_.Cancelled;
  }

  TTransferControl CancelOnly() const {
    TTransferControl control;
    control.Cancel = hooks_.Cancel;
    return control;
  }

  // The control of one transfer: the run's Cancel, progress into the meter
  // and the stage to its teller.
  TTransferControl ControlFor(std::uint64_t budget, TStageTeller& teller) const {
    TTransferControl control = CancelOnly();
    // The callback holds the teller by reference and reaches the meter through meter_, so both
    // must live until the transfer returns. One call feeds the run's total and the transfer's own
    // percentage.
    control.Progress = [this, budget, &teller](TTransferStage stage, std::uint64_t taken,
                                               std::uint64_t total) {
      meter_->During(taken, budget);
      teller.Tell(stage, taken, total);
    };
    return control;
  }

  // Must match the number of transfers SendPhoto accounts for: with the service and two active
  // targets it is 3, so a photo of 4 MB adds 12 MB to the total.
  std::size_t TransfersPerPhoto() const {
    return static_cast<std::size_t>(
        std::count_if(job_.Targets.begin(), job_.Targets.end(),
                      [](const TKovraSiteSettings& t) { return t.UploadActive; }) +
        (job_.UseService ? 1 : 0));
  }

  // Each photo's file size, once for every transfer it makes.
  std::uint64_t TotalBytes() {
    budgets_.clear();
    std::uint64_t total = 0;
    for (const TUploadPhoto& photo : job_.Photos) {
      std::error_code error;
      const std::uintmax_t size = std::filesystem::file_size(photo.FileName, error);
      // A size that cannot be read counts as 0. The photo is still tried; it only adds nothing to
      // the progress.
      budgets_.push_back(error ? 0 : static_cast<std::uint64_t>(size));
      total += budgets_.back() * TransfersPerPhoto();
    }
    return total;
  }

  // Records a failure of a photo in job_.Photos; those of NotSaved have no index there and are
  // recorded in Execute. The returned reference points into the vector and is valid only until the
  // next failure is added.
  TUploadFailure& Fail(std::size_t photo, std::string target, TUploadFailureKind kind,
                       const std::string& detail = {}) {
    TUploadFailure failure;
    failure.Photo = photo;
    failure.PhotoName = FileNameOnly(job_.Photos[photo].FileName);
    failure.TargetName = std::move(target);
    failure.Kind = kind;
    // Secrets are removed before the text is shortened: cut first, a password lying across the
    // limit would leave a piece that no longer matches.
    failure.Detail = OneLine(RedactSecrets(detail, Secrets()));
    result_.Failures.push_back(std::move(failure));
    return result_.Failures.back();
  }

  // Gathered anew for each failure, so the service token is the one held at that moment. The
  // passwords of all targets are included, not only those of the one that failed.
  std::vector<std::string> Secrets() const {
    std::vector<std::string> secrets = {author_.ZentaroPassword};
    if (result_.Service)
      secrets.push_back(result_.Service->Token);
    for (const TKovraSiteSettings& target : job_.Targets) {
      secrets.push_back(target.UploadPassword);
      secrets.push_back(target.UploadKeyPassphrase);
    }
    return secrets;
  }

  // Sends one photo everywhere and turns exceptions other than lack of memory into failures, so
  // that the next photo still gets its turn. On each return inside the outer try, the photo's
  // whole share of the progress has been accounted for.
  TPhotoOutcome SendPhoto(std::size_t i, const TZentaroAuthorFields& service_author) {
    TPhotoOutcome outcome;
    TUploadPhoto& photo = job_.Photos[i];
    const std::uint64_t budget = budgets_[i];
    const std::size_t transfers = TransfersPerPhoto();
    if (Cancelled()) {
      // A photo whose turn comes after the cancel gets one failure for each chosen destination, so
      // the report shows everything it missed.
      if (job_.UseService)
        Fail(i, ServiceName(), TUploadFailureKind::Cancelled);
      for (const TKovraSiteSettings& target : job_.Targets)
        if (target.UploadActive)
          Fail(i, target.UploadName, TUploadFailureKind::Cancelled);
      meter_->Finished(budget * transfers);
      return outcome;
    }
    try {
      TUploadCopy copy;
      try {
        copy = BuildUploadCopy(photo, file_buffer_, &outcome.Stamped);
      } catch (const std::exception& e) {
        // The target name stays empty because the failure belongs to the photo, not to one
        // destination; nothing is sent.
        Fail(i, {}, TUploadFailureKind::UnreadableFile, e.what());
        meter_->Finished(budget * transfers);
        return outcome;
      }
      const TBodyParts body = copy.Parts();
      std::size_t left = transfers;
      std::size_t reached = 0;
      // Called once after each transfer, whether it arrived or not. left then counts the transfers
      // not yet accounted for, which the handler below relies on.
      const auto finished = [&](bool arrived) {
        meter_->Finished(budget);
        --left;
        if (arrived) {
          ++reached;
          outcome.Uploaded = true;
        }
      };
      try {
        if (job_.UseService)
          finished(SendToService(i, service_author, body, budget));
        for (std::size_t t = 0; t < job_.Targets.size(); ++t) {
          if (!job_.Targets[t].UploadActive)
            continue;
          finished(SendToTarget(i, t, body, budget));
        }
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const std::exception& e) {
        Fail(i, {}, TUploadFailureKind::Error, e.what());
        // The transfer that threw never reached finished, so it is still in left. If the second of
        // three throws, left is 2 and the budgets of the second and third are added here; the
        // third is not tried.
        meter_->Finished(budget * left);
      }
      // Without the first test, a photo with no destination would count as complete, since 0
      // equals 0.
      outcome.Complete = transfers > 0 && reached == transfers;
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      Fail(i, {}, TUploadFailureKind::Error, e.what());
    }
    return outcome;
  }

  // True when the service took the file.
  bool SendToService(std::size_t i, const TZentaroAuthorFields& service_author,
                     const TBodyParts& body, std::uint64_t budget) {
    // Tested before the cancel flag, so a refused login is reported as such even when the run was
    // cancelled during this photo.
    if (!logged_in_) {
      Fail(i, ServiceName(), TUploadFailureKind::ServiceDenied);
      return false;
    }
    if (Cancelled()) {
      Fail(i, ServiceName(), TUploadFailureKind::Cancelled);
      return false;
    }
    TUploadPhoto& photo = job_.Photos[i];
    TStageTeller teller(hooks_, i, FileNameOnly(photo.FileName), ServiceName());
    if (ZentaroPutFile(*result_.Service, service_author, photo.Service, body,
                       ControlFor(budget, teller), job_.Web))
      return true;
    // Takes the last asset as this photo's, so the list must not be empty after a failed
    // ZentaroPutFile. Its Created flag tells a refused asset from a refused file.
    const TKovraZentaroAsset& asset = *result_.Service->Assets.back();
    // The call returns only false, so the cancel flag is asked again to keep a cancelled transfer
    // from being reported as a fault of the service.
    if (Cancelled())
      Fail(i, ServiceName(), TUploadFailureKind::Cancelled);
    else
      Fail(i, ServiceName(),
           asset.Created ? TUploadFailureKind::ServiceUpload : TUploadFailureKind::AssetNotCreated);
    return false;
  }

  // True when the target took the file.
  bool SendToTarget(std::size_t i, std::size_t t, const TBodyParts& body, std::uint64_t budget) {
    // The checks that need no connection come first, and the agency number is taken last, so a
    // photo turned away by any of them uses up no number.
    const TKovraSiteSettings& target = job_.Targets[t];
    if (Cancelled()) {
      Fail(i, target.UploadName, TUploadFailureKind::Cancelled);
      return false;
    }
    if (given_up_[t]) {
      Fail(i, target.UploadName, *given_up_[t]);
      return false;
    }
    // A protocol written by a newer version is never taken for plain FTP,
    // which would send the password in the clear.
    if (!ProtocolOfName(target.UploadProtocol)) {
      Fail(i, target.UploadName, TUploadFailureKind::UnknownProtocol);
      return false;
    }
    const TUploadPhoto& photo = job_.Photos[i];
    const bool agency = IsAgencySource(target.UploadSource);
    std::string remote = FileNameOnly(photo.FileName);
    if (agency) {
      if (!IsSafeAgencyNamePart(target.UploadSource) || !IsSafeAgencyNamePart(author_.Photocode)) {
        Fail(i, target.UploadName, TUploadFailureKind::AgencyNameRefused);
        return false;
      }
      // The number is stored as handed out before the file goes, so a crash
      // or another program uploading at once never gets it again.
      TDailyNumber number;
      try {
        // With the hook the number comes from the stored counter; without it, from author_, which
        // is why the counter is moved on just below.
        number = hooks_.NextAgencyNumber ? hooks_.NextAgencyNumber() : NextDailyNumber(author_);
      } catch (const std::exception& e) {
        Fail(i, target.UploadName, TUploadFailureKind::CounterNotStored, e.what());
        return false;
      }
      // Done before the transfer, so a failed store still uses up its number: after number 7 the
      // counter stands at 8 whatever the server answers.
      author_.CounterDate = number.Date;
      author_.DailyCounter = number.Number + 1;
      remote = AgencyName(number.Date, target.UploadSource, author_.Photocode, number.Number);
    }
    // Agency files are shown under the agency name, though a failure's PhotoName remains the
    // photo's own file name.
    TStageTeller teller(hooks_, i, remote, target.UploadName);
    const TFtpOutcome ftp = RemotePutFile(body, RemoteTargetOf(target, job_.KnownHostsFile), remote,
                                          ControlFor(budget, teller), job_.Web);
    if (!ftp.Stored) {
      // Marks the whole run, so the remaining targets and photos are recorded as cancelled and not
      // tried.
      if (ftp.Failure == TFtpFailure::Cancelled)
        result_.Cancelled = true;
      TUploadFailure& failure =
          Fail(i, target.UploadName, UploadFailureKindOf(ftp.Failure), ftp.Detail);
      // Added through the reference Fail returned, so no other failure may be recorded in between.
      failure.Held = ftp.Held;
      failure.Size = ftp.Size;
      failure.Fingerprint = ftp.Fingerprint;
      failure.TrustedFingerprint = ftp.TrustedFingerprint;
      // Waiting for a dead or jammed server or a wrong password again for
      // every photo would only cost the photographer time; a server whose
      // identity was refused stays refused for the whole run.
      switch (ftp.Failure) {
        // The entry belongs to this target alone and lasts for the run. If the first of three
        // photos cannot reach it, the other two are recorded as NotTriedNotReachable without a
        // connection, while other targets go on.
        case TFtpFailure::NotReachable:
        case TFtpFailure::NotSecure:
        case TFtpFailure::SecureFailed:
          given_up_[t] = TUploadFailureKind::NotTriedNotReachable;
          break;
        case TFtpFailure::LoginRefused:
        case TFtpFailure::KeyFile:
          given_up_[t] = TUploadFailureKind::NotTriedLoginRefused;
          break;
        case TFtpFailure::TimedOut:
          given_up_[t] = TUploadFailureKind::NotTriedStalled;
          break;
        case TFtpFailure::CertificateNotTrusted:
        case TFtpFailure::HostKeyUnknown:
        case TFtpFailure::HostKeyChanged:
          given_up_[t] = TUploadFailureKind::NotTriedIdentity;
          break;
        // The remaining failures, such as a refused store or a broken connection, concern this
        // file only, so the next photo tries the target again.
        default:
          break;
      }
      return false;
    }
    // Only agency files get a local copy, saved under the agency name they were sent with.
    if (!agency)
      return true;
    if (job_.SaveUploadedFile) {
      const std::string error = SaveLocalCopy(photo.FileName, job_.FolderToSaveUploadedFile, remote,
                                              body, job_.ProtectedFiles);
      // The file has already arrived, so the result stays true: a photo can count as complete and
      // still have this line in the report.
      if (!error.empty())
        Fail(i, target.UploadName, TUploadFailureKind::LocalCopyNotSaved, error);
    }
    return true;
  }

  TUploadJob& job_;
  const TUploadHooks& hooks_;
  TUploadResult& result_;
  TKovraAuthorSettings& author_;
  bool logged_in_ = false;
  // One entry per target, at the same index as job_.Targets; a value is the reason given for later
  // photos.
  std::vector<std::optional<TUploadFailureKind>> given_up_;
  std::vector<std::uint64_t> budgets_;
  TProgressMeter* meter_ = nullptr;
  // One buffer for every photo's file: the run holds one file's worth.
  std::vector<std::uint8_t> file_buffer_;
};

}  // namespace

// The name comes from the source list, with a fixed text should the entry not be there.
std::string ServiceName() {
  for (const TCodeAndNameRecord& source : SourcesArray)
    if (source.Code == "zentaro")
      return std::string(source.EnglishName);
  return "Zentaro";
}

// The switch has no default, so a compiler can warn when a new TFtpFailure is not mapped. None is
// no failure and ends as Error, like any value outside the list.
TUploadFailureKind UploadFailureKindOf(TFtpFailure failure) {
  switch (failure) {
    case TFtpFailure::NotReachable:
      return TUploadFailureKind::NotReachable;
    case TFtpFailure::LoginRefused:
      return TUploadFailureKind::LoginRefused;
    case TFtpFailure::ServerReply:
      return TUploadFailureKind::ServerReply;
    case TFtpFailure::TimedOut:
      return TUploadFailureKind::TimedOut;
    case TFtpFailure::BrokeOff:
      return TUploadFailureKind::BrokeOff;
    case TFtpFailure::Incomplete:
      return TUploadFailureKind::Incomplete;
    case TFtpFailure::Cancelled:
      return TUploadFailureKind::Cancelled;
    case TFtpFailure::BadName:
      return TUploadFailureKind::BadName;
    case TFtpFailure::NotSecure:
      return TUploadFailureKind::NotSecure;
    case TFtpFailure::SecureFailed:
      return TUploadFailureKind::SecureFailed;
    case TFtpFailure::CertificateNotTrusted:
      return TUploadFailureKind::CertificateNotTrusted;
    case TFtpFailure::HostKeyUnknown:
      return TUploadFailureKind::HostKeyUnknown;
    case TFtpFailure::HostKeyChanged:
      return TUploadFailureKind::HostKeyChanged;
    case TFtpFailure::KeyFile:
      return TUploadFailureKind::KeyFile;
    case TFtpFailure::None:
      break;
  }
  return TUploadFailureKind::Error;
}

TRemoteTarget RemoteTargetOf(const TKovraSiteSettings& target,
                             const std::filesystem::path& known_hosts) {
  TRemoteTarget remote;
  // An unknown protocol would become plain FTP here, so callers must test ProtocolOfName first, as
  // SendToTarget does.
  remote.Protocol = ProtocolOfName(target.UploadProtocol).value_or(TUploadProtocol::Ftp);
  remote.Host = target.UploadUrl;
  remote.Port = target.UploadPort;
  remote.User = target.UploadUser;
  remote.Password = target.UploadPassword;
  remote.KeyFile = target.UploadKeyFile;
  remote.KeyPassphrase = target.UploadKeyPassphrase;
  // A stored text that is no fingerprint pins nothing: the system's store
  // decides, as for a target nobody pinned.
  remote.TrustedCertificate = ParseFingerprint(target.UploadCertFingerprint);
  remote.KnownHostsFile = known_hosts;
  return remote;
}

TUploadResult RunUpload(TUploadJob job, const TUploadHooks& hooks) {
  TUploadResult result;
  // Copied before the run starts, since TRun reads the author's fields and moves the counter in
  // the result.
  result.Author = job.Author;
  TRun(job, hooks, result).Execute();
  return result;
}

}  // namespace kovra
