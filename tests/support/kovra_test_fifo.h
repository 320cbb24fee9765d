// A FIFO standing where a photo is expected, watched so that a test can tell
// whether the code under test opened it for reading, without hanging when it
// does: the watch opens the writing end whenever a reader waits, and closes
// it at once, so the reader sees an empty file.
#pragma once

#include <atomic>
#include <filesystem>
#include <thread>

namespace kovra::test {

class TWatchedFifo {
 public:
  explicit TWatchedFifo(std::filesystem::path path);
  ~TWatchedFifo();
  TWatchedFifo(const TWatchedFifo&) = delete;
  TWatchedFifo& operator=(const TWatchedFifo&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // True once anything opened the FIFO for reading.
  bool WasOpened() const { return opened_; }

 private:
  std::filesystem::path path_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> opened_{false};
  std::thread watch_;
};

}  // namespace kovra::test
