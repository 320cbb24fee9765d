// The facts the program takes from its process: command-line arguments,
// environment variables, the clock and the user's regional date format. All
// reads go through here so that tests can pin them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/kovra_dates.h"

namespace kovra::process {

// The arguments after the program name; set once by main().
void SetArguments(std::vector<std::string> args);
const std::vector<std::string>& Arguments();

// The environment variable's value, or empty when it is not set.
std::optional<std::string> GetEnv(const std::string& name);
// Tests pin a variable (nullopt pins it as unset); ClearEnvOverrides undoes all.
void OverrideEnv(const std::string& name, std::optional<std::string> value);
void ClearEnvOverrides();

// The local date and time now.
TDateTime Now();
void OverrideClock(std::function<TDateTime()> clock);  // empty function: the real clock

// The user's short date format: day, month and four-digit year (in the
// locale's order) joined by the locale's date separator.
struct TShortDateFormat {
  char separator = '.';
  // 'd', 'm', 'y' in the order the locale writes them.
  std::string order = "dmy";
};
TShortDateFormat ShortDateFormat();
void OverrideShortDateFormat(std::optional<TShortDateFormat> format);
// The date (whole days of value) in the short date format, e.g. "15.12.2026".
std::string FormatShortDate(TDateTime value);

}  // namespace kovra::process
