/*
 * Answers questions about the process from overrides when they are set and from the system
 * otherwise. The overrides sit in function-local statics, created on first use and shared by the
 * whole process. The locale's date format is looked up through GetEnv, so pinning a locale
 * variable changes the formatted dates too. No lock guards this state, so it must not be changed
 * while another thread uses it.
 */
#include "base/kovra_process.h"

#include <langinfo.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>

namespace kovra::process {

namespace {

std::vector<std::string>& Args() {
  static std::vector<std::string> args;
  return args;
}

std::map<std::string, std::optional<std::string>>& EnvOverrides() {
  static std::map<std::string, std::optional<std::string>> overrides;
  return overrides;
}

std::function<TDateTime()>& Clock() {
  static std::function<TDateTime()> clock;
  return clock;
}

std::optional<TShortDateFormat>& DateFormatOverride() {
  static std::optional<TShortDateFormat> format;
  return format;
}

TDateTime RealNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // tm counts years from 1900 and months from 0. A leap second, reported as 60, is held at 59.
  TDateParts p{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
               local.tm_hour,        local.tm_min,     local.tm_sec < 60 ? local.tm_sec : 59,
               static_cast<int>(ms)};
  return TryEncodeDateTime(p).value_or(0);
}

// Reads the order and separator from the C library's date format of the
// LC_TIME locale named by the environment ("%d.%m.%Y", "%m/%d/%y", "%D"...).
TShortDateFormat LocaleFormat() {
  // The struct's defaults are the answer when the locale cannot be loaded or its pattern does not
  // yield three fields and a separator.
  TShortDateFormat f;
  std::string locale_name;
  // The first variable that is set and not empty wins, the precedence POSIX gives these variables.
  for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
    if (auto v = GetEnv(var); v && !v->empty()) {
      locale_name = *v;
      break;
    }
  }
  if (locale_name.empty() || locale_name == "C" || locale_name == "POSIX") {
    f.separator = '/';
    f.order = "mdy";
    return f;
  }
  locale_t loc = newlocale(LC_TIME_MASK, locale_name.c_str(), static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0))
    return f;
  // Copied into a string because the returned pointer must not be used once the locale is freed.
  std::string fmt = nl_langinfo_l(D_FMT, loc);
  freelocale(loc);
  if (fmt == "%D")
    fmt = "%m/%d/%y";
  if (fmt == "%F")
    fmt = "%Y-%m-%d";
  std::string order;
  char sep = 0;
  // Collects the field letters in order and takes the first literal character after the first
  // field as separator. "%d.%m.%Y" gives "dmy" and '.', while "%Y-%m-%d" gives "ymd" and '-'. The
  // extra step at the end passes the letter after the percent sign, so it is not taken for a
  // literal.
  for (std::size_t i = 0; i + 1 < fmt.size(); ++i) {
    if (fmt[i] != '%') {
      if (!sep && order.size() == 1)
        sep = fmt[i];
      continue;
    }
    const char c = fmt[i + 1];
    if (c == 'd' || c == 'e')
      order += 'd';
    if (c == 'm')
      order += 'm';
    if (c == 'y' || c == 'Y')
      order += 'y';
    ++i;
  }
  if (order.size() == 3 && sep) {
    f.order = order;
    f.separator = sep;
  }
  return f;
}

}  // namespace

void SetArguments(std::vector<std::string> args) {
  Args() = std::move(args);
}
const std::vector<std::string>& Arguments() {
  return Args();
}

std::optional<std::string> GetEnv(const std::string& name) {
  const auto& o = EnvOverrides();
  // An entry holding nullopt is returned as well, so a variable pinned as unset does not fall
  // through to the real environment.
  if (auto it = o.find(name); it != o.end())
    return it->second;
  if (const char* v = std::getenv(name.c_str()))
    return std::string(v);
  return std::nullopt;
}

void OverrideEnv(const std::string& name, std::optional<std::string> value) {
  EnvOverrides()[name] = std::move(value);
}

void ClearEnvOverrides() {
  EnvOverrides().clear();
}

TDateTime Now() {
  return Clock() ? Clock()() : RealNow();
}

void OverrideClock(std::function<TDateTime()> clock) {
  Clock() = std::move(clock);
}

TShortDateFormat ShortDateFormat() {
  if (DateFormatOverride())
    return *DateFormatOverride();
  // Worked out anew at each call, so a changed environment variable takes effect at once.
  return LocaleFormat();
}

void OverrideShortDateFormat(std::optional<TShortDateFormat> format) {
  DateFormatOverride() = std::move(format);
}

std::string FormatShortDate(TDateTime value) {
  const auto f = ShortDateFormat();
  const auto p = DecodeDateTime(value);
  std::string out;
  for (char c : f.order) {
    // Nothing goes before the first field: order "mdy" with '/' writes 5 December 2026 as
    // "12/05/2026".
    if (!out.empty())
      out += f.separator;
    char buf[8];
    if (c == 'd')
      std::snprintf(buf, sizeof buf, "%02d", p.day);
    if (c == 'm')
      std::snprintf(buf, sizeof buf, "%02d", p.month);
    if (c == 'y')
      std::snprintf(buf, sizeof buf, "%04d", p.year);
    out += buf;
  }
  return out;
}

}  // namespace kovra::process
