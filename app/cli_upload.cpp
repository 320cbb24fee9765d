// kovra-cli upload: the window's Upload command without windows. The check
// messages are printed instead of shown, the main-photo question is answered
// "go on" only with --no-main-photo-ok (and then not printed), and the
// targets named on the command line replace the target dialog's choice. The
// photos are queued in the outbox and the outbox then works them off: what
// each transfer is doing is printed on standard error as it goes, and the
// report is printed once every item of this upload has ended (or waits for
// the user). Whatever came from a server is printed with its control
// characters escaped. Ctrl+C ends the transfer under way at once; what is
// left waits in the outbox.
#include "app/cli_upload.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/cli_common.h"
#include "app/cli_outbox.h"
#include "base/kovra_errors.h"
#include "base/kovra_process.h"
#include "model/kovra_photo.h"
#include "settings/kovra_known_hosts.h"
#include "settings/kovra_settings.h"
#include "settings/kovra_strings.h"
#include "upload/kovra_outbox_journal.h"
#include "upload/kovra_outbox_queue.h"
#include "upload/kovra_outbox_report.h"
#include "upload/kovra_printable.h"
#include "upload/kovra_server_trust.h"
#include "upload/kovra_upload_checks.h"
#include "upload/kovra_upload_report.h"
#include "upload/kovra_upload_run.h"
#include "upload/kovra_upload_save.h"
#include "upload/kovra_web_mac.h"
#include "upload/kovra_zentaro_fields.h"

namespace kovra::cli {

namespace {

namespace fs = std::filesystem;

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

  // Queued first: each photo's copy is spooled and each agency number stored
  // (under the configuration's lock, so a window uploading at the same time
  // never gets it too) before anything is sent. Then the outbox works this
  // batch off; what it cannot send now (a target that waits for the user,
  // an interrupt) stays in the outbox for "kovra-cli outbox run".
  TOutboxJournal journal(TOutboxJournal::DefaultFolder());
  const fs::path config = ConfigPath(o.config);
  TUploadPreparation preparation(journal, [&config] { return TakeDailyNumber(config); });
  const TQueuedUpload queued = preparation.Queue(std::move(job));
  for (const TUploadFailure& failure : queued.Failures)
    if (failure.Kind == TUploadFailureKind::CounterNotStored) {
      std::cerr << PrintableText(FailureLines({failure}).front()) << '\n';
      break;
    }
  const bool finished = WorkOutbox(journal.Folder(), config, {queued.Batch});

  // The collection gathers what this upload brought to the service, once
  // every item of it has ended (not after an interrupt).
  const TUploadResult result =
      finished ? FinishOutboxBatch(journal, queued, author, settings.ZentaroProxy())
               : OutboxBatchResult(queued, journal.ItemsOfBatch(queued.Batch), author);
  std::cerr << Tr(rs::FilesUploaded) << ' ' << result.UploadedCount << '\n';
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
