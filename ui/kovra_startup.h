// The program's settings around the windows' lifetime: brought up before any
// window exists, written back after the event loop has ended.
#pragma once

#include <memory>
#include <string>

#include "settings/kovra_settings.h"

namespace kovra {

// The program's one settings object: created at start, loaded, saved at exit
// and released last. Code below the program's shell receives the settings it
// needs as arguments instead of reading this.
extern std::unique_ptr<TKovraSettings> GlobalSettings;

}  // namespace kovra

namespace kovra::ui {

// Registers the built-in pictures, fixes KovraConfigFileFullName for the
// application app_name (the executable's name), creates GlobalSettings and
// loads the configuration file into it (a missing file leaves the defaults).
// Returns what the load has to tell the user.
TLoadSettingsReport InitializeProgramSettings(const std::string& app_name);

// Writes what changed in GlobalSettings since they were loaded (or last
// written) onto what the configuration file holds now, so that what kovra-cli
// or a second window wrote meanwhile survives; then frees them, also when
// writing fails. Raises EFileError when the file cannot be written.
void FinalizeProgramSettings();

}  // namespace kovra::ui
