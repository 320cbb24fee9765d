// The configuration file as the programs use it: loaded once at start, and
// written by every writer (the window at its end, the settings dialog, the
// upload's counter, kovra-cli) with one locked read, change and write, so
// that programs running at once on the same file never undo each other's
// work. The layout is in kovra_config_format.h, the file's place and the
// copies kept of unreadable files in kovra_config_location.h, the daily
// counter in kovra_daily_counter.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "settings/kovra_config_format.h"
#include "settings/kovra_config_location.h"
#include "settings/kovra_daily_counter.h"
#include "settings/kovra_settings_items.h"

namespace kovra {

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
// opened or read (owned by another user, no permission, a FIFO or device, far
// too large): no copy of its bytes can be made.
enum class TUnopenedConfig {
  // Renamed to a kept ".unreadable" name beside the configuration file, so
  // that the program's next save writes a new file and never replaces it.
  MoveAside,
  // Left where it is, for a caller that never writes the settings (kovra-cli):
  // it is then found, and reported, at every start.
  LeaveInPlace,
};

// Fills a freshly created settings object from disk, then applies the defaults
// to everything the file did not hold, and records what was read as the
// settings' stored copy (SaveSettings writes only what changes after it). An
// old-name file is read only when the current one does not exist, saved
// under the current name and deleted. A file that exists but cannot be read
// whole is never lost: its bytes are kept (an earlier copy of the same bytes
// is reused) or the file itself is kept as unopened says, and the report says
// where. Never raises for the file itself.
TLoadSettingsReport LoadSettings(TKovraSettings& settings,
                                 const std::filesystem::path& path = KovraConfigFileFullName(),
                                 const std::filesystem::path& old_path = GetOldConfigFileName(),
                                 TUnopenedConfig unopened = TUnopenedConfig::MoveAside);

// The text that tells the user once that the configuration could not be read
// and where it was kept (with the reason when there is one, and how many
// copies are kept); empty when the load read everything.
std::string UnreadableConfigMessage(const TLoadSettingsReport& report);

// The check before work that writes photos or sends them with the configured
// author and targets (kovra-cli set, the upload): raises EConfigUnreadable when
// the load could not read the configuration, so that nothing goes out under
// the default author and targets in its place.
void RequireReadableConfiguration(const TLoadSettingsReport& report);

// What an update found in the configuration file before its change.
enum class TConfigFound {
  Read,        // the file, read whole
  Missing,     // no file: the defaults
  Unreadable,  // a file that could not be read whole (a copy of it was kept)
};

// What an update does with a file that exists but cannot be read whole.
enum class TUnreadableConfig {
  // Keep a copy of its bytes (KeepUnreadableCopy) and go on from the defaults.
  KeepAndReplace,
  // Raise EConfigUnreadable and change nothing.
  Refuse,
};

// The one way the configuration file is written. Under the configuration's
// lock (TConfigLock): reads what the file holds at that moment (the defaults
// applied to what it lacks), lets change alter it, and writes it back in the
// version-3 layout, replacing the file atomically with owner-only
// permissions (a symbolic link stays a link to the file it leads to, missing
// folders are made). Returns the settings as written. Raises EFileError
// naming the path when the lock cannot be had, the folder or file cannot be
// written (EFileNotWritable for a read-only file), or a file stands there
// that cannot be opened or is not a regular file, which is never replaced;
// EConfigUnreadable as unreadable says. The file is left as it was then, and
// also when change raises (which passes on).
std::unique_ptr<TKovraSettings> UpdateSettingsFile(
    const std::filesystem::path& path,
    const std::function<void(TKovraSettings& current, TConfigFound found)>& change,
    TUnreadableConfig unreadable = TUnreadableConfig::KeepAndReplace);

// Writes settings through UpdateSettingsFile: when they were read from the
// file (their stored copy) and the file can be read now, only what changed in
// them since is written onto what the file holds (MergeSettingsChanges);
// otherwise all of them. Afterwards settings hold what was written, other
// programs' changes included, and their stored copy is that. Raises as
// UpdateSettingsFile; settings are unchanged then.
void SaveSettings(TKovraSettings& settings,
                  const std::filesystem::path& path = KovraConfigFileFullName());

// Brings settings up to what the file holds now, keeping what they changed
// since their stored copy (which then follows the file). Does nothing when
// the settings were never read from a file, or the file is missing or cannot
// be read whole. Never raises for the file.
void RefreshSettings(TKovraSettings& settings,
                     const std::filesystem::path& path = KovraConfigFileFullName());

}  // namespace kovra
