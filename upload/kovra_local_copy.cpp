/*
 * Writes the body of an upload to a file near the photo and reports trouble as a text instead of
 * an exception. SaveLocalCopy gets the path from LocalCopyPath, makes and checks the sub-folder,
 * refuses a protected file, and only then writes. Each step can end the work with its reason, so
 * the temporary file is not created before all the checks have passed.
 */
#include "upload/kovra_local_copy.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/kovra_errors.h"
#include "base/kovra_temp_file.h"
#include "settings/kovra_strings.h"
#include "settings/kovra_upload_folder.h"

namespace kovra {

namespace fs = std::filesystem;

namespace {

std::string Reason(const fs::path& path, int error) {
  return "\"" + path.string() + "\": " + std::strerror(error);
}

// Compares the files themselves rather than their names, so another spelling of the path or a hard
// link to a loaded photo is found too. A path that does not exist yet matches nothing.
bool IsProtected(const fs::path& path, const std::vector<fs::path>& protected_files) {
  for (const fs::path& file : protected_files) {
    std::error_code error;
    if (fs::equivalent(path, file, error))
      return true;
  }
  return false;
}

fs::path PhotoFolder(const std::string& photo_file) {
  const fs::path folder = fs::path(photo_file).parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

// The permission bits of the photo; owner-only when they cannot be read.
mode_t PhotoPermissions(const std::string& photo_file) {
  struct stat st {};
  if (::stat(photo_file.c_str(), &st) != 0)
    return 0600;
  return st.st_mode & 0777;
}

// Makes the sub-folder when it is missing and checks that it is a real
// folder, not a link to somewhere else. Returns the reason when it cannot be
// used.
std::string UsableSubFolder(const fs::path& folder) {
  // A folder that exists already is fine at this point; what it is gets checked below. lstat looks
  // at the link itself, where stat would follow it and report the target folder.
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
    return Reason(folder, errno);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0)
    return Reason(folder, errno);
  if (S_ISLNK(st.st_mode))
    return Tr(rs::LocalCopyFolderIsLink, {folder.string()});
  if (!S_ISDIR(st.st_mode))
    return Reason(folder, ENOTDIR);
  return {};
}

}  // namespace

std::optional<fs::path> LocalCopyPath(const std::string& photo_file,
                                      const std::string& folder_setting,
                                      const std::string& agency_name) {
  const std::optional<std::string> name = UploadFolderName(folder_setting);
  if (!name)
    return std::nullopt;
  fs::path folder = PhotoFolder(photo_file);
  if (!name->empty())
    folder /= *name;
  return folder / agency_name;
}

std::string SaveLocalCopy(const std::string& photo_file, const std::string& folder_setting,
                          const std::string& agency_name, const TBodyParts& body,
                          const std::vector<fs::path>& protected_files) {
  const std::optional<fs::path> path = LocalCopyPath(photo_file, folder_setting, agency_name);
  if (!path)
    return Tr(rs::LocalCopyFolderRefused, {folder_setting});
  // An empty name means the photo's own folder, which needs no making or checking. The dereference
  // relies on the path above, which exists only when the setting gave a name.
  if (!UploadFolderName(folder_setting)->empty()) {
    const std::string refused = UsableSubFolder(path->parent_path());
    if (!refused.empty())
      return refused;
  }
  if (IsProtected(*path, protected_files))
    return "\"" + path->string() + "\": " + msg::kLocalCopyIsALoadedPhoto;
  try {
    TTempFile file(*path);
    for (const auto& part : body)
      file.Write(part);
    // Set on the open file before Commit, so that the copy does not appear under its final name
    // with other permissions.
    if (::fchmod(file.Descriptor(), PhotoPermissions(photo_file)) != 0)
      return Reason(*path, errno);
    file.Commit();
  } catch (const EKovraError& e) {
    return e.what();
  }
  return {};
}

}  // namespace kovra
