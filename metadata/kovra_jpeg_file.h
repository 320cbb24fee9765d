// A photo's file opened for a rewrite: its head read once, and the file kept
// open so that the image data copied behind the new head comes from the very
// file whose head was read.
#pragma once

#include <filesystem>

#include "base/kovra_byte_source.h"
#include "base/kovra_file.h"
#include "metadata/kovra_jpeg_assembler.h"
#include "metadata/kovra_jpeg_head.h"

namespace kovra {

class TJpegFile {
 public:
  // Opens the file and reads its head (policy Save). Raises EFileError when
  // the file cannot be opened or read; a damaged head is read all the same
  // (Head().Check()).
  explicit TJpegFile(const std::filesystem::path& path);
  TJpegFile(const TJpegFile&) = delete;
  TJpegFile& operator=(const TJpegFile&) = delete;

  const TJpegHead& Head() const { return head_; }
  // The identity of the file as it was opened.
  const TFileIdentity& Identity() const { return source_.Reader().Identity(); }
  // The open file, for reading past the head.
  const TFileReader& Reader() const { return source_.Reader(); }

  // Replaces the file, crash-safely (ReplaceFileContents), by the head
  // assembled with payloads followed by this file's bytes from the head's
  // TailOffset on, copied inside the kernel: memory use is that of the head
  // whatever the size of the photo. Returns the new file's identity. Raises
  // what AssembleJpegHead and ReplaceFileContents raise; the file is then
  // untouched.
  TFileIdentity Replace(const TJpegPayloads& payloads);

 private:
  std::filesystem::path path_;
  TFileSource source_;
  TJpegHead head_;
};

}  // namespace kovra
