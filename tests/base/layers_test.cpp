// The layers of the source tree run one way: a folder's files include only
// headers of their own folder and of the folders below it. The compiler would
// accept a header from above as long as the build links everything, so this
// test is what keeps a cycle between folders from creeping in.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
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

// "folder/file.h: includes other/x.h" for every include that runs upwards.
std::vector<std::string> UpwardIncludes(const fs::path& root) {
  const std::regex include(R"re(^\s*#\s*include\s*"([a-z_]+)/[^"]+")re");
  std::vector<std::string> found;
  for (const auto& [folder, allowed] : AllowedIncludes()) {
    for (const auto& entry : fs::directory_iterator(root / folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
        continue;
      std::ifstream in(entry.path());
      std::string line;
      std::smatch match;
      while (std::getline(in, line)) {
        if (!std::regex_search(line, match, include))
          continue;
        const std::string target = match[1];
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
