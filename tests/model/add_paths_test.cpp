// Which files the Add commands take and in what order, on real folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/kovra_add_paths.h"
#include "tests/support/kovra_test_files.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;

using TNames = std::vector<std::string>;

// The names of paths inside folder, in their order.
TNames NamesIn(const std::vector<std::string>& paths, const fs::path& folder) {
  TNames names;
  for (const std::string& path : paths) {
    EXPECT_EQ(fs::path(path).parent_path(), folder) << path;
    names.push_back(fs::path(path).filename().string());
  }
  return names;
}

TEST(AddPaths, FolderGivesItsJpegFilesByNameIgnoringCase) {
  test::TTempDir dir;
  for (const char* name : {"b.JPG", "a.jpeg", "c.png", "C.jpg", "notes.jpg.bak", ".hidden.jpg",
                           "Фото 2.jpg", "фото 1.jpg", "Ёлка.jpg", "Жук.jpg", "a_1.jpg", "a1.jpg",
                           "B.jpg", "no extension", "d.JpEg"})
    test::WriteText(dir / name, "");
  // A name that is not UTF-8 stays a name of its own.
  test::WriteText(dir / std::string("\xff\xfe.jpg"), "");
  fs::create_directory(dir / "d.jpg");
  test::WriteText(dir / "d.jpg" / "inner.jpg", "");
  fs::create_directory_symlink(dir / "d.jpg", dir / "link to folder.jpg");
  fs::create_symlink(dir / "b.JPG", dir / "link to file.jpg");
  fs::create_symlink(dir / "gone", dir / "broken link.jpg");
  ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);

  const TNames expected = {
      ".hidden.jpg",     "a.jpeg",     "a1.jpg",
      "a_1.jpg",  // '_' comes after the digits and before the letters, as its code
      "B.jpg",    // B and b the same letter: the bytes decide, upper case first
      "b.JPG",
      "broken link.jpg",  // not loadable, but named by the add rather than skipped
      "C.jpg",           "d.JpEg",     "link to file.jpg", "pipe.jpg",
      "Жук.jpg",  // Cyrillic after Latin, by the letters' codes
      "фото 1.jpg",      "Фото 2.jpg",
      "Ёлка.jpg",  // ё comes after я by its code
      "\xff\xfe.jpg",
  };
  EXPECT_EQ(NamesIn(JpegFilesInFolder(dir.Path().string()), dir.Path()), expected);
  // The folder's name may end with a separator or hold "." steps.
  EXPECT_EQ(JpegFilesInFolder(dir.Path().string() + "/./"), JpegFilesInFolder(dir.Path().string()));
}

TEST(AddPaths, FolderWithoutPhotosOrUnreadableGivesNothing) {
  test::TTempDir dir;
  test::WriteText(dir / "x.png", "");
  fs::create_directory(dir / "sub");
  test::WriteText(dir / "sub" / "y.jpg", "");
  EXPECT_TRUE(JpegFilesInFolder(dir.Path().string()).empty());
  EXPECT_TRUE(JpegFilesInFolder((dir / "missing").string()).empty());
  EXPECT_TRUE(JpegFilesInFolder((dir / "x.png").string()).empty());
  EXPECT_TRUE(JpegFilesInFolder("").empty());
}

TEST(AddPaths, OrderOfNames) {
  struct TCase {
    const char* first;
    const char* second;
  };
  // Each first name comes before its second, and never the other way round.
  const TCase cases[] = {
      {"a.jpg", "B.jpg"},          {"A.jpg", "a.jpg"},           {"IMG_0009.jpg", "img_0010.jpg"},
      {"z.jpg", "а.jpg"},          {"Яблоко.jpg", "яблоко.jpg"}, {"Жук.jpg", "ёж.jpg"},
      {"photo.jpg", "photo1.jpg"}, {"1.jpg", "a.jpg"},
  };
  for (const TCase& c : cases) {
    EXPECT_TRUE(ComesFirstInFolder(c.first, c.second)) << c.first << " / " << c.second;
    EXPECT_FALSE(ComesFirstInFolder(c.second, c.first)) << c.second << " / " << c.first;
  }
  EXPECT_FALSE(ComesFirstInFolder("same.jpg", "same.jpg"));
}

TEST(AddPaths, ChosenFilesKeepTheirOrder) {
  EXPECT_EQ(JpegPathsAmong(
                {"/one/x.png", "/one/y.JPG", "/two/z.jpeg", "/one/y.JPG", "/a.jpg/b", "/c.jpg"}),
            (TNames{"/one/y.JPG", "/two/z.jpeg", "/one/y.JPG", "/c.jpg"}));
  EXPECT_TRUE(JpegPathsAmong({}).empty());
}

TEST(AddPaths, PathsFromOutsideSplitIntoFilesAndFolders) {
  test::TTempDir dir;
  fs::create_directory(dir / "inner");
  fs::create_directory_symlink(dir / "inner", dir / "linked");
  const std::string inner = (dir / "inner").string();
  const std::string linked = (dir / "linked").string();
  const TPathsToAdd split =
      SplitPathsToAdd({"/loose/a.jpg", inner, "/loose/readme.txt", linked, "/missing/folder"});
  EXPECT_EQ(split.Files, (TNames{"/loose/a.jpg", "/loose/readme.txt", "/missing/folder"}));
  EXPECT_EQ(split.Folders, (TNames{inner, linked}));
}

TEST(AddPaths, FolderRemembered) {
  struct TCase {
    const char* folder_added;
    const char* last_added;
    const char* remembered;
  };
  const TCase cases[] = {
      {"/photos/day", "/photos/day/b.jpg", "/photos/day"},  // Add folder
      {"", "/two/z.jpeg", "/two"},                          // Add file: the last file's folder
      {"", "/two/../three/./z.jpeg", "/three"},
      {"", "/z.jpg", "/"},
      {"/photos/day", "", ""},  // nothing added: the folder before stays
      {"", "", ""},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FolderToRemember(c.folder_added, c.last_added), c.remembered)
        << c.folder_added << " | " << c.last_added;
  // A relative file is taken from the working folder.
  EXPECT_EQ(FolderToRemember("", "sub/a.jpg"), (fs::current_path() / "sub").string());
}

TEST(AddPaths, NormalFolder) {
  struct TCase {
    const char* given;
    const char* normal;
  };
  const TCase cases[] = {
      {"/a/b", "/a/b"}, {"/a/b/", "/a/b"}, {"/a/./b//", "/a/b"},    {"/a/c/../b", "/a/b"},
      {"/", "/"},       {"", ""},          {"rel/dir/", "rel/dir"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(NormalFolderPath(c.given), c.normal) << c.given;
}

}  // namespace
}  // namespace kovra
