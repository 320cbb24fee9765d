/*
 * Lists, retries, cancels, clears and sends the items of the outbox journal. RunOutboxCommand
 * parses the arguments, opens the journal in the default folder and either works on it directly
 * or, for run, loads the settings and hands over to WorkOutbox. WorkOutbox drives RunOutbox with
 * callbacks that print to standard error, while g_stop carries a Ctrl+C from the signal handler to
 * the sender and into the return value. Lists and counts go to standard output.
 */
#include "app/cli_outbox.h"

#include <csignal>

#include <atomic>
#include <chrono>
#include <iostream>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/cli_common.h"
#include "settings/kovra_lists.h"
#include "settings/kovra_settings.h"
#include "upload/kovra_outbox_journal.h"
#include "upload/kovra_outbox_queue.h"
#include "upload/kovra_outbox_report.h"
#include "upload/kovra_outbox_sender.h"
#include "upload/kovra_printable.h"
#include "upload/kovra_upload_report.h"

namespace kovra::cli {

namespace {

namespace fs = std::filesystem;

// Written by the signal handler, which can be handed no context, and shared with the sender
// through options.Cancel; hence a global, and an atomic one.
std::atomic<bool> g_stop{false};

extern "C" void StopOnInterrupt(int) {
  g_stop = true;
}

// The first Ctrl+C stops the transfer under way; a second one ends the
// program at once (the handler is reset after the first).
class TInterruptStops {
 public:
  TInterruptStops() {
    struct sigaction action {};
    action.sa_handler = StopOnInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous_);
  }
  // Puts back whatever handler was in force before, also when RunOutbox throws.
  ~TInterruptStops() { sigaction(SIGINT, &previous_, nullptr); }
  TInterruptStops(const TInterruptStops&) = delete;
  TInterruptStops& operator=(const TInterruptStops&) = delete;

 private:
  struct sigaction previous_ {};
};

nlohmann::ordered_json ItemJson(const TOutboxItem& item) {
  nlohmann::ordered_json j;
  j["Id"] = item.Id;
  j["Batch"] = item.Batch;
  j["Photo"] = item.Photo;
  j["Target"] = OutboxTargetName(item);
  j["Service"] = item.Kind == TOutboxKind::Service;
  j["Remote"] = item.Remote;
  j["State"] = OutboxStateName(item.State);
  j["Attempts"] = item.Attempts;
  j["Bytes"] = item.Bytes;
  // The key appears only for a waiting item with a time above zero, so a reader of the JSON must
  // allow for its absence, as for Reason.
  if (item.State == TOutboxState::Waiting && item.NextAttempt > 0)
    j["NextAttempt"] = item.NextAttempt;
  const std::string reason = OutboxItemReason(item);
  if (!reason.empty())
    j["Reason"] = reason;
  return j;
}

int List(TOutboxJournal& journal, bool json) {
  const std::vector<TOutboxItem> items = journal.Items();
  if (json) {
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const TOutboxItem& item : items)
      all.push_back(ItemJson(item));
    // dump(-1) writes the whole array on one line. The replace handler puts U+FFFD for invalid
    // UTF-8, where the default would throw over one odd file name.
    std::cout << all.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    return 0;
  }
  for (const TOutboxItem& item : items) {
    std::string line = std::to_string(item.Id) + "  " + OutboxStateName(item.State) + "  " +
                       OutboxTargetName(item) + "  " + item.Remote + "  " + item.Photo;
    if (item.Attempts > 0)
      line += "  (" + std::to_string(item.Attempts) + " failed)";
    const std::string reason = OutboxItemReason(item);
    if (!reason.empty())
      line += ": " + reason;
    std::cout << PrintableText(line, false) << '\n';
  }
  return 0;
}

// What each transfer is doing: one line when its stage changes and, while
// it sends, at most one line every few seconds.
class TProgressPrinter {
 public:
  // A repeated report for the same item and stage is dropped unless it is sending, has a new
  // percentage and comes at least three seconds after the last printed line. With 10% printed at 0
  // s, 12% at 1 s is dropped and 20% at 3 s is printed. A new item or stage prints at once.
  void operator()(const TOutboxProgress& progress) {
    const auto now = std::chrono::steady_clock::now();
    const bool same = printed_ && progress.Item.Id == last_.Item.Id;
    if (same && progress.Stage == last_.Stage &&
        (progress.Stage != TTransferStage::Sending || progress.Percent == last_.Percent ||
         now - last_time_ < kSendingInterval))
      return;
    TUploadStage stage;
    stage.Stage = progress.Stage;
    stage.FileName = progress.Item.Remote;
    stage.TargetName = OutboxTargetName(progress.Item);
    stage.Percent = progress.Percent;
    std::cerr << PrintableText(UploadStageText(stage), false) << '\n';
    // Reached only when a line was printed, so dropped reports do not push the interval forward.
    printed_ = true;
    last_ = progress;
    last_time_ = now;
  }

