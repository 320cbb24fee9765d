// Whole-file reading and crash-safe replacement. Every write of a photo or of
// the configuration goes through ReplaceFileContents, so a failure at any
// point, or a process killed at any point, leaves the old file as it was and
// no temporary file behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace kovra {

// What tells one version of a file from another without reading it: the
// inode it is, its size and the times its data and its inode last changed
// (with nanoseconds). Another program that rewrites a photo changes at least
// one of them, whether it replaces the file or writes it in place.
struct TFileIdentity {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::int64_t Size = 0;
  std::int64_t ModifiedNs = 0;  // st_mtim
  std::int64_t ChangedNs = 0;   // st_ctim
  bool operator==(const TFileIdentity&) const = default;
};

// The identity of the file a path leads to (through symbolic links), or of
// an open descriptor. Raises EFileError naming the path.
TFileIdentity FileIdentity(const std::filesystem::path& path);
TFileIdentity DescriptorIdentity(int fd, const std::filesystem::path& path);

// A file opened for reading from its start. Every failure raises EFileError
// naming the path and the reason.
class TFileReader {
 public:
  explicit TFileReader(const std::filesystem::path& path);
  ~TFileReader();
  TFileReader(const TFileReader&) = delete;
  TFileReader& operator=(const TFileReader&) = delete;

  // The file's size when it was opened.
  std::int64_t Size() const { return identity_.Size; }
  // The file's identity when it was opened.
  const TFileIdentity& Identity() const { return identity_; }
  // The open descriptor, for copying the file's bytes elsewhere; it stays
  // owned by the reader.
  int Descriptor() const { return fd_; }
  // Appends up to count bytes to out; fewer only at the end of the file.
  // Returns how many were appended.
  std::size_t ReadAppend(std::vector<std::uint8_t>& out, std::size_t count);
  // Up to count bytes from offset on, whatever has been read so far; fewer
  // only at the end of the file. Raises EFileError naming the path.
  std::vector<std::uint8_t> ReadAt(std::int64_t offset, std::size_t count) const;

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  TFileIdentity identity_;
};

// Reads the whole file; raises EFileError naming the path and the reason.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path);

struct TReplaceOptions {
  // Permissions for a file that does not exist yet; an existing file keeps its own.
  std::filesystem::perms new_file_perms =
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
      std::filesystem::perms::group_read | std::filesystem::perms::others_read;
  // Apply new_file_perms even when the file exists (used for files holding secrets).
  bool force_perms = false;
};

// The rest of an open file from an offset: bytes a replacement copies behind
// the new head without holding them in memory.
struct TFileTail {
  const TFileReader& file;
  std::int64_t offset = 0;
};

// Writes bytes to a temporary file beside path, flushes it to disk, and renames
// it over path, so that path holds either the old or the new bytes whatever
// happens. What the user set on the file stays:
// - a symbolic link stays a link, and the file it leads to is replaced;
// - owner and group stay where the process may set them, the permission bits
//   stay (unless options force others), extended attributes are copied;
// - a file the user made read-only is refused with EFileNotWritable.
// A file with several names (hard links) is replaced under the name given
// only: the other names keep the old bytes, which is what a rename gives and
// the only way to never write a photo in place.
// Returns the identity of the new file. On any failure the original is
// untouched and the temporary file removed; EFileError (EFileNotWritable for
// a read-only file, folder or file system) names the path and the reason.
TFileIdentity ReplaceFileContents(const std::filesystem::path& path,
                                  std::span<const std::uint8_t> bytes,
                                  const TReplaceOptions& options = {});
// The same with new bytes made of head followed by the tail of an open file
// (usually the file being replaced, opened before), copied inside the kernel
// where the file system allows; memory use does not grow with the file.
TFileIdentity ReplaceFileContents(const std::filesystem::path& path,
                                  std::span<const std::uint8_t> head, const TFileTail& tail,
                                  const TReplaceOptions& options = {});

// The file a path leads to through symbolic links (the path itself when it is
// no link; the last target when it does not exist yet). Raises EFileError for
// a loop of links.
std::filesystem::path ResolveSymbolicLinks(const std::filesystem::path& path);

}  // namespace kovra
