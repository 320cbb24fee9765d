/*
 * Works out where the configuration file lives, reads it within a size limit, and puts content
 * that cannot be used aside under a fixed number of names next to it. The path is computed on
 * first use and kept in one static that the setter replaces; it has no lock, so set it before
 * other threads ask for it. Reading and the check for an unreadable file go through the same open
 * routine and so refuse the same files. Copying and moving aside draw on the same names, and the
 * oldest is replaced once all are taken.
 */
#include "settings/kovra_config_location.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "base/kovra_errors.h"
#include "base/kovra_file.h"
#include "base/kovra_process.h"
#include "settings/kovra_strings.h"

namespace kovra {

namespace {

namespace fs = std::filesystem;

constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

std::string SizeLimitText() {
  return std::to_string(kMaxConfigFileSize >> 20) + " MiB";
}

// Takes the error number as a value, because building the message may itself change errno.
[[noreturn]] void Fail(const char* what, const fs::path& path, int err) {
  throw EFileError(std::string(what) + " \"" + path.string() + "\": " + std::strerror(err));
}

// An open descriptor, closed when it goes out of scope.
class TDescriptor {
 public:
  explicit TDescriptor(int fd) : fd_(fd) {}
  ~TDescriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  // Leaves -1 behind, which the destructor skips, so the descriptor is closed once.
  TDescriptor(TDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Opens path for reading when it is a regular file of at most the limit; its
// size is put into size.
TDescriptor OpenConfigFile(const fs::path& path, std::uintmax_t& size) {
  // What is not a regular file is not even opened: a device may act on it.
  struct stat before {};
  // A failing stat is not reported here; the open that follows fails too and supplies the reason,
  // or succeeds if the file has appeared meanwhile.
  if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode))
    throw EFileError(Tr(rs::ConfigNotRegular, {path.string()}));
  // Should a FIFO take the file's place meanwhile, O_NONBLOCK keeps the open
  // from waiting for a writer, and the check below refuses it.
  TDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.Get() < 0)
    Fail("Cannot open file", path, errno);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0)
    Fail("Cannot read file", path, errno);
  if (!S_ISREG(st.st_mode))
    throw EFileError(Tr(rs::ConfigNotRegular, {path.string()}));
  size = static_cast<std::uintmax_t>(st.st_size);
  if (size > kMaxConfigFileSize)
    throw EFileError(Tr(rs::ConfigTooLarge, {path.string(), SizeLimitText()}));
  return fd;
}

// For "kovra.cfg", 0 gives "kovra.cfg.unreadable" and 1 gives "kovra.cfg.unreadable.1".
fs::path KeptName(const fs::path& config, int n) {
  fs::path name = config;
  name += n == 0 ? ".unreadable" : ".unreadable." + std::to_string(n);
  return name;
}

bool HoldsBytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
  try {
    return std::ranges::equal(ReadConfigFile(path), bytes);
  } catch (const EFileError&) {
    return false;
  }
}

// A kept name to use: the first free one, else the one of the oldest copy.
fs::path NextKeptName(const fs::path& config) {
  std::optional<fs::path> oldest;
  fs::file_time_type oldest_time{};
  for (int n = 0; n < kKeptConfigCopies; ++n) {
    const fs::path name = KeptName(config, n);
    std::error_code error;
    // Does not follow links, so a link whose target is gone still counts as a taken name.
    const auto status = fs::symlink_status(name, error);
    if (error || !fs::exists(status))
      return name;
    const auto time = fs::last_write_time(name, error);
    // A name whose time cannot be read is passed over; if that happens for all of them, the first
    // name is used. On equal times the lower number wins.
    if (!error && (!oldest || time < oldest_time)) {
      oldest = name;
      oldest_time = time;
    }
  }
  return oldest.value_or(KeptName(config, 0));
}

std::optional<fs::path>& FixedConfigPath() {
  static std::optional<fs::path> path;
  return path;
}

}  // namespace

