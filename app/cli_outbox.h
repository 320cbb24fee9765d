// kovra-cli outbox: the outbox's journal from the command line (list, run,
// retry, cancel, clear), and the sending loop kovra-cli upload uses once it
// has queued its photos.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kovra::cli {

// Runs "outbox ACTION ..." of the whole argument list; returns the exit
// status. Raises TUsageError for a command line it cannot run and
// ECommandError when the outbox cannot be used.
int RunOutboxCommand(const std::vector<std::string>& args);

// Sends what the outbox holds (only the batches given, or everything) until
// nothing of it waits any more, printing on standard error what each
// transfer does and how each item ends. The first Ctrl+C stops the transfer
// under way (its item waits for the next run). Returns false when stopped.
bool WorkOutbox(const std::filesystem::path& folder, const std::filesystem::path& config,
                const std::vector<std::int64_t>& batches);

}  // namespace kovra::cli
