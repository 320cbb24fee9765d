/*
 * Runs UploadFolderName over a table of settings and compares each result with the folder name
 * expected, or with nullopt where the setting is refused.
 */
#include "settings/kovra_upload_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kovra::test {
namespace {

struct TFolderCase {
  std::string setting;
  std::optional<std::string> used;  // nullopt: refused
};

TEST(UploadFolderName, OnePlainSubFolderOrThePhotosFolder) {
  // Slashes are dropped at the ends only, so "//sent//" gives "sent" while "a/b" is refused. The
  // 255 and 256 byte names stand on both sides of the length limit, and the explicit length 5
  // keeps the NUL inside "se\0nt".
  const TFolderCase cases[] = {
      {"", ""},
      {"/", ""},
      {"//", ""},
      {"sent", "sent"},
      {"/sent", "sent"},
      {"sent/", "sent"},
      {"//sent//", "sent"},
      {"Отправлено", "Отправлено"},
      {"sent today", "sent today"},
      {"..sent", "..sent"},
      {".sent", ".sent"},
      {"a\\b", "a\\b"},
      {std::string(255, 'x'), std::string(255, 'x')},
      {".", std::nullopt},
      {"..", std::nullopt},
      {"/../", std::nullopt},
      {"../outside", std::nullopt},
      {"../../../tmp/x", std::nullopt},
      {"sent/../..", std::nullopt},
      {"a/b", std::nullopt},
      {"/tmp/x", std::nullopt},
      {"sent\n", std::nullopt},
      {std::string("se\0nt", 5), std::nullopt},
      {"sent\x7f", std::nullopt},
      {"\x1b]0;x\a", std::nullopt},
      {std::string(256, 'x'), std::nullopt},
  };
  for (const TFolderCase& c : cases)
    EXPECT_EQ(UploadFolderName(c.setting), c.used) << "setting: " << c.setting;
}

}  // namespace
}  // namespace kovra::test
