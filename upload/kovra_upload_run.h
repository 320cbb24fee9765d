// One upload run without a window: every ticked photo's upload copy is sent
// to the service and to every active FTP target in list order, agency files
// get agency names with the daily counter and a local copy, and the outcome
// of every photo and target is recorded for the report.
//
// The run owns copies of everything it reads (TUploadJob), so it can run on a
// worker thread while the window goes on; it tells its progress and what
// each transfer is doing through hooks called on the thread that runs it, and
// its cancel flag reaches the transfer under way.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "settings/kovra_daily_counter.h"
#include "settings/kovra_settings_items.h"
#include "upload/kovra_transfer_control.h"
#include "upload/kovra_upload_copy.h"
#include "upload/kovra_web_mac.h"
#include "upload/kovra_zentaro.h"

namespace kovra {

// A ticked photo that is not sent, and why (it could not be saved before
// the upload).
struct TUnsentPhoto {
  std::string FileName;  // full path
  std::string Reason;
};

struct TUploadJob {
  // The first author; its counter moves with every agency file.
  TKovraAuthorSettings Author;
  // The working copy of the targets with the active flags of this run.
  std::vector<TKovraSiteSettings> Targets;
  // Send to the service too (the target dialog's service box).
  bool UseService = false;
  // The title of the service collection (CollectionNameAt).
  std::string CollectionName;
  // The proxy of the service's requests (the setting ZentaroProxy); empty:
  // direct.
  std::string ZentaroProxy;
  bool SaveUploadedFile = true;
  std::string FolderToSaveUploadedFile;
  // The ticked photos in list order.
  std::vector<TUploadPhoto> Photos;
  // Ticked photos left out because they could not be saved (see
  // kovra_upload_save.h): counted among the ticked photos and reported.
  std::vector<TUnsentPhoto> NotSaved;
  // Every photo file the user has loaded: a local copy never replaces one.
  std::vector<std::filesystem::path> ProtectedFiles;
  // The known-hosts file the SFTP targets' keys are checked against
  // (KnownHostsFileOf the configuration file).
  std::filesystem::path KnownHostsFile;
  TWebTestOptions Web;
};

// Why a photo did not reach a target, or what went wrong around a transfer.
enum class TUploadFailureKind {
  UnreadableFile,         // the copy could not be built (no target tried)
  NotReachable,           // the FTP target gave no connection or greeting
  LoginRefused,           // the FTP target refused the login
  ServerReply,            // the FTP target refused the store
  TimedOut,               // nothing moved for too long
  BrokeOff,               // the connection broke during the store
  Incomplete,             // the server confirmed a file that is not whole
  BadName,                // the file name cannot travel in an FTP command
  Cancelled,              // the user cancelled the run before or during this transfer
  NotTriedNotReachable,   // the target could not be reached earlier in the run
  NotTriedLoginRefused,   // the target refused the login earlier in the run
  NotTriedStalled,        // the target stopped taking data earlier in the run
  NotSaved,               // the photo could not be saved before the upload
  AgencyNameRefused,      // the source or photocode holds "/", "\" or a control character
  ServiceDenied,          // the service refused the login: nothing went there
  AssetNotCreated,        // the service did not create the asset
  ServiceUpload,          // the service did not take the file
  LocalCopyNotSaved,      // sent, but the local copy could not be written
  CounterNotStored,       // not sent: the daily counter could not be stored
  NotSecure,              // the FTPS target does not offer TLS: nothing went in the clear
  SecureFailed,           // the TLS or SSH handshake failed
  CertificateNotTrusted,  // the FTPS target's certificate is not trusted (Fingerprint)
  HostKeyUnknown,         // the SFTP target's key is not known yet (Fingerprint)
  HostKeyChanged,         // the SFTP target shows another key than the one trusted
  KeyFile,                // the SFTP target's key file cannot be read
  UnknownProtocol,        // the target's protocol is not one this program knows
  NotTriedIdentity,       // the target's identity was refused earlier in the run
  Error,                  // anything else that ended the photo's turn
};

struct TUploadFailure {
  // Index into TUploadJob::Photos; kNotInJob for a photo of NotSaved.
  static constexpr std::size_t kNotInJob = static_cast<std::size_t>(-1);
  std::size_t Photo = 0;
  std::string PhotoName;   // its file name without the folder
  std::string TargetName;  // the target's name, the service's name, or empty
  TUploadFailureKind Kind = TUploadFailureKind::Error;
  std::string Detail;  // one line, never a secret; may be empty
  // For Incomplete: the bytes the server holds and the bytes sent.
  std::uint64_t Held = 0;
  std::uint64_t Size = 0;
  // For a refused identity (CertificateNotTrusted, HostKeyUnknown,
  // HostKeyChanged): what the server showed, and what is trusted instead
  // (empty when nothing is), as the user compares and types them.
  std::string Fingerprint{};
  std::string TrustedFingerprint{};
};

// What became of one photo.
struct TPhotoOutcome {
  // The copy was started (the file is a JPEG), so the IPTC marks of an
  // upload (StampUploadIPTC) belong in the photo in memory too.
  bool Stamped = false;
  // The photo reached at least one target.
  bool Uploaded = false;
  // The photo reached every chosen target (the service included).
  bool Complete = false;
};

// What one transfer is doing, for the status bar and kovra-cli.
struct TUploadStage {
  TTransferStage Stage = TTransferStage::Connecting;
  std::size_t Photo = 0;   // index into TUploadJob::Photos
  std::string FileName;    // the name it is sent under (the agency name, or the photo's own)
  std::string TargetName;  // the target's name, or the service's
  int Percent = 0;         // share of the body the server took, 0 to 100
};

struct TUploadHooks {
  // After each photo, with its index in the job.
  std::function<void(std::size_t photo, const TPhotoOutcome& outcome)> PhotoDone;
  // Bytes handled so far and in all (estimated from the files' sizes), told
  // when the share grows by a thousandth or more. Bytes count as handled
  // once the server took them, not when they went into our socket.
  std::function<void(std::uint64_t done, std::uint64_t total)> Progress;
  // When a transfer starts, changes its stage, or its percentage changes.
  std::function<void(const TUploadStage& stage)> Stage;
  // Hands out the daily number of the next agency file, the counter past it
  // stored before (TakeDailyNumber of the configuration file), so that no
  // number goes out twice, not to two programs and not after a crash. A
  // raised error sends nothing to that target and is reported. Without it
  // the run numbers from the job's author in memory.
  std::function<TDailyNumber()> NextAgencyNumber;
  // Set from another thread to end the run: the transfer under way ends
  // within about a second (a partial file on the server is deleted), and no
  // other transfer starts.
  const std::atomic<bool>* Cancel = nullptr;
};

struct TUploadResult {
  int CheckedCount = 0;   // every photo of the job, those left out as not saved included
  int UploadedCount = 0;  // photos that reached at least one target
  int CompleteCount = 0;  // photos that reached every chosen target
  bool Cancelled = false;
  // The service state, when the service was chosen.
  std::unique_ptr<TKovraZentaroUpload> Service;
  std::vector<TUploadFailure> Failures;  // in the order they happened
  TKovraAuthorSettings Author;           // the author with the counter as the run left it
};

// Runs the upload. Never throws for a photo, a target or the network; only
// running out of memory (or a hook) raises.
TUploadResult RunUpload(TUploadJob job, const TUploadHooks& hooks = {});

// The DAM service's name as reports and progress texts show it.
std::string ServiceName();

// The report's kind of a failed FTP, FTPS or SFTP store.
TUploadFailureKind UploadFailureKindOf(TFtpFailure failure);

// How a target is reached, for a target whose protocol is known
// (ProtocolOfName); known_hosts is Kovra's known-hosts file for SFTP.
TRemoteTarget RemoteTargetOf(const TKovraSiteSettings& target,
                             const std::filesystem::path& known_hosts);

}  // namespace kovra
