// The lock that keeps programs from writing the configuration file over each
// other: the window, a second window and kovra-cli may run at once on the
// same file. Each writer holds the lock around reading what the file holds
// at that moment, changing what it changed, and writing it back.
#pragma once

#include <chrono>
#include <filesystem>

namespace kovra {

// How long a writer waits for another one to finish.
inline constexpr std::chrono::milliseconds kConfigLockWait{10000};

// An exclusive lock (flock) on a lock file beside the configuration file
// ("kovra.cfg.lock" beside the file a symbolic link leads to), made
// owner-only when missing and never removed: removing it would let two
// writers lock two different files. Held until destroyed.
class TConfigLock {
 public:
  // Waits up to timeout while another program holds the lock. Raises
  // EFileError naming the lock file when it cannot be made or the lock is
  // not had in time.
  explicit TConfigLock(const std::filesystem::path& config,
                       std::chrono::milliseconds timeout = kConfigLockWait);
  ~TConfigLock();
  TConfigLock(const TConfigLock&) = delete;
  TConfigLock& operator=(const TConfigLock&) = delete;

  // The lock file of the configuration file at config.
  static std::filesystem::path LockFileOf(const std::filesystem::path& config);

 private:
  int fd_ = -1;
};

}  // namespace kovra
