// kovra-cli settings show | set | add-target | remove-target | trust.
#pragma once

#include <string>
#include <vector>

namespace kovra::cli {

// Runs the settings command of the whole argument list. Returns the exit
// status; raises TUsageError for a command line it cannot run and
// ECommandError (or what loading and saving raise) for a failure.
int RunSettingsCommand(const std::vector<std::string>& args);

}  // namespace kovra::cli
