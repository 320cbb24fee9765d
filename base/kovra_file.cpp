/*
 * Reads files through an open descriptor and replaces them by filling a temporary file that is
 * committed over the target. A reader takes the identity from the descriptor it has just opened,
 * not from the path, so identity and contents belong to the same file. Both replacement overloads
 * meet in one routine that resolves links, checks writability, writes the head, copies the
 * optional tail, sets attributes and commits last. Failed system calls here turn into EFileError
 * carrying the errno text.
 */
#include "base/kovra_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/kovra_errors.h"
#include "base/kovra_file_attributes.h"
#include "base/kovra_temp_file.h"

namespace kovra {

namespace {

std::string Reason(int err) {
  return std::strerror(err);
}

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path, int err) {
  throw EFileError(what + " \"" + path.string() + "\": " + Reason(err));
}

TFileIdentity IdentityOf(const struct stat& st) {
  const auto ns = [](const struct timespec& t) {
    // Seconds are widened to 64 bits before the multiplication; 2 s and 5 ns give 2000000005.
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  TFileIdentity identity;
  identity.Device = static_cast<std::uint64_t>(st.st_dev);
  identity.Inode = static_cast<std::uint64_t>(st.st_ino);
  identity.Size = st.st_size;
  identity.ModifiedNs = ns(st.st_mtim);
  identity.ChangedNs = ns(st.st_ctim);
  return identity;
}

}  // namespace

TFileIdentity FileIdentity(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    Fail("Cannot read file", path, errno);
  return IdentityOf(st);
}

TFileIdentity DescriptorIdentity(int fd, const std::filesystem::path& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    Fail("Cannot read file", path, errno);
  return IdentityOf(st);
}

TFileReader::TFileReader(const std::filesystem::path& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0)
    Fail("Cannot open file", path, errno);
  // The destructor does not run when a constructor throws, so the descriptor has to be closed
  // here.
  try {
    identity_ = DescriptorIdentity(fd_, path);
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

TFileReader::~TFileReader() {
  ::close(fd_);
}

std::size_t TFileReader::ReadAppend(std::vector<std::uint8_t>& out, std::size_t count) {
  const std::size_t start = out.size();
  // Grown first so that read() can write straight into the vector, then trimmed to what arrived.
  // With 10 bytes in out, a count of 100 and 30 bytes left in the file, the size goes from 10 to
  // 110 to 40.
  out.resize(start + count);
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::read(fd_, out.data() + start + got, count - got);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      // Saved before the resize, which could change errno; out keeps the bytes read before the
      // failure.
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

std::vector<std::uint8_t> TFileReader::ReadAt(std::int64_t offset, std::size_t count) const {
  std::vector<std::uint8_t> out(count);
  std::size_t got = 0;
  while (got < count) {
    // pread leaves the descriptor's own position alone, so a ReadAppend that follows carries on
    // where the last one stopped.
    const ssize_t n = ::pread(fd_, out.data() + got, count - got,
                              static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      Fail("Cannot read file", path_, errno);
    }
    if (n == 0)
      break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path) {
  constexpr std::size_t kChunk = 65536;
  TFileReader file(path);
  std::vector<std::uint8_t> bytes;
  // One chunk more than the size, so that the read that finds the end does
  // not move the buffer.
  bytes.reserve(static_cast<std::size_t>(std::max<std::int64_t>(file.Size(), 0)) + kChunk);
  // A full chunk means more may follow. A file of exactly 65536 bytes takes a second call, which
  // returns 0; a file that grew after opening is still read to its end.
  while (file.ReadAppend(bytes, kChunk) == kChunk) {
  }
  return bytes;
}

namespace {

TFileIdentity Replace(const std::filesystem::path& path, std::span<const std::uint8_t> head,
                      const TFileTail* tail, const TReplaceOptions& options) {
  // Resolved before the temporary file is made, since committing over the link's own name would
  // replace the link.
  const std::filesystem::path target = ResolveSymbolicLinks(path);
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !IsWritableFile(target, st))
    throw EFileNotWritable(path.string(), msg::kFileReadOnly);

  TTempFile temp(target);
  temp.Write(head);
  if (tail)
    temp.CopyFrom(tail->file.Descriptor(), tail->offset);
  // The mask keeps the permission, set-ID and sticky bits; for st_mode below it also drops the
  // file type.
  const mode_t forced = static_cast<mode_t>(options.new_file_perms) & 07777;
  if (exists) {
    CopyFileAttributes(target, st, temp.Descriptor(),
                       options.force_perms ? forced : (st.st_mode & 07777), target);
  } else if (::fchmod(temp.Descriptor(), forced) != 0) {
    Fail("Cannot write file", target, errno);
  }
  // Must stay last: whatever throws above does so while the target still has its old contents.
  return temp.Commit();
}

}  // namespace

TFileIdentity ReplaceFileContents(const std::filesystem::path& path,
                                  std::span<const std::uint8_t> bytes,
                                  const TReplaceOptions& options) {
  return Replace(path, bytes, nullptr, options);
}

TFileIdentity ReplaceFileContents(const std::filesystem::path& path,
                                  std::span<const std::uint8_t> head, const TFileTail& tail,
                                  const TReplaceOptions& options) {
  return Replace(path, head, &tail, options);
}

std::filesystem::path ResolveSymbolicLinks(const std::filesystem::path& path) {
  // As many links in a row as the kernel follows before it gives up.
  constexpr int kMaxLinks = 40;
  std::filesystem::path current = path;
  std::vector<char> buffer(4096);
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat st {};
    // A name that cannot be examined is returned as it stands, which is how a dangling link yields
    // its missing target.
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
      return current;
    const ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size());
    if (n < 0)
      Fail("Cannot write file", path, errno);
    // readlink cuts a long target without an error, so a full buffer may hold only part of it. The
    // retry with twice the space is not counted as another link.
    if (static_cast<std::size_t>(n) == buffer.size()) {
      buffer.resize(buffer.size() * 2);
      --links;
      continue;
    }
    const std::filesystem::path next(std::string(buffer.data(), static_cast<std::size_t>(n)));
    // A relative target counts from the link's folder: /a/b.jpg pointing to ../c.jpg becomes
    // /a/../c.jpg.
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  Fail("Cannot write file", path, ELOOP);
}

}  // namespace kovra
