// What the subcommands of kovra-cli share: the usage error and its exit
// status, finding the subcommand word, loading the configuration, and
// reading a password from standard input (never from the command line).
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "settings/kovra_settings.h"

namespace kovra::cli {

inline constexpr int kExitUsage = 2;

// A command line that cannot be run; main prints it with the usage.
struct TUsageError {
  std::string text;
};

// A failure that ends the command with exit status 1 and its message.
class ECommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The value after the option at args[i], moving i onto it; raises
// TUsageError when the option is the last argument.
const std::string& OptionValue(const std::vector<std::string>& args, std::size_t& i);

// The first argument that is neither an option nor the value of "--config";
// null when there is none.
const std::string* CommandWord(const std::vector<std::string>& args);

// The settings from config (the program's own file when empty), with every
// default applied; load problems are told on standard error.
TLoadSettingsReport LoadCliSettings(TKovraSettings& settings,
                                    const std::optional<std::filesystem::path>& config);
// The file the settings are written to.
std::filesystem::path ConfigPath(const std::optional<std::filesystem::path>& config);

// One line from standard input, without its line end; raises ECommandError
// when standard input ends before anything was read.
std::string ReadPasswordFromStdin();

}  // namespace kovra::cli
