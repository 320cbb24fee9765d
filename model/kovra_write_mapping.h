// The writing half of the field mapping. TPhoto::WritePropertiesToFileData
// fills the XMP packet and the IPTC datasets from the fields, then stores
// the three blocks with one crash-safe replacement of the file.
#pragma once

#include <string>

#include "settings/kovra_settings_items.h"

namespace kovra {

// "Name Family", the blank only when both parts are given.
std::string BuildByline(const TKovraAuthorSettings& author);

}  // namespace kovra
