// A spooled copy mapped read-only for sending: its bytes as one span without
// a copy in memory, and the pages already on their way given back as the
// transfer goes on, so that sending a large file holds little more than what
// is in flight, however many targets send at once. A page given back and read
// again (a transfer that starts over) comes back from the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace kovra {

class TMappedFile {
 public:
  // Raises EFileError naming the path when the file cannot be opened or
  // mapped.
  explicit TMappedFile(const std::filesystem::path& path);
  ~TMappedFile();
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;

  std::span<const std::uint8_t> Bytes() const;
  // The pages wholly before offset are not needed for now.
  void Release(std::uint64_t offset);

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t released_ = 0;
};

}  // namespace kovra
