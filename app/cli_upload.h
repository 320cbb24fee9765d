// kovra-cli upload: the upload run without windows.
#pragma once

#include <string>
#include <vector>

namespace kovra::cli {

// Runs the upload command of the whole argument list. Returns the exit
// status: 0 when every photo reached every chosen target, 1 when a check
// stopped the upload or anything failed; raises TUsageError for a command
// line it cannot run and ECommandError for a failure before the run.
int RunUploadCommand(const std::vector<std::string>& args);

}  // namespace kovra::cli
