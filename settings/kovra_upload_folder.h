// The setting that names where the local copies of agency uploads go: one
// sub-folder of the photo's own folder, or the photo's folder itself when it
// is empty. Checked when the setting is made (the settings dialog, kovra-cli)
// and again when a copy is written, since the file may have been edited by
// hand: a name that climbs out of the photo's folder ("..", "../x") or names
// another place would scatter copies, and create folders, where the
// photographer never looks.
#pragma once

#include <optional>
#include <string>

namespace kovra {

// The sub-folder's name as it is used: leading and trailing slashes, which
// earlier versions ignored, are dropped, so "/sent/" gives "sent" and "" or
// "/" give "" (the photo's folder). nullopt for anything that is not one plain
// folder name: "." or "..", a slash inside the name, a control character
// (bytes 0-31 and 127), or more than 255 bytes.
std::optional<std::string> UploadFolderName(const std::string& setting);

}  // namespace kovra
