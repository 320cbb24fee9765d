#include "tests/support/kovra_test_fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace kovra::test {

TWatchedFifo::TWatchedFifo(std::filesystem::path path) : path_(std::move(path)) {
  if (::mkfifo(path_.c_str(), 0644) != 0)
    throw std::runtime_error("mkfifo failed: " + path_.string());
  watch_ = std::thread([this] {
    while (!stop_) {
      // Without a reader a non-blocking open for writing fails at once
      // (ENXIO); it succeeds only while someone waits to read.
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        opened_ = true;
        ::close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
}

TWatchedFifo::~TWatchedFifo() {
  stop_ = true;
  watch_.join();
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

}  // namespace kovra::test
