// What the caller of a transfer sees while it runs, and how it stops one: the
// FTP store and every service request take one of these. The same shape
// serves the upload run now and a background sender later.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace kovra {

// Where a transfer stands.
enum class TTransferStage {
  // Connecting, logging in, asking the server to take the file.
  Connecting,
  // The body is going out.
  Sending,
  // Every byte of the body has reached the server; its word is awaited.
  Confirming,
};

// Told the stage, the bytes of the body the server has taken so far and the
// body's size. "Taken" counts what the server's side of the connection has
// acknowledged, not what was handed to our socket: on a slow line megabytes
// can wait in the socket while the server has seen none of them. Called on
// the thread that runs the transfer, whenever the stage or the count changes
// (often: a caller that shows it should thin it out).
using TTransferProgress =
    std::function<void(TTransferStage stage, std::uint64_t taken, std::uint64_t total)>;

struct TTransferControl {
  // May be empty.
  TTransferProgress Progress;
  // Set from any thread to end the transfer under way: it ends within about
  // a second, wherever it stands (connecting, sending, waiting for an
  // answer), as a failure of its own kind. Null: the transfer cannot be
  // cancelled. Must outlive the transfer.
  const std::atomic<bool>* Cancel = nullptr;

  bool Cancelled() const { return Cancel != nullptr && Cancel->load(); }
};

}  // namespace kovra
