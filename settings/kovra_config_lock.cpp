#include "settings/kovra_config_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "base/kovra_errors.h"
#include "base/kovra_file.h"
#include "settings/kovra_strings.h"

namespace kovra {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const fs::path& lock, const std::string& reason) {
  throw EFileError(Tr(rs::ConfigLockFailed, {lock.string(), reason}));
}

}  // namespace

fs::path TConfigLock::LockFileOf(const fs::path& config) {
  // Every program locks the same file, whichever name of the configuration
  // it was given.
  fs::path lock = ResolveSymbolicLinks(config);
  lock += ".lock";
  return lock;
}

TConfigLock::TConfigLock(const fs::path& config, std::chrono::milliseconds timeout) {
  const fs::path lock = LockFileOf(config);
  std::error_code error;
  if (!lock.parent_path().empty())
    fs::create_directories(lock.parent_path(), error);
  if (error)
    Fail(lock, error.message());
  fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
  if (fd_ < 0)
    Fail(lock, std::strerror(errno));
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
      return;
    const int err = errno;
    if (err == EINTR)
      continue;
    if (err != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
      ::close(fd_);
      fd_ = -1;
      Fail(lock, std::strerror(err));
    }
    // Writers hold the lock for a read and a write of a small file.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TConfigLock::~TConfigLock() {
  if (fd_ >= 0)
    ::close(fd_);  // releases the lock
}

}  // namespace kovra
