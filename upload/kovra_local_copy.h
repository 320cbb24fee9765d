// The local copy of what was sent to the agency, kept beside the photo so
// that the photographer can tell later which file the agency holds under
// which name.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "upload/kovra_body_parts.h"

namespace kovra {

// The photo's own folder, or its sub-folder `folder` (as typed, leading
// slashes ignored, so it always lies below the photo's folder), joined with
// the agency name.
std::filesystem::path LocalCopyPath(const std::string& photo_file, const std::string& folder,
                                    const std::string& agency_name);

// Writes the body to path, creating the missing folders. An existing file of
// that name is deleted first; when it cannot be, or when it is one of the
// protected files (the photos the user has loaded), nothing is written.
// Returns the reason when the copy was not written, empty on success. Never
// throws (apart from running out of memory); a half-written copy is removed.
std::string SaveLocalCopy(const std::filesystem::path& path, const TBodyParts& body,
                          const std::vector<std::filesystem::path>& protected_files);

}  // namespace kovra
