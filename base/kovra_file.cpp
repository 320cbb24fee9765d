#include "base/kovra_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "base/kovra_errors.h"

namespace kovra {

namespace {

std::string Reason(int err) {
  return std::strerror(err);
}

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path, int err) {
  throw EFileError(what + " \"" + path.string() + "\": " + Reason(err));
}

// Closes the descriptor on every way out of the function.
struct TFd {
  int fd = -1;
  ~TFd() {
    if (fd >= 0)
      ::close(fd);
  }
};

}  // namespace

TFileReader::TFileReader(const std::filesystem::path& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0)
    Fail("Cannot open file", path, errno);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    const int err = errno;
    ::close(fd_);
    Fail("Cannot read file", path, err);
  }
  size_ = st.st_size;
}

TFileReader::~TFileReader() {
  ::close(fd_);
}

std::size_t TFileReader::ReadAppend(std::vector<std::uint8_t>& out, std::size_t count) {
  const std::size_t start = out.size();
  out.resize(start + count);
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::read(fd_, out.data() + start + got, count - got);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      const int err = errno;
      out.resize(start + got);
      Fail("Cannot read file", path_, err);
    }
    if (n == 0)
      break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(start + got);
  return got;
}

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path) {
  constexpr std::size_t kChunk = 65536;
  TFileReader file(path);
  std::vector<std::uint8_t> bytes;
  // One chunk more than the size, so that the read that finds the end does
  // not move the buffer.
  bytes.reserve(static_cast<std::size_t>(std::max<std::int64_t>(file.Size(), 0)) + kChunk);
  while (file.ReadAppend(bytes, kChunk) == kChunk) {
  }
  return bytes;
}

void ReplaceFileContents(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         const TReplaceOptions& options) {
  const auto dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::string templ = (dir / ("." + path.filename().string() + ".kovra-XXXXXX")).string();
  TFd f;
  f.fd = ::mkstemp(templ.data());
  if (f.fd < 0)
    Fail("Cannot write file", path, errno);
  const std::filesystem::path temp(templ);

  auto fail = [&](int err) {
    ::close(f.fd);
    f.fd = -1;
    ::unlink(temp.c_str());
    Fail("Cannot write file", path, err);
  };

  mode_t mode = static_cast<mode_t>(options.new_file_perms);
  struct stat st {};
  if (!options.force_perms && ::stat(path.c_str(), &st) == 0)
    mode = st.st_mode & 07777;
  if (::fchmod(f.fd, mode) != 0)
    fail(errno);

  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(f.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(f.fd) != 0)
    fail(errno);
  if (::close(f.fd) != 0) {
    f.fd = -1;
    const int err = errno;
    ::unlink(temp.c_str());
    Fail("Cannot write file", path, err);
  }
  f.fd = -1;
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    Fail("Cannot write file", path, err);
  }
  // Make the rename itself durable; a failure here no longer risks the data.
  TFd d;
  d.fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d.fd >= 0)
    ::fsync(d.fd);
}

}  // namespace kovra
