/*
 * Converts between day numbers and calendar fields by way of a day index in which 1 January 0001
 * is day 1. Encoding subtracts kEpoch from that index and adds the time as a fraction; decoding
 * adds kEpoch back and peels off calendar cycles. TryEncodeDateTime and ParseIsoDate validate
 * before encoding, whereas EncodeDate relies on its caller.
 */
#include "base/kovra_dates.h"

#include <cmath>
#include <cstdio>

namespace kovra {

namespace {

constexpr bool IsLeap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table directly.
constexpr int DaysInMonth(int y, int m) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days from 0001-01-01 (day 1) using the proleptic Gregorian calendar.
constexpr long long DayIndex(int y, int m, int d) {
  long long days = 0;
  const long long py = y - 1;
  days = py * 365 + py / 4 - py / 100 + py / 400;
  for (int i = 1; i < m; ++i)
    days += DaysInMonth(y, i);
  return days + d;
}

// A constant expression, so it is ready before any other file's static
// initialisers might call into this module.
constexpr long long kEpoch = DayIndex(1899, 12, 30);

}  // namespace

bool IsValidDate(int year, int month, int day) {
  // The order matters: the month is known to be in range before DaysInMonth uses it as an index.
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

bool IsValidTime(int hour, int minute, int second, int millisecond) {
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
         millisecond >= 0 && millisecond < 1000;
}

std::optional<TDateTime> TryEncodeDateTime(const TDateParts& p) {
  if (!IsValidDate(p.year, p.month, p.day) ||
      !IsValidTime(p.hour, p.minute, p.second, p.millisecond))
    return std::nullopt;
  const double days = static_cast<double>(DayIndex(p.year, p.month, p.day) - kEpoch);
  const double frac =
      (((p.hour * 60.0 + p.minute) * 60.0 + p.second) * 1000.0 + p.millisecond) / 86400000.0;
  // Before the epoch the fraction counts away from zero, as the day number's sign says.
  return days >= 0 ? days + frac : days - frac;
}

TDateTime EncodeDate(int year, int month, int day) {
  return static_cast<double>(DayIndex(year, month, day) - kEpoch);
}

bool IsInDateRange(TDateTime value) {
  // 2958466 is 1 January 10000, left out so that 31 December 9999 passes at every time of day.
  return value >= -693593.0 && value < 2958466.0;
}

TDateParts DecodeDateTime(TDateTime value) {
  TDateParts p;
  double whole = std::trunc(value);
  // The fraction is read without its sign, matching the encoder: -1.75 is day -1 at 18:00, which
  // is 29 December 1899.
  double frac = std::fabs(value - whole);
  long long ms = std::llround(frac * 86400000.0);
  if (ms >= 86400000) {
    ms -= 86400000;
    whole += value >= 0 ? 1 : -1;
  }
  long long n = static_cast<long long>(whole) + kEpoch;  // day index from 0001-01-01
  // Walk 400/100/4/1-year cycles down from day 1.
  long long d = n - 1;
  const long long c400 = d / 146097;
  d %= 146097;
  long long c100 = d / 36524;
  // The last day of a 400-year cycle divides to 4 and must stay in the fourth century; c1 is
  // capped likewise for the last day of a leap year. For 31 December 2000 both caps apply, giving
  // 1600 + 300 + 96 + 3 + 1 = 2000 with d = 365, which the month loop turns into day 31 of month
  // 12.
  if (c100 == 4)
    c100 = 3;
  d -= c100 * 36524;
  const long long c4 = d / 1461;
  d %= 1461;
  long long c1 = d / 365;
  if (c1 == 4)
    c1 = 3;
  d -= c1 * 365;
  p.year = static_cast<int>(c400 * 400 + c100 * 100 + c4 * 4 + c1 + 1);
  p.month = 1;
  while (d >= DaysInMonth(p.year, p.month)) {
    d -= DaysInMonth(p.year, p.month);
    ++p.month;
  }
  p.day = static_cast<int>(d + 1);
  p.millisecond = static_cast<int>(ms % 1000);
  ms /= 1000;
  p.second = static_cast<int>(ms % 60);
  ms /= 60;
  p.minute = static_cast<int>(ms % 60);
  p.hour = static_cast<int>(ms / 60);
  return p;
}

TDateTime DateOf(TDateTime value) {
  return std::trunc(value);
}

std::string FormatIsoDate(TDateTime value) {
  const auto p = DecodeDateTime(value);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
  return buf;
}

std::optional<TDateTime> ParseIsoDate(const std::string& text) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // A match of the trailing %c would raise the count to 4. The length test refuses short forms
  // such as "2024-1-05".
  if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 ||
      text[4] != '-' || text[7] != '-')
    return std::nullopt;
  if (!IsValidDate(y, m, d))
    return std::nullopt;
  return EncodeDate(y, m, d);
}

}  // namespace kovra
