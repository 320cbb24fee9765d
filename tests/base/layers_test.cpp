// The layers of the source tree run one way: a folder's files include only
// headers of their own folder and of the folders below it. The compiler would
// accept a header from above as long as the build links everything, so this
// test is what keeps a cycle between folders from creeping in.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kovra::test {
namespace {

namespace fs = std::filesystem;

// Every folder with the folders its files may include (besides its own).
const std::map<std::string, std::set<std::string>>& AllowedIncludes() {
  static const std::map<std::string, std::set<std::string>> allowed = {
      {"base", {}},
      {"metadata", {"base"}},
      {"settings", {"base"}},
      {"model", {"base", "metadata", "settings"}},
      {"upload", {"base", "metadata", "settings", "model"}},
      {"ui", {"base", "metadata", "settings", "model", "upload"}},
      {"app", {"base", "metadata", "settings", "model", "upload", "ui"}},
  };
  return allowed;
}

// The folder of a project include ("folder/file.h") on the line, or "".
std::string IncludedFolder(std::string_view line) {
  const auto skip_blanks = [&line] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
      line.remove_prefix(1);
  };
  skip_blanks();
  if (!line.starts_with('#'))
    return {};
  line.remove_prefix(1);
  skip_blanks();
  if (!line.starts_with("include"))
    return {};
  line.remove_prefix(7);
  skip_blanks();
  if (!line.starts_with('"'))
    return {};
  line.remove_prefix(1);
  const std::size_t slash = line.find('/');
  if (slash == std::string_view::npos || slash == 0 || line.find('"') < slash)
    return {};
  const std::string_view folder = line.substr(0, slash);
  for (char c : folder)
    if (!((c >= 'a' && c <= 'z') || c == '_'))
      return {};
  return std::string(folder);
}

// "folder/file.h: includes other/x.h" for every include that runs upwards.
std::vector<std::string> UpwardIncludes(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& [folder, allowed] : AllowedIncludes()) {
    for (const auto& entry : fs::directory_iterator(root / folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
        continue;
      std::ifstream in(entry.path());
      std::string line;
      while (std::getline(in, line)) {
        const std::string target = IncludedFolder(line);
        if (target.empty())
          continue;
        if (target != folder && !allowed.contains(target) && AllowedIncludes().contains(target))
          found.push_back(folder + "/" + entry.path().filename().string() + ": " + line);
      }
    }
  }
  return found;
}

TEST(Layers, NoFileIncludesAHeaderOfAFolderAboveIt) {
  const std::vector<std::string> found = UpwardIncludes(KOVRA_SOURCE_DIR);
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

TEST(Layers, TheCheckSeesAnUpwardInclude) {
  const fs::path root = fs::temp_directory_path() / ("kovra-layers-" + std::to_string(::getpid()));
  for (const auto& [folder, allowed] : AllowedIncludes())
    fs::create_directories(root / folder);
  std::ofstream(root / "metadata" / "kovra_x.cpp") << "#include \"base/kovra_errors.h\"\n"
                                                   << "#include \"model/kovra_photo.h\"\n";
  std::ofstream(root / "settings" / "kovra_y.h") << "  #  include \"settings/kovra_y.h\"\n"
                                                 << "#include \"ui/main.h\"\n";
  const std::vector<std::string> found = UpwardIncludes(root);
  fs::remove_all(root);
  EXPECT_EQ(found,
            (std::vector<std::string>{"metadata/kovra_x.cpp: #include \"model/kovra_photo.h\"",
                                      "settings/kovra_y.h: #include \"ui/main.h\""}));
}

}  // namespace
}  // namespace kovra::test
