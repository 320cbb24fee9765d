// The layers of the source tree run one way: a folder's files include only
// headers of their own folder and of the folders below it, and only the
// window's layers use Qt. The compiler would accept a header from above as
// long as the build links everything, so this test is what keeps a cycle
// between folders from creeping in. It reads every include form (quotes and
// angle brackets, relative paths too) in every folder, nested ones included,
// and fails for a folder of sources it has no layer for.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kovra::test {
namespace {

namespace fs = std::filesystem;

// A layer: a top-level folder, or one of the two programs of app/ (kovra-cli
// is app/kovra_cli.cpp with app/cli_*, the window program the rest).
struct TLayer {
  std::set<std::string> may_include;  // besides itself
  bool qt = false;
};

const std::map<std::string, TLayer>& Layers() {
  static const std::set<std::string> core = {"base", "metadata", "settings", "model", "upload"};
  static const std::map<std::string, TLayer> layers = {
      {"base", {{}, false}},
      {"metadata", {{"base"}, false}},
      {"settings", {{"base"}, false}},
      {"model", {{"base", "metadata", "settings"}, false}},
      {"upload", {core, false}},
      {"ingest", {core, false}},
      {"ui", {{"base", "metadata", "settings", "model", "upload", "ingest"}, true}},
      {"app", {{"base", "metadata", "settings", "model", "upload", "ingest", "ui"}, true}},
      {"cli", {{"base", "metadata", "settings", "model", "upload", "ingest"}, false}},
  };
  return layers;
}

// Folders of sources that stand on top of every layer and may include any
// project header.
const std::set<std::string>& Consumers() {
  static const std::set<std::string> consumers = {"tests", "fuzz", "bench", "tools"};
  return consumers;
}

bool IsSource(const fs::path& path) {
  static const std::set<std::string> extensions = {".h", ".hpp", ".cpp", ".cc", ".cxx"};
  return extensions.contains(path.extension().string());
}

// The layer (or consumer folder) of a path relative to the root.
std::string UnitOf(const fs::path& relative) {
  const auto first = relative.begin();
  if (first == relative.end())
    return {};
  const std::string folder = first->string();
  if (folder == "app") {
    const std::string name = relative.filename().string();
    if (std::distance(relative.begin(), relative.end()) == 2 &&
        (name.starts_with("kovra_cli.") || name.starts_with("cli_")))
      return "cli";
  }
  return folder;
}

// A Qt header: <QString>, <QtCore/QDir>, <QtTest>.
bool IsQtHeader(std::string_view path) {
  return path.size() > 1 && path[0] == 'Q' &&
         ((path[1] >= 'A' && path[1] <= 'Z') || path[1] == 't');
}

struct TInclude {
  std::string path;
  bool quoted = false;
};

// The header named by an #include line, or nothing for any other line
// (comments and macro includes included).
std::optional<TInclude> IncludeOf(std::string_view line) {
  const auto skip_blanks = [&line] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
      line.remove_prefix(1);
  };
  skip_blanks();
  if (!line.starts_with('#'))
    return std::nullopt;
  line.remove_prefix(1);
  skip_blanks();
  if (!line.starts_with("include"))
    return std::nullopt;
  line.remove_prefix(7);
  skip_blanks();
  if (line.empty() || (line.front() != '"' && line.front() != '<'))
    return std::nullopt;
  const char close = line.front() == '"' ? '"' : '>';
  const std::size_t end = line.find(close, 1);
  if (end == std::string_view::npos || end == 1)
    return std::nullopt;
  return TInclude{std::string(line.substr(1, end - 1)), close == '"'};
}

struct TScan {
  std::vector<std::string> violations;
  int project_includes = 0;  // includes of the project's own headers read
};

// Skipped while walking: hidden folders and build trees.
bool IsSkippedFolder(const fs::directory_entry& entry) {
  const std::string name = entry.path().filename().string();
  return name.starts_with('.') || fs::exists(entry.path() / "CMakeCache.txt");
}

void CheckFile(const fs::path& root, const fs::path& file, TScan& scan) {
  const fs::path relative = file.lexically_relative(root);
  const std::string unit = UnitOf(relative);
  const TLayer& layer = Layers().at(unit);
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const std::optional<TInclude> include = IncludeOf(line);
    if (!include)
      continue;
    const std::string where = relative.string() + ": " + line;
    if (IsQtHeader(include->path)) {
      if (!layer.qt)
        scan.violations.push_back(where + " (Qt)");
      continue;
    }
    // A quoted name is looked for beside the file first, then from the root.
    fs::path target = fs::path(include->path).lexically_normal();
    if (include->quoted) {
      const fs::path beside = (relative.parent_path() / include->path).lexically_normal();
      if (fs::exists(root / beside))
        target = beside;
    }
    if (target.empty() || target.begin()->string() == "..") {
      scan.violations.push_back(where + " (outside the source tree)");
      continue;
    }
    const std::string target_unit = UnitOf(target);
    const bool project = Layers().contains(target_unit) || Consumers().contains(target_unit);
    if (!project || std::distance(target.begin(), target.end()) < 2)
      continue;  // a system or third-party header, or one the build generates
    ++scan.project_includes;
    if (target_unit != unit && !layer.may_include.contains(target_unit))
      scan.violations.push_back(where);
  }
}

