#include "base/kovra_file_attributes.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/kovra_errors.h"

namespace kovra {

namespace {

// Reads a list or a value whose size the kernel tells first; the size may
// change between the two calls, hence the loop.
template <typename Call>
bool ReadSized(std::vector<char>& out, Call call) {
  for (;;) {
    const ssize_t size = call(nullptr, 0);
    if (size < 0)
      return false;
    out.resize(static_cast<std::size_t>(size));
    const ssize_t got = call(out.data(), out.size());
    if (got >= 0) {
      out.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE)
      return false;
  }
}

bool Unsupported(int err) {
  return err == ENOTSUP || err == EOPNOTSUPP;
}

// Attributes the user or the user's programs set: losing one loses data.
bool MustKeep(std::string_view name) {
  return name.starts_with("user.") || name.starts_with("system.posix_acl_");
}

[[noreturn]] void FailAttribute(const std::filesystem::path& target, std::string_view name,
                                int err) {
  throw EFileError("Cannot write file \"" + target.string() + "\": cannot keep its attribute \"" +
                   std::string(name) + "\": " + std::strerror(err));
}

void CopyExtendedAttributes(const std::filesystem::path& path, int fd,
                            const std::filesystem::path& target) {
  std::vector<char> names;
  if (!ReadSized(names, [&](char* buffer, std::size_t size) {
        return ::llistxattr(path.c_str(), buffer, size);
      })) {
    if (Unsupported(errno))
      return;  // a file system without extended attributes has none to keep
    FailAttribute(target, "*", errno);
  }
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size();) {
    const std::string name(names.data() + at);
    at += name.size() + 1;
    if (name.empty())
      continue;
    if (!ReadSized(value, [&](char* buffer, std::size_t size) {
          return ::lgetxattr(path.c_str(), name.c_str(), buffer, size);
        })) {
      if (errno == ENODATA)
        continue;  // removed since it was listed
      if (MustKeep(name))
        FailAttribute(target, name, errno);
      continue;
    }
    if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0 && MustKeep(name))
      FailAttribute(target, name, errno);
  }
}

}  // namespace

bool IsWritableFile(const std::filesystem::path& path, const struct stat& st) {
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
    return errno != EACCES && errno != EPERM && errno != EROFS;
  return ::geteuid() != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

void CopyFileAttributes(const std::filesystem::path& path, const struct stat& st, int fd,
                        mode_t mode, const std::filesystem::path& target) {
  // Only root may give a file away, and only a member of the group may give
  // it that group; otherwise the new file stays the process's own.
  if (::fchown(fd, st.st_uid, st.st_gid) != 0)
    (void)!::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
  CopyExtendedAttributes(path, fd, target);
  // After the owner (a change of owner clears the set-ID bits) and after the
  // ACL (whose mask the group bits are).
  if (::fchmod(fd, mode) != 0)
    throw EFileError("Cannot write file \"" + target.string() + "\": " + std::strerror(errno));
}

}  // namespace kovra
