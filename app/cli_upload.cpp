// kovra-cli upload: the same run as the window's Upload command. The check
// messages are printed instead of shown, the main-photo question is answered
// "go on" only with --no-main-photo-ok (and then not printed), the targets
// named on the command line replace the target dialog's choice, what each
// transfer is doing is printed on standard error as it goes, and the report
// is printed at the end. Whatever came from a server is printed with its
// control characters escaped. Ctrl+C ends the transfer under way at once.
#include "app/cli_upload.h"

#include <csignal>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/cli_common.h"
#include "base/kovra_errors.h"
#include "base/kovra_process.h"
#include "model/kovra_photo.h"
#include "settings/kovra_known_hosts.h"
#include "settings/kovra_settings.h"
#include "settings/kovra_strings.h"
#include "upload/kovra_printable.h"
#include "upload/kovra_server_trust.h"
#include "upload/kovra_upload_checks.h"
#include "upload/kovra_upload_report.h"
#include "upload/kovra_upload_run.h"
#include "upload/kovra_upload_save.h"

namespace kovra::cli {

namespace {

std::atomic<bool> g_cancel{false};

extern "C" void CancelOnInterrupt(int) {
  g_cancel = true;
}

// The first Ctrl+C ends the transfer under way and the run after it (the
// report is still printed); a second one ends the program at once (the
// handler is reset after the first).
class TInterruptCancels {
 public:
  TInterruptCancels() {
    struct sigaction action {};
    action.sa_handler = CancelOnInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous_);
  }
  ~TInterruptCancels() { sigaction(SIGINT, &previous_, nullptr); }
  TInterruptCancels(const TInterruptCancels&) = delete;
  TInterruptCancels& operator=(const TInterruptCancels&) = delete;

 private:
  struct sigaction previous_ {};
};

struct TOptions {
  std::optional<std::filesystem::path> config;
  std::vector<std::string> targets;
  bool service = false;
  bool no_main_photo_ok = false;
  std::vector<std::string> files;
};

TOptions Parse(const std::vector<std::string>& args) {
  TOptions o;
  bool seen_upload = false;
  bool only_files = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const auto value = [&]() -> const std::string& { return OptionValue(args, i); };
    if (only_files || a.empty() || a[0] != '-' || a == "-") {
      if (seen_upload)
        o.files.push_back(a);
      seen_upload = true;  // the word "upload" itself
    } else if (a == "--") {
      only_files = true;
    } else if (a == "--config") {
      o.config = value();
    } else if (a == "--target") {
      o.targets.push_back(value());
    } else if (a == "--service") {
      o.service = true;
    } else if (a == "--no-main-photo-ok") {
      o.no_main_photo_ok = true;
    } else {
      throw TUsageError{"unknown option: " + a};
    }
  }
  if (o.files.empty())
    throw TUsageError{"no files given"};
  return o;
}

// A target name as a shell takes it back as one word.
std::string ShellWord(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void PrintMessage(const TUploadMessage& message) {
  std::cerr << PrintableText(message.title) << '\n' << PrintableText(message.text) << '\n';
}

// What each transfer is doing, one line when its stage changes and, while
// it sends, at most one line every few seconds: a terminal should show the
// upload moving, not scroll away under it.
class TStagePrinter {
 public:
  void operator()(const TUploadStage& stage) {
    const auto now = std::chrono::steady_clock::now();
    const bool same_transfer =
        printed_ && stage.Photo == last_.Photo && stage.TargetName == last_.TargetName;
    if (same_transfer && stage.Stage == last_.Stage &&
        (stage.Stage != TTransferStage::Sending || stage.Percent == last_.Percent ||
         now - last_time_ < kSendingInterval))
      return;
    std::cerr << PrintableText(UploadStageText(stage), false) << '\n';
    printed_ = true;
    last_ = stage;
    last_time_ = now;
  }

 private:
  static constexpr std::chrono::seconds kSendingInterval{3};
  bool printed_ = false;
  TUploadStage last_;
  std::chrono::steady_clock::time_point last_time_;
};

// The configured targets, active as configured or, when names are given,
// exactly the targets of those names.
std::vector<TKovraSiteSettings> ChosenTargets(const TKovraSettings& settings,
                                              const std::vector<std::string>& names) {
  std::vector<TKovraSiteSettings> targets;
  for (int i = 0; i < settings.UploadSettingsList().Count(); ++i)
    targets.push_back(settings.UploadSettingsList().Items(i));
  if (names.empty())
    return targets;
  const std::set<std::string> wanted(names.begin(), names.end());
  std::set<std::string> found;
  for (TKovraSiteSettings& target : targets) {
    target.UploadActive = wanted.contains(target.UploadName);
    if (target.UploadActive)
      found.insert(target.UploadName);
  }
  for (const std::string& name : wanted)
    if (!found.contains(name))
      throw ECommandError("no target named \"" + name + "\"");
  return targets;
}

}  // namespace

