// Which files the Add commands take and in what order: Add folder takes the
// JPEG files directly inside one folder by name, Add file the JPEG names among
// the chosen files, and paths named from outside (the command line, a drop on
// the grid) are split into files and folders. Paths are UTF-8 text; a name
// that is not valid UTF-8 is kept byte for byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kovra {

// The folder with "." and ".." steps resolved and no separator at its end
// ("/a/./b/" gives "/a/b"; "/" stays). The form Add folder remembers and
// builds the photos' paths from. Never throws beyond allocation.
std::string NormalFolderPath(std::string_view folder);

// The order of the names of one folder: by letter without regard to case
// (CaseFold), names that differ only in case by their bytes, so the order is
// the same on every run.
bool ComesFirstInFolder(std::string_view a, std::string_view b);

// The JPEG files directly inside folder (sub-folders are not entered), as
// folder + "/" + name in ComesFirstInFolder order of their names. Every entry
// that is not a folder (or a link to one) and has a JPEG name (IsJpegFile) is
// taken, hidden ones too, so a file that then cannot be read is named by the
// add instead of being left out unseen. A folder that cannot be listed gives
// nothing. Never throws beyond allocation.
std::vector<std::string> JpegFilesInFolder(std::string_view folder);

// The paths among the chosen ones that Add file takes: those with a JPEG name,
// in the order given. Never throws beyond allocation.
std::vector<std::string> JpegPathsAmong(const std::vector<std::string>& paths);

// Paths named from outside the window: the folders (or links to folders) go
// to Folders, everything else to Files, each in the order given. The files are
// added first, then each folder. Never throws beyond allocation.
struct TPathsToAdd {
  std::vector<std::string> Files;
  std::vector<std::string> Folders;
};
TPathsToAdd SplitPathsToAdd(const std::vector<std::string>& paths);

// The folder the next file or folder dialog opens in after an add: the
// folder that was added, or (for files) the folder of the last file added;
// "" when nothing was added, which keeps the folder remembered before.
std::string FolderToRemember(std::string_view folder_added, std::string_view last_added);

}  // namespace kovra
