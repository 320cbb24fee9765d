// The configuration file: where it lives, its three layout versions, the
// takeover of the old file, and the daily upload counter of an author.
// The upload targets and authors travel in an encrypted inner document.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "settings/kovra_settings_items.h"

namespace kovra {

// The configuration file of an application named app_name (the executable's
// file name without extension): $XDG_CONFIG_HOME/<app>/<app>.cfg, or
// $HOME/.config/<app>/<app>.cfg when XDG_CONFIG_HOME is empty or not absolute.
std::filesystem::path ConfigFileFullNameFor(const std::string& app_name);
// The path fixed at start; until the program fixes it, the one for "kovra".
const std::filesystem::path& KovraConfigFileFullName();
void SetKovraConfigFileFullName(std::filesystem::path path);
// "Kovra.conf" in the home folder; empty when no home folder is known.
std::filesystem::path GetOldConfigFileName();

// How much of one configuration file could be taken.
enum class TConfigReadResult {
  Read,               // everything the layout holds was read
  NotWellFormed,      // not an XML document: nothing was read
  UnknownVersion,     // no "Config" element or a version this program does not know
  SectionUnreadable,  // the encrypted section could not be decoded, decrypted or parsed
};

// What LoadSettings has to tell the user.
struct TLoadSettingsReport {
  // Where a file that could not be read whole was kept before it is replaced;
  // empty when there was no such file.
  std::filesystem::path backup_path;
  // A failure to keep that copy, or to write the file that takes over the old
  // one (the old file is then left in place); empty when none.
  std::string error;
};

// Fills a freshly created settings object from disk, then applies the defaults
// to everything the file did not hold. An old-name file is read only when the
// current one does not exist, saved under the current name and deleted.
// Raises EFileError when an existing file cannot be read at all.
TLoadSettingsReport LoadSettings(TKovraSettings& settings,
                                 const std::filesystem::path& path = KovraConfigFileFullName(),
                                 const std::filesystem::path& old_path = GetOldConfigFileName());

// Writes every setting in the version-3 layout, replacing the file atomically
// with owner-only permissions and creating missing folders. Raises EFileError
// naming the path when the folder or file cannot be written; the previous file
// is then left as it was.
void SaveSettings(const TKovraSettings& settings,
                  const std::filesystem::path& path = KovraConfigFileFullName());

// Reads one file into settings (without applying defaults) and dispatches on
// its "ver": 1 and 2 read the older keys, 2 and 3 the encrypted section, 3 the
// current keys. Raises EFileError when the file cannot be read.
TConfigReadResult ReadSettingsFromConfigFile(TKovraSettings& settings,
                                             const std::filesystem::path& path);
// The same for the content of a file already in memory.
TConfigReadResult ReadSettingsFromConfigBytes(TKovraSettings& settings,
                                              std::span<const std::uint8_t> bytes);

// The counter rule: a date that is today keeps the counter, any other date
// restarts it at 1 dated today.
void InitDailyCounter(TKovraAuthorSettings& author, TDateTime date, std::int32_t counter);
// Counts one upload of today; the first step on a new day restarts at 1.
void StepUpDailyCounter(TKovraAuthorSettings& author);

}  // namespace kovra