 private:
  static constexpr std::chrono::seconds kSendingInterval{3};
  bool printed_ = false;
  TOutboxProgress last_;
  std::chrono::steady_clock::time_point last_time_;
};

void PrintDone(const TOutboxItem& item) {
  std::string line =
      item.Remote + " to " + OutboxTargetName(item) + ": " + OutboxStateName(item.State);
  const std::string reason = OutboxItemReason(item);
  if (!reason.empty())
    line += " (" + reason + ")";
  std::cerr << PrintableText(line, false) << '\n';
}

struct TOptions {
  std::optional<fs::path> config;
  std::string action;
  std::vector<std::string> words;
  bool json = false;
};

TOptions Parse(const std::vector<std::string>& args) {
  TOptions o;
  bool seen_outbox = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--config") {
      o.config = OptionValue(args, i);
    } else if (a == "--json") {
      o.json = true;
    } else if (!a.empty() && a[0] == '-') {
      throw TUsageError{"unknown option: " + a};
    } else if (!seen_outbox) {
      seen_outbox = true;  // the word "outbox" itself
    } else if (o.action.empty()) {
      o.action = a;
    } else {
      o.words.push_back(a);
    }
  }
  const bool takes_id = o.action == "retry" || o.action == "cancel";
  if (o.action != "list" && o.action != "run" && o.action != "clear" && !takes_id)
    throw TUsageError{o.action.empty() ? "outbox needs list, run, retry, cancel or clear"
                                       : "unknown outbox command: " + o.action};
  // Checked after the loop, since --json may stand before the action.
  if (o.json && o.action != "list")
    throw TUsageError{"--json goes with outbox list only"};
  if (o.words.size() != (takes_id ? 1u : 0u))
    throw TUsageError{takes_id ? "outbox " + o.action + " takes one item number"
                               : "outbox " + o.action + " takes no arguments"};
  return o;
}

// The whole text must be a number above zero. For "12x" stoll stops after 2 of 3 characters, so
// end and size differ; for an empty text they agree at 0, and the id left at 0 refuses it.
std::int64_t ItemId(const std::string& text) {
  std::size_t end = 0;
  std::int64_t id = 0;
  try {
    id = std::stoll(text, &end);
  } catch (const std::exception&) {
    end = 0;
  }
  if (end != text.size() || id <= 0)
    throw TUsageError{"not an item number: " + text};
  return id;
}

}  // namespace

bool WorkOutbox(const fs::path& folder, const fs::path& config,
                const std::vector<std::int64_t>& batches) {
  TOutboxSenderOptions options;
  options.Folder = folder;
  options.Config = config;
  options.Batches = batches;
  TProgressPrinter printer;
  options.Progress = [&printer](const TOutboxProgress& progress) { printer(progress); };
  options.ItemDone = PrintDone;
  // Cleared before the handler is installed, so that a Ctrl+C right after installing is not lost.
  // A flag left from an earlier call would stop this one.
  g_stop = false;
  options.Cancel = &g_stop;
  const TInterruptStops interrupt;
  RunOutbox(options);
  return !g_stop;
}

int RunOutboxCommand(const std::vector<std::string>& args) {
  const TOptions o = Parse(args);
  const fs::path folder = TOutboxJournal::DefaultFolder();
  TOutboxJournal journal(folder);
  if (o.action == "list")
    return List(journal, o.json);
  if (o.action == "retry" || o.action == "cancel") {
    const std::int64_t id = ItemId(o.words.front());
    const bool done = o.action == "retry" ? journal.Retry(id, OutboxNowMs()) : journal.Cancel(id);
    if (!done)
      throw ECommandError("item " + o.words.front() +
                          (o.action == "retry" ? " is not failed or waiting for the user"
                                               : " is not waiting or being sent"));
    // The spool name is read from the journal after the cancel; with no such item left there is
    // nothing to remove.
    if (o.action == "cancel")
      if (const auto item = journal.Item(id))
        RemoveUnneededSpoolFiles(journal, {item->Spool});
    return 0;
  }
  if (o.action == "clear") {
    // ClearEnded takes items out of the journal, so the spool names are collected before it runs.
    std::vector<std::string> spools;
    for (const TOutboxItem& item : journal.Items())
      spools.push_back(item.Spool);
    const int cleared = journal.ClearEnded();
    RemoveUnneededSpoolFiles(journal, spools);
    std::cout << cleared << " item(s) cleared\n";
    return 0;
  }
  TKovraSettings settings;
  RequireReadableConfiguration(LoadCliSettings(settings, o.config));
  const bool finished = WorkOutbox(folder, ConfigPath(o.config), {});
  // The whole journal is looked at, so an item still marked failed from an earlier run also gives
  // status 1.
  for (const TOutboxItem& item : journal.Items())
    if (item.State == TOutboxState::Failed || item.State == TOutboxState::WaitingForUser)
      return 1;
  return finished ? 0 : 1;
}

}  // namespace kovra::cli