int RunUploadCommand(const std::vector<std::string>& args) {
  const TOptions o = Parse(args);
  TKovraSettings settings;
  RequireReadableConfiguration(LoadCliSettings(settings, o.config));
  const TKovraAuthorSettings author = settings.AuthorSettingsList().Count() > 0
                                          ? settings.AuthorSettingsList().Items(0)
                                          : TKovraAuthorSettings{};

  // Every file must load before anything is sent. A photo is named by its
  // full path, as the window names it: its folder is where the local copy
  // goes, and its name is what the service is told.
  std::vector<std::unique_ptr<TPhoto>> photos;
  for (const std::string& file : o.files) {
    try {
      if (!std::filesystem::is_regular_file(file))
        throw EFileError("File not found \"" + file + "\"");
      photos.push_back(
          std::make_unique<TPhoto>(std::filesystem::absolute(file).lexically_normal(), settings));
    } catch (const EKovraError& e) {
      throw ECommandError(PrintableText(file + ": " + e.what()));
    } catch (const std::filesystem::filesystem_error& e) {
      throw ECommandError(PrintableText(file + ": " + e.what()));
    }
  }

  std::vector<TCheckedPhoto> checked;
  for (const auto& photo : photos)
    checked.push_back(CheckedPhotoOf(*photo));
  for (const TUploadCheck& check : FailedUploadChecks(author, checked)) {
    if (check.stop == TUploadStop::NoMainPhoto && o.no_main_photo_ok)
      continue;  // answered "go on" on the command line: nothing to ask
    PrintMessage(check.message);
    return 1;
  }

  // The photos are loaded as they are on disk, so there are no edits to save
  // here; the rule is the window's all the same.
  std::vector<TPhoto*> loaded;
  for (const auto& photo : photos)
    loaded.push_back(photo.get());
  const std::vector<TSaveFailure> unsaved = SaveBeforeUpload(loaded);
  if (!unsaved.empty())
    PrintMessage(UnsavedPhotosMessage(unsaved));
  std::vector<std::size_t> every;
  for (std::size_t i = 0; i < photos.size(); ++i)
    every.push_back(i);
  const TTickedSplit split = SplitUnsaved(every, unsaved);

  TUploadJob job;
  job.Author = author;
  job.Targets = ChosenTargets(settings, o.targets);
  job.UseService = o.service;
  if (!HasUploadDestination(job.Targets, job.UseService))
    throw ECommandError("no active target and no --service: nothing to upload to");
  job.CollectionName = CollectionNameAt(process::Now());
  job.ZentaroProxy = settings.ZentaroProxy();
  job.SaveUploadedFile = settings.SaveUploadedFile();
  job.FolderToSaveUploadedFile = settings.FolderToSaveUploadedFile();
  for (const std::size_t index : split.send)
    job.Photos.push_back(TakeUploadPhoto(*photos[index]));
  job.NotSaved = split.not_saved;
  for (const auto& photo : photos)
    job.ProtectedFiles.push_back(photo->FileName());
  job.KnownHostsFile = KnownHostsFileOf(ConfigPath(o.config));

  int uploaded = 0;
  TUploadHooks hooks;
  // Each agency number is stored before it is used, under the configuration's
  // lock, so a window uploading at the same time never gets it too.
  hooks.NextAgencyNumber = [config = ConfigPath(o.config)] { return TakeDailyNumber(config); };
  hooks.PhotoDone = [&uploaded](std::size_t, const TPhotoOutcome& outcome) {
    if (outcome.Uploaded)
      std::cerr << Tr(rs::FilesUploaded) << ' ' << ++uploaded << '\n';
  };
  TStagePrinter print_stage;
  hooks.Stage = [&print_stage](const TUploadStage& stage) { print_stage(stage); };
  g_cancel = false;
  hooks.Cancel = &g_cancel;
  const TInterruptCancels interrupt;
  const TUploadResult result = RunUpload(std::move(job), hooks);

  std::cout << PrintableText(UploadReportText(result, result.Author)) << '\n';
  // A server met for the first time is never trusted here: the user compares
  // the fingerprint with the one the server's owner gave and trusts it.
  for (const TTrustOffer& offer : TrustOffers(result.Failures))
    std::cerr << PrintableText("kovra-cli settings trust " + ShellWord(offer.TargetName) + " " +
                               offer.Fingerprint)
              << '\n';
  // A local copy or a counter the settings ask for that was not written is
  // a failure line too, so the status is not 0 for it either.
  const bool complete = result.Failures.empty() && result.CompleteCount == result.CheckedCount;
  return complete ? 0 : 1;
}

}  // namespace kovra::cli