std::string HomeFolder() {
  if (auto home = process::GetEnv("HOME"); home && !home->empty())
    return *home;
  // Without HOME in the environment, the account's home folder.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r also returns 0 when the account has no entry, with found left null. pw_dir points
  // into buffer, so the text is copied into the result before buffer goes away.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir)
    return found->pw_dir;
  return {};
}

fs::path ConfigFileFullNameFor(const std::string& app_name) {
  fs::path base;
  // An empty or relative value falls back to the home folder, as the XDG base directory rules ask
  // for relative paths.
  if (auto xdg = process::GetEnv("XDG_CONFIG_HOME"); xdg && fs::path(*xdg).is_absolute())
    base = *xdg;
  else
    base = fs::path(HomeFolder()) / ".config";
  return base / app_name / (app_name + ".cfg");
}

const fs::path& KovraConfigFileFullName() {
  auto& path = FixedConfigPath();
  if (!path)
    path = ConfigFileFullNameFor("kovra");
  return *path;
}

void SetKovraConfigFileFullName(fs::path path) {
  FixedConfigPath() = std::move(path);
}

fs::path GetOldConfigFileName() {
  const std::string home = HomeFolder();
  if (home.empty())
    return {};
  return fs::path(home) / "Kovra.conf";
}

bool ConfigExists(const fs::path& path) {
  std::error_code error;
  return !path.empty() && fs::exists(path, error);
}

std::vector<std::uint8_t> ReadConfigFile(const fs::path& path) {
  std::uintmax_t size = 0;
  const TDescriptor fd = OpenConfigFile(path, size);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::size_t got = 0;
  // A file that grows while it is read is read up to one byte past the limit.
  for (;;) {
    if (got == bytes.size()) {
      if (bytes.size() > kMaxConfigFileSize)
        throw EFileError(Tr(rs::ConfigTooLarge, {path.string(), SizeLimitText()}));
      // Growing past the expected size is how the end is confirmed: after a 100-byte file is read,
      // the buffer grows to 4196, the next read returns 0 and the result is cut to 100. The cap of
      // limit plus one lets a file of exactly the limit pass, while one more byte fills the buffer
      // and raises above.
      bytes.resize(std::min<std::size_t>(bytes.size() + 4096, kMaxConfigFileSize + 1));
    }
    const ssize_t n = ::read(fd.Get(), bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      Fail("Cannot read file", path, errno);
    }
    if (n == 0)
      break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

bool ExistsUnreadable(const fs::path& path) {
  if (!ConfigExists(path))
    return false;
  // Tests just the opening: a wrong file type, missing permission or excess size gives true, while
  // a file that opens but holds damaged content gives false.
  try {
    std::uintmax_t size = 0;
    OpenConfigFile(path, size);
  } catch (const EFileError&) {
    return true;
  }
  return false;
}

fs::path KeepUnreadableCopy(std::span<const std::uint8_t> bytes, const fs::path& config) {
  // All names are searched for the same bytes first, so meeting the same damaged file again does
  // not use up another name or push out an older copy.
  for (int n = 0; n < kKeptConfigCopies; ++n)
    if (HoldsBytes(KeptName(config, n), bytes))
      return KeptName(config, n);
  const fs::path backup = NextKeptName(config);
  CreateFolderOf(backup);
  ReplaceFileContents(backup, bytes, {kOwnerOnly, true});
  return backup;
}

fs::path MoveUnopenedAside(const fs::path& source, const fs::path& config) {
  const fs::path backup = NextKeptName(config);
  CreateFolderOf(backup);
  std::error_code error;
  // Needs no read access to the file's content. An existing file under the kept name is replaced,
  // and a move to another file system fails and raises.
  fs::rename(source, backup, error);
  if (error)
    throw EFileError("Cannot move the configuration file \"" + source.string() +
                     "\" aside: " + error.message());
  return backup;
}

void CreateFolderOf(const fs::path& path) {
  std::error_code error;
  const fs::path folder = path.parent_path();
  // A bare file name has no parent and needs no folder; a folder that already exists is not an
  // error.
  if (!folder.empty())
    fs::create_directories(folder, error);
  if (error)
    throw EFileError("Cannot create the folder \"" + folder.string() + "\": " + error.message());
}

}  // namespace kovra
