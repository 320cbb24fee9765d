#include "upload/kovra_mapped_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/kovra_errors.h"
#include "base/kovra_file.h"

namespace kovra {

TMappedFile::TMappedFile(const std::filesystem::path& path) {
  const TFileReader file(path);
  size_ = static_cast<std::size_t>(std::max<std::int64_t>(file.Size(), 0));
  // An empty file has nothing to map; its span is empty.
  if (size_ == 0)
    return;
  void* data = mmap(nullptr, size_, PROT_READ, MAP_SHARED, file.Descriptor(), 0);
  if (data == MAP_FAILED)
    throw EFileError("Cannot read file \"" + path.string() + "\": " + std::strerror(errno));
  data_ = data;
  madvise(data_, size_, MADV_SEQUENTIAL);
}

TMappedFile::~TMappedFile() {
  if (data_ != nullptr)
    munmap(data_, size_);
}

std::span<const std::uint8_t> TMappedFile::Bytes() const {
  return {static_cast<const std::uint8_t*>(data_), data_ != nullptr ? size_ : 0};
}

void TMappedFile::Release(std::uint64_t offset) {
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  if (data_ == nullptr)
    return;
  const std::size_t end =
      static_cast<std::size_t>(std::min<std::uint64_t>(offset, size_)) / page * page;
  if (end <= released_)
    return;
  // The pages leave this process only; the file and the system's cache
  // keep them.
  madvise(static_cast<std::uint8_t*>(data_) + released_, end - released_, MADV_DONTNEED);
  released_ = end;
}

}  // namespace kovra
