// Whole-file reading and crash-safe replacement. Every write of a photo or of
// the configuration goes through ReplaceFileContents, so a failure at any
// point leaves the old file as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace kovra {

// A file opened for reading from its start. Every failure raises EFileError
// naming the path and the reason.
class TFileReader {
 public:
  explicit TFileReader(const std::filesystem::path& path);
  ~TFileReader();
  TFileReader(const TFileReader&) = delete;
  TFileReader& operator=(const TFileReader&) = delete;

  // The file's size when it was opened.
  std::int64_t Size() const { return size_; }
  // Appends up to count bytes to out; fewer only at the end of the file.
  // Returns how many were appended.
  std::size_t ReadAppend(std::vector<std::uint8_t>& out, std::size_t count);

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  std::int64_t size_ = 0;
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

// Writes bytes to a temporary file beside path, flushes it to disk, and renames
// it over path. On any failure the original is untouched, the temporary file is
// removed and EFileError names the path and the reason.
void ReplaceFileContents(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         const TReplaceOptions& options = {});

}  // namespace kovra
