// Files for tests: a temporary folder of their own, whole-file reads and
// writes, and the shared real-world fixtures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kovra::test {

using TBytes = std::vector<std::uint8_t>;

// A fresh folder of its own under the system temporary folder (mkdtemp, so
// parallel test processes never share one), removed with its contents when
// the object goes.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Whole files; a failure raises std::runtime_error naming the path.
void WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
TBytes ReadFile(const std::filesystem::path& path);
void WriteText(const std::filesystem::path& path, std::string_view text);
std::string ReadText(const std::filesystem::path& path);

// A fixture from the shared folder of real-world files.
std::filesystem::path Fixture(std::string_view name);

}  // namespace kovra::test
