/*
 * Makes and removes a temporary folder for a test, and reads and writes whole files in binary. The
 * text forms go through WriteFile and ReadFile, so they keep the bytes unchanged and report
 * failure by the same exceptions.
 */
#include "tests/support/kovra_test_files.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace kovra::test {

TTempDir::TTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kovra-test-XXXXXX").string();
  // mkdtemp replaces the six X's in the buffer itself, so the string must be writable and path_ is
  // taken from it only after the call.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  path_ = pattern;
}

TTempDir::~TTempDir() {
  // With an error_code, remove_all reports a file system failure there instead of throwing out of
  // the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out)
    throw std::runtime_error("cannot write " + path.string());
}

TBytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path.string());
  return TBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteText(const std::filesystem::path& path, std::string_view text) {
  WriteFile(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::string ReadText(const std::filesystem::path& path) {
  const TBytes bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

std::filesystem::path Fixture(std::string_view name) {
  return std::filesystem::path(KOVRA_FIXTURES_DIR) / name;
}

}  // namespace kovra::test
