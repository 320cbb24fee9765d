// The outbox's sender: works the journal off, item by item in queue order,
// one item at a time per target and the targets side by side (a thread
// each), keeping each FTP target's session open between its items.
//
// A failure that may heal by waiting (no connection, a stall, a broken or
// incomplete transfer, a temporary refusal) is tried again after 5 s, 15 s,
// 45 s and then every 2 minutes, up to the retry limit of the settings; a
// failure that cannot (login refused, a file refused for good, a name the
// server cannot take) waits for the user. A broken transfer to a target that
// uploads under a temporary name continues from the bytes the server holds
// where the server tells them (SIZE); otherwise it starts over. An item
// found "sending" whose sender died is first looked for on the server: the
// whole file there under its final name counts as sent.
//
// An item is sent by one process only: it is leased in the journal, and the
// lease is renewed while the item is sent.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "upload/kovra_outbox_journal.h"
#include "upload/kovra_transfer_control.h"
#include "upload/kovra_web_mac.h"

namespace kovra {

// The sender's clock: milliseconds since the epoch, and a wait that may end
// early. Tests give their own to run the back-off without waiting.
struct TOutboxClock {
  std::function<std::int64_t()> Now;
  std::function<void(std::chrono::milliseconds)> Sleep;
};
TOutboxClock SystemOutboxClock();

// The wait before the next attempt after this many failed ones (1 or more):
// 5 s, 15 s, 45 s, then 2 minutes.
std::chrono::milliseconds OutboxRetryDelay(int failures);

// What an item is doing, for a progress display.
struct TOutboxProgress {
  TOutboxItem Item;  // as taken (State is Sending)
  TTransferStage Stage = TTransferStage::Connecting;
  int Percent = 0;  // of the whole file, 0 to 100
};

struct TOutboxSenderOptions {
  std::filesystem::path Folder;  // the journal's folder
  std::filesystem::path Config;  // the configuration: targets, passwords, retry limit, local copies
  // Only items of these batches; empty: every item.
  std::vector<std::int64_t> Batches;
  TOutboxClock Clock = SystemOutboxClock();
  // How long a lease lasts unless renewed; it is renewed every quarter of it.
  std::chrono::milliseconds Lease{20000};
  TWebTestOptions Web;
  // Set from any thread to stop: the transfer under way ends within about a
  // second, and its item waits again as it was (no attempt counted).
  const std::atomic<bool>* Cancel = nullptr;
  // Set from any thread when items were queued or let go again: a wait for
  // the next attempt ends within about half a second and the targets are
  // looked at again. The sender clears it.
  std::atomic<bool>* Wake = nullptr;
  // Called on the sending threads, one call at a time.
  std::function<void(const TOutboxProgress&)> Progress;
  // An item ended or now waits (for a retry or for the user), with its new
  // state; on the sending threads, one call at a time.
  std::function<void(const TOutboxItem&)> ItemDone;
};

// Works the journal until no item (of the batches given) is waiting or
// being sent any more: each one sent, failed, cancelled or waiting for the
// user. Items that another live process holds are waited for. Returns early
// when Cancel is set. Raises EOutboxError when the journal cannot be used.
void RunOutbox(const TOutboxSenderOptions& options);

}  // namespace kovra
