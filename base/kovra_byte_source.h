// Where the bytes of a file being read come from: a file on disk, read only
// as far as the reader needs, or bytes already in memory. Readers of the
// JPEG head take either, so a photo's file and an upload's buffer are read
// by the same code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "base/kovra_file.h"

namespace kovra {

class TByteSource {
 public:
  virtual ~TByteSource() = default;
  // The first bytes of the source: at least count of them, or all of them
  // when the source holds fewer (the only case in which fewer come back).
  // The span stays valid until the next call and as long as the source.
  // Raises EFileError when a file cannot be read.
  virtual std::span<const std::uint8_t> Prefix(std::size_t count) = 0;
};

// Bytes in memory; they must outlive the source and whatever reads them
// through it.
class TMemorySource final : public TByteSource {
 public:
  explicit TMemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::span<const std::uint8_t> Prefix(std::size_t) override { return bytes_; }

 private:
  std::span<const std::uint8_t> bytes_;
};

// A file opened for reading, read from its start in the chunks asked for.
class TFileSource final : public TByteSource {
 public:
  // Raises EFileError naming the path when the file cannot be opened.
  explicit TFileSource(const std::filesystem::path& path) : reader_(path) {}
  std::span<const std::uint8_t> Prefix(std::size_t count) override;
  // The open file, for copying the rest of it elsewhere and for its identity.
  const TFileReader& Reader() const { return reader_; }

 private:
  TFileReader reader_;
  std::vector<std::uint8_t> bytes_;
  bool at_end_ = false;
};

}  // namespace kovra
