// The local copy of what was sent to the agency, kept beside the photo so
// that the photographer can tell later which file the agency holds under
// which name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "upload/kovra_body_parts.h"

namespace kovra {

// Where the copy goes: the photo's own folder (the current folder for a bare
// file name), or its one sub-folder that the setting FolderToSaveUploadedFile
// names (UploadFolderName), joined with the agency name. nullopt when the
// setting names anything but one plain sub-folder ("..", "../x", "a/b"): a
// configuration file edited by hand must not scatter copies, and create
// folders, outside the photo's folder.
std::optional<std::filesystem::path> LocalCopyPath(const std::string& photo_file,
                                                   const std::string& folder_setting,
                                                   const std::string& agency_name);

// Writes the body as the local copy (LocalCopyPath). The sub-folder is made
// when it is missing (one level); one that is a symbolic link is not used.
// The copy is written through a temporary file that takes the copy's name
// only once it is complete and on disk, replacing an earlier copy of that
// name in one step, and it gets the photo's permission bits (a photo only its
// owner may read gives a copy only its owner may read). Nothing is written
// over one of the protected files (the photos the user has loaded). Returns
// the reason, in the interface language, when the copy was not written; empty
// on success. Never throws (apart from running out of memory).
std::string SaveLocalCopy(const std::string& photo_file, const std::string& folder_setting,
                          const std::string& agency_name, const TBodyParts& body,
                          const std::vector<std::filesystem::path>& protected_files);

}  // namespace kovra
