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
  // The configuration file the load was for.
  std::filesystem::path config_path;
  // True when a configuration file exists but could not be read whole: the
  // defaults stand in for what it holds (its author, targets and passwords).
  bool unreadable = false;
  // Where that file was kept: a copy beside the configuration file, the file
  // itself moved there when it could not even be opened, or its own path when
  // it was left where it is; empty when nothing is unreadable.
  std::filesystem::path backup_path;
  // Why the file could not be opened, a failure to keep it, or a failure to
  // write the file that takes over the old one (the old file is then left in
  // place); empty when none.
  std::string error;
};

// What the load does with a configuration file that exists but cannot be
// opened or read (owned by another user, no permission): no copy of its bytes
// can be made.
enum class TUnopenedConfig {
  // Renamed to a free ".unreadable" name beside the configuration file, so
  // that the program's next save writes a new file and never replaces it.
  MoveAside,
  // Left where it is, for a caller that never writes the settings (kovra-cli):
  // it is then found, and reported, at every start.
  LeaveInPlace,
};

// Fills a freshly created settings object from disk, then applies the defaults
// to everything the file did not hold. An old-name file is read only when the
// current one does not exist, saved under the current name and deleted. A file
// that exists but cannot be read whole is never lost: its bytes are kept (an
// earlier copy of the same bytes is reused) or the file itself is kept as
// unopened says, and the report says where. Never raises for the file itself.
TLoadSettingsReport LoadSettings(TKovraSettings& settings,
                                 const std::filesystem::path& path = KovraConfigFileFullName(),
                                 const std::filesystem::path& old_path = GetOldConfigFileName(),
                                 TUnopenedConfig unopened = TUnopenedConfig::MoveAside);

// The text that tells the user once that the configuration could not be read
// and where it was kept (with the reason when there is one); empty when the
// load read everything.
std::string UnreadableConfigMessage(const TLoadSettingsReport& report);

// The check before work that writes photos or sends them with the configured
// author and targets (kovra-cli set, the upload): raises EConfigUnreadable when
// the load could not read the configuration, so that nothing goes out under
// the default author and targets in its place.
void RequireReadableConfiguration(const TLoadSettingsReport& report);

// Writes every setting in the version-3 layout, replacing the file atomically
// with owner-only permissions and creating missing folders; a symbolic link
// stays a link to the file it leads to. Raises EFileError naming the path when
// the folder or file cannot be written, when the file is read-only
// (EFileNotWritable), or when a file stands there that cannot be read, which
// is never replaced; the previous file is then left as it was.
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
