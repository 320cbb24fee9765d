// The local copy of an agency file: where it goes (one sub-folder of the
// photo's folder at most, never through a symbolic link), and how it is
// written (never half-written under its name, with the photo's permissions).
#include "upload/kovra_local_copy.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/kovra_temp_file.h"
#include "tests/support/kovra_test_jpeg.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;

TEST(LocalCopy, PathIsThePhotosFolderOrOneSubFolder) {
  struct Case {
    std::string photo, setting;
    std::optional<fs::path> path;
  };
  const std::vector<Case> cases = {
      {"/p/shoot/a.jpg", "", fs::path("/p/shoot/x.jpg")},
      {"/p/shoot/a.jpg", "sent", fs::path("/p/shoot/sent/x.jpg")},
      {"/p/shoot/a.jpg", "/sent/", fs::path("/p/shoot/sent/x.jpg")},
      {"a.jpg", "", fs::path("./x.jpg")},
      {"a.jpg", "sent", fs::path("./sent/x.jpg")},
      {"/p/shoot/a.jpg", "..", std::nullopt},
      {"/p/shoot/a.jpg", "../outside", std::nullopt},
      {"/p/shoot/a.jpg", "../../../tmp/x", std::nullopt},
      {"/p/shoot/a.jpg", "sent/day1", std::nullopt},
      {"/p/shoot/a.jpg", ".", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.photo + " + " + c.setting);
    EXPECT_EQ(LocalCopyPath(c.photo, c.setting, "x.jpg"), c.path);
  }
}

class LocalCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(shoot_);
    test::WriteFile(photo_, test::Bytes("the photographer's photo"));
  }
  std::string Save(const std::string& setting, const std::string& name = kName) {
    return SaveLocalCopy(photo_.string(), setting, name, {head_, tail_}, {photo_});
  }
  // Every file and folder under the temporary folder, by its path.
  std::vector<std::string> Everything() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.Path()))
      found.push_back(fs::relative(entry.path(), dir_.Path()).string());
    std::sort(found.begin(), found.end());
    return found;
  }

  static constexpr const char* kName = "20261214_hlv_ABC_007.jpg";
  test::TTempDir dir_;
  fs::path shoot_ = dir_ / "shoot";
  fs::path photo_ = shoot_ / "a.jpg";
  std::vector<std::uint8_t> head_ = {1, 2, 3}, tail_ = {4, 5};
};

TEST_F(LocalCopyTest, ReplacesAnEarlierCopyButNeverALoadedPhoto) {
  EXPECT_EQ(Save("sent"), "");  // the missing sub-folder is made
  EXPECT_EQ(test::ReadFile(shoot_ / "sent" / kName), (test::TBytes{1, 2, 3, 4, 5}));
  tail_ = {6};
  EXPECT_EQ(Save("sent"), "");
  EXPECT_EQ(test::ReadFile(shoot_ / "sent" / kName), (test::TBytes{1, 2, 3, 6}));

  const std::string refused = Save("", "a.jpg");
  EXPECT_NE(refused.find("a loaded photo has that name"), std::string::npos) << refused;
  EXPECT_EQ(test::ReadFile(photo_), test::Bytes("the photographer's photo"));

  // A file standing where the sub-folder would be: the reason, and nothing
  // written.
  test::WriteFile(shoot_ / "blocked", test::Bytes("a file"));
  EXPECT_FALSE(Save("blocked").empty());
  EXPECT_EQ(test::ReadFile(shoot_ / "blocked"), test::Bytes("a file"));
}

// A configuration file edited by hand may name any path: nothing but one
// sub-folder of the photo's folder is used, and nothing is created elsewhere.
TEST_F(LocalCopyTest, FolderOutsideThePhotosFolderIsRefused) {
  fs::create_directories(shoot_ / "deeper" / "still");
  const fs::path deep_photo = shoot_ / "deeper" / "still" / "a.jpg";
  test::WriteFile(deep_photo, test::Bytes("photo"));
  const std::vector<std::string> before = Everything();
  for (const std::string setting : {"..", "../outside", "../../../x", "sent/day1", "."}) {
    SCOPED_TRACE(setting);
    const std::string reason =
        SaveLocalCopy(deep_photo.string(), setting, kName, {head_, tail_}, {});
    EXPECT_EQ(reason,
              "the folder for local copies must be one sub-folder name, not \"" + setting + "\"");
    EXPECT_EQ(Everything(), before);
  }
}

TEST_F(LocalCopyTest, SubFolderThatIsASymbolicLinkIsNotFollowed) {
  fs::create_directory(dir_ / "elsewhere");
  fs::create_directory_symlink(dir_ / "elsewhere", shoot_ / "sent");
  const std::string reason = Save("sent");
  EXPECT_EQ(reason, "\"" + (shoot_ / "sent").string() +
                        "\" is a symbolic link; local copies are not written through it");
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
}

TEST_F(LocalCopyTest, HasThePhotosPermissions) {
  for (const fs::perms mode :
       {fs::perms::owner_read | fs::perms::owner_write,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read}) {
    fs::permissions(photo_, mode);
    ASSERT_EQ(Save(""), "");
    EXPECT_EQ(fs::status(shoot_ / kName).permissions(), mode);
  }
}

// What the copy's name holds at every step of the writing: the earlier copy
// until the new one is complete and on disk.
struct TNameWatch {
  static inline fs::path path;
  static inline std::vector<TReplaceStep> steps;
  static inline bool only_old_or_nothing = true;
  static void Hook(TReplaceStep step) {
    steps.push_back(step);
    if (step == TReplaceStep::Renamed)
      return;
    std::error_code error;
    if (fs::exists(path, error) && test::ReadFile(path) != test::Bytes("earlier copy"))
      only_old_or_nothing = false;
  }
};

TEST_F(LocalCopyTest, NeverHalfWrittenUnderItsName) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary file" : "named temporary file");
    TNameWatch::path = shoot_ / kName;
    TNameWatch::steps.clear();
    TNameWatch::only_old_or_nothing = true;
    test::WriteFile(TNameWatch::path, test::Bytes("earlier copy"));
    SetUnnamedTemporaryFilesAllowed(unnamed);
    SetReplaceStepHook(TNameWatch::Hook);
    const std::string reason = Save("");
    SetReplaceStepHook(nullptr);
    SetUnnamedTemporaryFilesAllowed(true);
    EXPECT_EQ(reason, "");
    EXPECT_NE(std::find(TNameWatch::steps.begin(), TNameWatch::steps.end(), TReplaceStep::Flushed),
              TNameWatch::steps.end())
        << "written through a temporary file";
    EXPECT_TRUE(TNameWatch::only_old_or_nothing);
    EXPECT_EQ(test::ReadFile(TNameWatch::path), (test::TBytes{1, 2, 3, 4, 5}));
    // No temporary file is left beside it.
    for (const auto& entry : fs::directory_iterator(shoot_))
      EXPECT_EQ(entry.path().filename().string().find(".kovra-"), std::string::npos);
  }
}

}  // namespace
}  // namespace kovra
