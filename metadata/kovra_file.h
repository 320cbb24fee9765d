// Whole-file reading and crash-safe replacement. Every write of a photo or of
// the configuration goes through ReplaceFileContents, so a failure at any
// point leaves the old file as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace kovra {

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
