// kovra-cli upload: the same run as the window's Upload command. The check
// messages are printed instead of shown, the main-photo question is answered
// "go on" only with --no-main-photo-ok, the targets named on the command line
// replace the target dialog's choice, and the report is printed at the end.
// Ctrl+C ends the run after the transfer under way.
#include "app/cli_upload.h"

#include <csignal>

#include <atomic>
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
#include "settings/kovra_settings.h"
#include "settings/kovra_strings.h"
#include "upload/kovra_upload_checks.h"
#include "upload/kovra_upload_report.h"
#include "upload/kovra_upload_run.h"

namespace kovra::cli {

namespace {

std::atomic<bool> g_cancel{false};

extern "C" void CancelOnInterrupt(int) {
  g_cancel = true;
}

// The first Ctrl+C asks the run to stop after the current transfer; a second
// one ends the program at once (the handler is reset after the first).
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

void PrintMessage(const TUploadMessage& message) {
  std::cerr << message.title << '\n' << message.text << '\n';
}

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

  // Every file must load before anything is sent.
  std::vector<std::unique_ptr<TPhoto>> photos;
  for (const std::string& file : o.files) {
    try {
      if (!std::filesystem::is_regular_file(file))
        throw EFileError("File not found \"" + file + "\"");
      photos.push_back(std::make_unique<TPhoto>(file, settings));
    } catch (const EKovraError& e) {
      throw ECommandError(file + ": " + e.what());
    }
  }

  std::vector<TCheckedPhoto> checked;
  for (const auto& photo : photos)
    checked.push_back(CheckedPhotoOf(*photo));
  for (const TUploadCheck& check : FailedUploadChecks(author, checked)) {
    PrintMessage(check.message);
    if (check.stop != TUploadStop::NoMainPhoto || !o.no_main_photo_ok)
      return 1;
  }

  TUploadJob job;
  job.Author = author;
  job.Targets = ChosenTargets(settings, o.targets);
  job.UseService = o.service;
  if (!HasUploadDestination(job.Targets, job.UseService))
    throw ECommandError("no active target and no --service: nothing to upload to");
  job.CollectionName = CollectionNameAt(process::Now());
  job.SaveUploadedFile = settings.SaveUploadedFile();
  job.FolderToSaveUploadedFile = settings.FolderToSaveUploadedFile();
  for (const auto& photo : photos) {
    job.Photos.push_back(TakeUploadPhoto(*photo));
    job.ProtectedFiles.push_back(photo->FileName());
  }

  int uploaded = 0;
  TUploadHooks hooks;
  // Each agency number is stored before it is used, under the configuration's
  // lock, so a window uploading at the same time never gets it too.
  hooks.NextAgencyNumber = [config = ConfigPath(o.config)] { return TakeDailyNumber(config); };
  hooks.PhotoDone = [&uploaded](std::size_t, const TPhotoOutcome& outcome) {
    if (outcome.Uploaded)
      std::cerr << Tr(rs::FilesUploaded) << ' ' << ++uploaded << '\n';
  };
  g_cancel = false;
  hooks.Cancel = &g_cancel;
  const TInterruptCancels interrupt;
  const TUploadResult result = RunUpload(std::move(job), hooks);

  std::cout << UploadReportText(result, result.Author) << '\n';
  const bool complete = result.Failures.empty() && result.UploadedCount == result.CheckedCount;
  return complete ? 0 : 1;
}

}  // namespace kovra::cli