TScan ScanTree(const fs::path& root) {
  TScan scan;
  std::set<std::string> unplaced;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->is_directory()) {
      if (IsSkippedFolder(*it))
        it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || !IsSource(it->path()))
      continue;
    const fs::path relative = it->path().lexically_relative(root);
    if (std::distance(relative.begin(), relative.end()) < 2)
      continue;  // a file at the root belongs to no folder
    const std::string unit = UnitOf(relative);
    if (Consumers().contains(unit))
      continue;
    if (!Layers().contains(unit)) {
      unplaced.insert(unit);
      continue;
    }
    CheckFile(root, it->path(), scan);
  }
  for (const std::string& folder : unplaced)
    scan.violations.push_back(folder + "/: sources in a folder that has no layer");
  return scan;
}

// At the time of writing the layers' files held about 490 includes of
// project headers; far fewer means the walk missed much of the tree.
constexpr int kIncludesFloor = 400;

TEST(Layers, NoFileIncludesAHeaderOfALayerAboveIt) {
  const TScan scan = ScanTree(KOVRA_SOURCE_DIR);
  EXPECT_TRUE(scan.violations.empty()) << ::testing::PrintToString(scan.violations);
  EXPECT_GE(scan.project_includes, kIncludesFloor);
}

class LayersCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kovra-layers-" + std::to_string(::getpid()));
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  void Write(const std::string& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative) << text;
  }
  fs::path root_;
};

TEST_F(LayersCheck, SeesEveryIncludeFormFolderAndProgram) {
  Write("base/kovra_errors.h", "");
  Write("metadata/kovra_x.cpp",
        "#include \"base/kovra_errors.h\"\n"
        "#include \"model/kovra_photo.h\"\n");
  Write("settings/kovra_y.h",
        "  #  include \"settings/kovra_y.h\"\n"
        "#include \"ui/main.h\"\n"
        "// #include \"ui/commented.h\"\n");
  Write("model/kovra_z.cpp", "#include <upload/kovra_upload_run.h>\n#include <vector>\n");
  Write("upload/ftp/kovra_ftp.cpp",
        "#include \"model/kovra_photo.h\"\n#include \"upload/ftp/kovra_ftp.h\"\n"
        "#include \"ui/main.h\"\n");
  Write("ingest/kovra_watch.cpp", "#include \"upload/kovra_upload_run.h\"\n#include <ui/main.h>\n");
  Write("ui/kovra_local.h", "");
  Write("ui/main.h", "");
  Write("ui/main.cpp",
        "#include \"kovra_local.h\"\n#include <QWidget>\n#include \"ingest/kovra_watch.h\"\n"
        "#include \"app/kovra_main.h\"\n");
  Write("app/kovra_cli.cpp",
        "#include \"app/cli_common.h\"\n#include \"ui/main.h\"\n#include <QString>\n"
        "#include \"kovra_build_config.h\"\n#include <nlohmann/json.hpp>\n");
  Write("app/cli_upload.cpp", "#include \"ingest/kovra_watch.h\"\n#include <QtCore/QDir>\n");
  Write("app/kovra_main.cpp",
        "#include \"ui/main.h\"\n#include <QApplication>\n#include \"app/cli_common.h\"\n");
  Write("base/kovra_b.cpp", "#include \"../ui/main.h\"\n#include <QByteArray>\n");
  Write("base/kovra_c.cpp", "#include \"../../elsewhere/x.h\"\n");
  Write("extra/kovra_e.cpp", "#include \"base/kovra_errors.h\"\n");
  Write("tests/ui/tst_x.cpp", "#include \"ui/main.h\"\n#include <QtTest>\n");
  Write("build/dev/CMakeCache.txt", "");
  Write("build/dev/moc_x.cpp", "#include \"ui/main.h\"\n");
  Write(".hidden/x.cpp", "#include \"ui/main.h\"\n");

  const TScan scan = ScanTree(root_);
  const std::set<std::string> found(scan.violations.begin(), scan.violations.end());
  const std::set<std::string> expected = {
      "metadata/kovra_x.cpp: #include \"model/kovra_photo.h\"",
      "settings/kovra_y.h: #include \"ui/main.h\"",
      "model/kovra_z.cpp: #include <upload/kovra_upload_run.h>",
      "upload/ftp/kovra_ftp.cpp: #include \"ui/main.h\"",
      "ingest/kovra_watch.cpp: #include <ui/main.h>",
      "ui/main.cpp: #include \"app/kovra_main.h\"",
      "app/kovra_cli.cpp: #include \"ui/main.h\"",
      "app/kovra_cli.cpp: #include <QString> (Qt)",
      "app/cli_upload.cpp: #include <QtCore/QDir> (Qt)",
      "app/kovra_main.cpp: #include \"app/cli_common.h\"",
      "base/kovra_b.cpp: #include \"../ui/main.h\"",
      "base/kovra_b.cpp: #include <QByteArray> (Qt)",
      "base/kovra_c.cpp: #include \"../../elsewhere/x.h\" (outside the source tree)",
      "extra/: sources in a folder that has no layer",
  };
  EXPECT_EQ(found, expected);
  EXPECT_EQ(scan.violations.size(), expected.size());
  // The project includes read in the layers' files (not the comment, not the
  // generated or third-party headers, not the consumers' and build trees').
  EXPECT_EQ(scan.project_includes, 19);
}

TEST_F(LayersCheck, AnEmptyTreeReadsNothing) {
  fs::create_directories(root_);
  EXPECT_EQ(ScanTree(root_).project_includes, 0);
}

}  // namespace
}  // namespace kovra::test
