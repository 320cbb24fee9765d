/*
 * Gives the subcommands their common steps over arguments, settings and standard input.
 * OptionValue and CommandWord walk the same argument list, one from an option a parser has just
 * met and the other from the start in search of the subcommand. LoadCliSettings fills the
 * settings, and ConfigPath names the file they are written back to.
 */
#include "app/cli_common.h"

#include <iostream>

#include "base/kovra_ascii.h"

namespace kovra::cli {

const std::string& OptionValue(const std::vector<std::string>& args, std::size_t& i) {
  if (i + 1 >= args.size())
    throw TUsageError{args[i] + " needs a value"};
  // The caller's loop index ends on the value, so its own ++i goes on to the next argument.
  return args[++i];
}

const std::string* CommandWord(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--config") {
      ++i;
      continue;
    }
    // After "--" the next word counts even when it starts with '-'.
    if (a == "--")
      return i + 1 < args.size() ? &args[i + 1] : nullptr;
    if (a.empty() || a[0] != '-' || a == "-")
      return &a;
  }
  return nullptr;
}

TLoadSettingsReport LoadCliSettings(TKovraSettings& settings,
                                    const std::optional<std::filesystem::path>& config) {
  // A file that cannot be opened stays where it is: the commands that would
  // write it refuse to, so it is reported again until it is repaired.
  TLoadSettingsReport report =
      config ? LoadSettings(settings, *config, {}, TUnopenedConfig::LeaveInPlace)
             : LoadSettings(settings, KovraConfigFileFullName(), GetOldConfigFileName(),
                            TUnopenedConfig::LeaveInPlace);
  const std::string told = report.unreadable ? UnreadableConfigMessage(report) : report.error;
  for (const std::string& line : SplitLines(told))
    std::cerr << "kovra-cli: " << line << '\n';
  return report;
}

std::filesystem::path ConfigPath(const std::optional<std::filesystem::path>& config) {
  return config ? *config : KovraConfigFileFullName();
}

std::string ReadPasswordFromStdin() {
  std::string line;
  // A last line without a line end still counts, and an empty line gives an empty password.
  if (!std::getline(std::cin, line) && line.empty())
    throw ECommandError("no password on standard input");
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return line;
}

}  // namespace kovra::cli
