/*
 * Opens the source before reading its head, which refers to the source's bytes, and later joins a
 * rebuilt head to that same source's tail.
 */
#include "metadata/kovra_jpeg_file.h"

namespace kovra {

TJpegFile::TJpegFile(const std::filesystem::path& path)
    : path_(path), source_(path), head_(source_, TJpegPolicy::Save) {}

TFileIdentity TJpegFile::Replace(const TJpegPayloads& payloads) {
  const std::vector<std::uint8_t> head = AssembleJpegHead(head_, payloads);
  return ReplaceFileContents(
      path_, head, TFileTail{source_.Reader(), static_cast<std::int64_t>(head_.TailOffset())});
}

}  // namespace kovra
