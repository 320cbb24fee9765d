#include "app/cli_common.h"

#include <iostream>

namespace kovra::cli {

const std::string* CommandWord(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--config") {
      ++i;
      continue;
    }
    if (a == "--")
      return i + 1 < args.size() ? &args[i + 1] : nullptr;
    if (a.empty() || a[0] != '-' || a == "-")
      return &a;
  }
  return nullptr;
}

TLoadSettingsReport LoadCliSettings(TKovraSettings& settings,
                                    const std::optional<std::filesystem::path>& config) {
  TLoadSettingsReport report =
      config ? LoadSettings(settings, *config, {}) : LoadSettings(settings);
  if (!report.error.empty())
    std::cerr << "kovra-cli: " << report.error << '\n';
  return report;
}

std::filesystem::path ConfigPath(const std::optional<std::filesystem::path>& config) {
  return config ? *config : KovraConfigFileFullName();
}

void RequireReadableConfiguration(const TLoadSettingsReport& report) {
  // The load names the copy it kept of a file it could not read whole; a
  // failure while keeping it, or while taking over the old file, leaves the
  // file's content unread as well.
  if (!report.backup_path.empty())
    throw ECommandError("the configuration file could not be read; it was kept as \"" +
                        report.backup_path.string() + "\"");
  if (!report.error.empty())
    throw ECommandError("the configuration file could not be read: " + report.error);
}

std::string ReadPasswordFromStdin() {
  std::string line;
  if (!std::getline(std::cin, line) && line.empty())
    throw ECommandError("no password on standard input");
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return line;
}

}  // namespace kovra::cli
