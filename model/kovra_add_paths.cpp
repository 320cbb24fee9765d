/*
 * Turns folders and chosen paths into the lists of photos to add, and picks the folder to remember
 * afterwards. A folder is put in normal form, its entries are filtered and their bare names
 * sorted, and then the folder is put back in front. Checks on the file system report through error
 * codes, so a path that cannot be looked at counts as a file.
 */
#include "model/kovra_add_paths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/kovra_textcase.h"
#include "model/kovra_utils.h"

namespace kovra {

namespace fs = std::filesystem;

namespace {

// A folder (or a link to one); false for anything that cannot be looked at.
bool IsFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

}  // namespace

std::string NormalFolderPath(std::string_view folder) {
  std::string normal = fs::path(folder).lexically_normal().string();
  // The size test keeps the root "/" from being stripped to nothing.
  while (normal.size() > 1 && normal.back() == '/')
    normal.pop_back();
  return normal;
}

bool ComesFirstInFolder(std::string_view a, std::string_view b) {
  const std::string folded_a = CaseFold(a);
  const std::string folded_b = CaseFold(b);
  // "A.jpg" and "a.jpg" fold alike, so their bytes decide and "A.jpg" comes first.
  if (folded_a != folded_b)
    return folded_a < folded_b;
  return a < b;
}

std::vector<std::string> JpegFilesInFolder(std::string_view folder) {
  const std::string base = NormalFolderPath(folder);
  std::vector<std::string> names;
  std::error_code error;
  // A failed step ends the loop, and the names gathered so far are kept.
  for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (IsJpegFile(name) && !IsFolder(it->path()))
      names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), ComesFirstInFolder);
  const std::string prefix = base.ends_with('/') ? base : base + "/";
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names)
    paths.push_back(prefix + name);
  return paths;
}

std::vector<std::string> JpegPathsAmong(const std::vector<std::string>& paths) {
  std::vector<std::string> jpegs;
  for (const std::string& path : paths)
    if (IsJpegFile(path))
      jpegs.push_back(path);
  return jpegs;
}

TPathsToAdd SplitPathsToAdd(const std::vector<std::string>& paths) {
  TPathsToAdd split;
  for (const std::string& path : paths)
    (IsFolder(path) ? split.Folders : split.Files).push_back(path);
  return split;
}

std::string FolderToRemember(std::string_view folder_added, std::string_view last_added) {
  if (last_added.empty())
    return {};
  if (!folder_added.empty())
    return std::string(folder_added);
  std::error_code error;
  // A bare "a.jpg" has an empty parent path, so it is made absolute first.
  const fs::path absolute = fs::absolute(fs::path(last_added), error);
  return NormalFolderPath((error ? fs::path(last_added) : absolute).parent_path().string());
}

}  // namespace kovra
