// The new content of a file while it is being written: a temporary file in
// the target's folder that takes the target's name only once it is complete
// and on disk. Where the file system allows it the temporary file has no name
// at all until then (O_TMPFILE), so a process killed while writing leaves
// nothing behind. Elsewhere it is named ".kovra-HHHHHHHH-XXXXXX" (H: a
// digest of the target's name, so the name has the same short length for
// every target); the destructor
// removes it, and the next replacement of the same file removes one that a
// killed process left.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "base/kovra_file.h"

namespace kovra {

// Points of a replacement where a test may stop the process, to show that a
// save killed there leaves the old or the new file and no temporary file.
enum class TReplaceStep {
  Opened,       // the temporary file exists, nothing written
  TailCopying,  // the bytes held in memory and part of those copied are written
  Flushed,      // everything is written and on disk, attributes set
  Named,        // the unnamed file got its temporary name (only without a name before)
  Renamed,      // the file has the target's name
};
using TReplaceStepHook = void (*)(TReplaceStep);

// For tests only: called at every step of every replacement (null: none).
void SetReplaceStepHook(TReplaceStepHook hook);
// For tests only: false makes every replacement use a named temporary file,
// as on file systems that refuse O_TMPFILE.
void SetUnnamedTemporaryFilesAllowed(bool allowed);

// The name prefix of the named temporary files of target (".kovra-", eight
// hexadecimal digits of a digest of target's file name, "-").
std::string TemporaryNamePrefix(const std::filesystem::path& target);

class TTempFile {
 public:
  // Creates the temporary file in target's folder, after removing the
  // temporary files a killed replacement of target left there. Raises
  // EFileNotWritable when the folder refuses new files (permission, a
  // read-only file system), EFileError naming target otherwise.
  explicit TTempFile(const std::filesystem::path& target);
  // Closes the file; a named one is removed unless it was committed.
  ~TTempFile();
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  int Descriptor() const { return fd_; }

  // Appends bytes. Raises EFileError naming the target.
  void Write(std::span<const std::uint8_t> bytes);
  // Appends the bytes of the open file from offset to its end, copied inside
  // the kernel (copy_file_range) where the file systems allow it and through
  // a fixed buffer otherwise; memory use does not grow with the file. Raises
  // EFileError naming the target.
  void CopyFrom(int source_fd, std::int64_t offset);
  // Flushes the data to disk, gives the file the target's name (replacing
  // what had it in one step) and flushes the folder. Returns the identity of
  // the file under its new name. Raises EFileError naming the target; the
  // target is then as it was.
  TFileIdentity Commit();

 private:
  [[noreturn]] void Fail(int err) const;
  void NameUnnamed();

  std::filesystem::path target_;
  std::filesystem::path folder_;
  std::filesystem::path name_;  // the temporary name; empty while unnamed
  int fd_ = -1;
  bool unnamed_ = false;
  bool committed_ = false;
};

}  // namespace kovra
