#include "upload/kovra_local_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/kovra_errors.h"

namespace kovra {

namespace fs = std::filesystem;

namespace {

std::string Reason(const fs::path& path, int error) {
  return "\"" + path.string() + "\": " + std::strerror(error);
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

bool IsProtected(const fs::path& path, const std::vector<fs::path>& protected_files) {
  for (const fs::path& file : protected_files) {
    std::error_code error;
    if (fs::equivalent(path, file, error))
      return true;
  }
  return false;
}

}  // namespace

fs::path LocalCopyPath(const std::string& photo_file, const std::string& folder,
                       const std::string& agency_name) {
  fs::path dir = fs::path(photo_file).parent_path();
  const std::size_t start = folder.find_first_not_of('/');
  if (start != std::string::npos)
    dir /= folder.substr(start);
  return dir / agency_name;
}

std::string SaveLocalCopy(const fs::path& path, const TBodyParts& body,
                          const std::vector<fs::path>& protected_files) {
  std::error_code error;
  if (IsProtected(path, protected_files))
    return "\"" + path.string() + "\": " + msg::kLocalCopyIsALoadedPhoto;
  fs::create_directories(path.parent_path(), error);
  if (error)
    return "\"" + path.parent_path().string() + "\": " + error.message();
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    return Reason(path, errno);
  // O_EXCL: whatever appeared there since the deletion is not overwritten.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0)
    return Reason(path, errno);
  bool written = true;
  for (const auto& part : body)
    written = written && WriteAll(fd, part);
  const int write_error = written ? 0 : errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    const int reason = written ? errno : write_error;
    ::unlink(path.c_str());
    return Reason(path, reason);
  }
  return {};
}

}  // namespace kovra
