// A thumbnail made from the photo's own file reads the picture as the decoder
// goes: a file far larger than its picture (gigabytes behind the image data,
// as a damaged or sparse file has) is no reason to run out of memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "metadata/kovra_image.h"
#include "model/kovra_photo.h"
#include "tests/model/model_test_util.h"
#include "tests/support/kovra_test_jpeg.h"

#if defined(__SANITIZE_ADDRESS__)
#define KOVRA_ADDRESS_LIMIT_UNUSABLE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define KOVRA_ADDRESS_LIMIT_UNUSABLE 1
#endif
#endif

namespace kovra {
namespace {

// The process's address space now, in bytes. Unused where a sanitizer makes
// the test skip.
[[maybe_unused]] std::uint64_t AddressSpace() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

TEST(PhotoThumbnailFromFile, AHugeFileIsNotReadIntoMemory) {
#ifdef KOVRA_ADDRESS_LIMIT_UNUSABLE
  GTEST_SKIP() << "a sanitizer reserves more address space than the limit allows";
#else
  auto settings = test::DefaultSettings();
  test::TTempDir dir;
  const auto file = dir / "huge.jpg";
  test::WriteFile(file, test::MakeTestJpeg(320, 240));
  // A hole of 3 GiB behind the picture: no disk space, but a file that size.
  std::filesystem::resize_file(file, std::uintmax_t{3} << 30);
  TPhoto photo(file.string(), *settings);
  ASSERT_EQ(photo.Width(), 320);

  // In a child with 1 GiB more address space than it has now.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlim_t limit = AddressSpace() + (rlim_t{1} << 30);
    const rlimit r{limit, limit};
    if (::setrlimit(RLIMIT_AS, &r) != 0)
      ::_exit(3);
    try {
      photo.CreateThumbnailFromFile(160, 120);
      ::_exit(photo.ExifData().GetThumbnail().Width() == 160 ? 0 : 1);
    } catch (...) {
      ::_exit(2);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong thumbnail, 2: failed, 3: no limit";
#endif
}

}  // namespace
}  // namespace kovra
