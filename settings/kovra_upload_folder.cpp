#include "settings/kovra_upload_folder.h"

#include <algorithm>

namespace kovra {

std::optional<std::string> UploadFolderName(const std::string& setting) {
  const std::size_t first = setting.find_first_not_of('/');
  if (first == std::string::npos)
    return std::string();
  const std::size_t last = setting.find_last_not_of('/');
  std::string name = setting.substr(first, last - first + 1);
  // 255 bytes is the longest name a Linux file system takes for one folder.
  if (name == "." || name == ".." || name.size() > 255)
    return std::nullopt;
  const bool plain = std::none_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || byte < 32 || byte == 127;
  });
  if (!plain)
    return std::nullopt;
  return name;
}

}  // namespace kovra
