#include "base/kovra_temp_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/kovra_errors.h"

namespace kovra {

namespace {

std::atomic<TReplaceStepHook> step_hook{nullptr};
std::atomic<bool> unnamed_allowed{true};

void Step(TReplaceStep step) {
  if (const TReplaceStepHook hook = step_hook.load())
    hook(step);
}

constexpr std::string_view kTempMark = ".kovra-";
constexpr std::size_t kSuffixLength = 6;
constexpr std::string_view kSuffixChars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Bytes handed to the kernel per copy call, and the buffer of the plain copy.
constexpr std::size_t kCopyChunk = 1 << 20;
constexpr std::size_t kCopyBuffer = 256 * 1024;

bool IsTemporaryName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kSuffixLength || !name.starts_with(prefix))
    return false;
  for (char c : name.substr(prefix.size()))
    if (kSuffixChars.find(c) == std::string_view::npos)
      return false;
  return true;
}

// Removes the named temporary files of the target that a killed replacement
// left in folder. Nothing here may stop the save: failures are ignored.
void RemoveStaleTemporaries(const std::filesystem::path& folder, const std::string& prefix) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr)
    return;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTemporaryName(entry->d_name, prefix))
      continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode))
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

// An unnamed file is given its name through /proc (linkat with AT_EMPTY_PATH
// needs a privilege), so without /proc every file is named from the start.
bool CanNameUnnamedFiles() {
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

std::string RandomSuffix() {
  std::array<unsigned char, kSuffixLength> bytes{};
  if (::getentropy(bytes.data(), bytes.size()) != 0) {
    // Only uniqueness matters here; the caller retries on a taken name.
    static std::atomic<unsigned> counter{0};
    const unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u + counter++;
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
  }
  std::string suffix;
  for (unsigned char b : bytes)
    suffix += kSuffixChars[b % kSuffixChars.size()];
  return suffix;
}

[[noreturn]] void ThrowCannotWrite(const std::filesystem::path& target, int err) {
  // A folder or file system that refuses the new file makes the file not
  // writable for this program, whatever the file's own permissions say.
  if (err == EACCES || err == EPERM || err == EROFS)
    throw EFileNotWritable(target.string(), std::strerror(err));
  throw EFileError("Cannot write file \"" + target.string() + "\": " + std::strerror(err));
}

}  // namespace

void SetReplaceStepHook(TReplaceStepHook hook) {
  step_hook = hook;
}

void SetUnnamedTemporaryFilesAllowed(bool allowed) {
  unnamed_allowed = allowed;
}

std::string TemporaryNamePrefix(const std::filesystem::path& target) {
  // The photo's name is not part of the temporary one: a name near the file
  // system's limit (255 bytes) would not leave room for it. A digest of the
  // name keeps the temporaries of different photos apart, so that a save
  // removes only what a killed save of the same photo left.
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : target.filename().string()) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(hash));
  return std::string(kTempMark) + digits + "-";
}

TTempFile::TTempFile(const std::filesystem::path& target)
    : target_(target),
      folder_(target.has_parent_path() ? target.parent_path() : std::filesystem::path(".")) {
  const std::string prefix = TemporaryNamePrefix(target);
  RemoveStaleTemporaries(folder_, prefix);
  if (unnamed_allowed && CanNameUnnamedFiles()) {
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    unnamed_ = fd_ >= 0;
  }
  // Any refusal of O_TMPFILE (a file system without it, an old kernel) ends
  // here; a folder that refuses new files refuses this one as well.
  if (fd_ < 0) {
    std::string name = (folder_ / (prefix + "XXXXXX")).string();
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0)
      ThrowCannotWrite(target_, errno);
    name_ = name;
  }
  Step(TReplaceStep::Opened);
}

TTempFile::~TTempFile() {
  if (fd_ >= 0)
    ::close(fd_);
  if (!committed_ && !name_.empty())
    ::unlink(name_.c_str());
}

void TTempFile::Fail(int err) const {
  ThrowCannotWrite(target_, err);
}

void TTempFile::Write(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      Fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

void TTempFile::CopyFrom(int source_fd, std::int64_t offset) {
  off_t at = static_cast<off_t>(offset);
  bool in_kernel = true;
  bool reported = false;
  std::vector<std::uint8_t> buffer;
  for (;;) {
    ssize_t n = 0;
    if (in_kernel) {
      n = ::copy_file_range(source_fd, &at, fd_, nullptr, kCopyChunk, 0);
      if (n < 0) {
        if (errno == EINTR)
          continue;
        // The file systems (or the kernel) cannot copy between these files:
        // the plain copy goes on from where this one stopped.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
            errno == ENOTSUP || errno == EBADF) {
          in_kernel = false;
          continue;
        }
        Fail(errno);
      }
    } else {
      if (buffer.empty())
        buffer.resize(kCopyBuffer);
      n = ::pread(source_fd, buffer.data(), buffer.size(), at);
      if (n < 0) {
        if (errno == EINTR)
          continue;
        Fail(errno);
      }
      Write(std::span(buffer).first(static_cast<std::size_t>(n)));
      at += n;
    }
    if (n == 0)
      return;
    if (!reported) {
      reported = true;
      Step(TReplaceStep::TailCopying);
    }
  }
}

void TTempFile::NameUnnamed() {
  const std::string prefix = TemporaryNamePrefix(target_);
  const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path name = folder_ / (prefix + RandomSuffix());
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      name_ = name;
      return;
    }
    if (errno != EEXIST)
      Fail(errno);
  }
  Fail(EEXIST);
}

TFileIdentity TTempFile::Commit() {
  if (::fsync(fd_) != 0)
    Fail(errno);
  Step(TReplaceStep::Flushed);
  // There is no call that links an unnamed file over an existing name, so it
  // takes a temporary name first; a process killed between the two calls
  // leaves a complete copy that the next replacement of the target removes.
  if (unnamed_) {
    NameUnnamed();
    Step(TReplaceStep::Named);
  }
  if (::rename(name_.c_str(), target_.c_str()) != 0)
    Fail(errno);
  committed_ = true;
  Step(TReplaceStep::Renamed);
  // Taken after the rename, which changes the inode's change time. Should
  // it fail (no way is known), the identity matches no file, so the next
  // write of the file reads it again rather than trusting it.
  TFileIdentity identity;
  try {
    identity = DescriptorIdentity(fd_, target_);
  } catch (const EFileError&) {
  }
  // The data is on disk and has its name; what follows makes the rename
  // itself durable, and a failure there no longer risks the data.
  ::close(fd_);
  fd_ = -1;
  const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return identity;
}

}  // namespace kovra
