// Dates as the program stores them: day numbers counted from 30 December 1899
// with the time of day as the fraction (so 1.5 is 31 December 1899, noon).
// Every conversion between that form and calendar fields goes through here.
#pragma once

#include <optional>
#include <string>

namespace kovra {

using TDateTime = double;

// The value an aggregate holds when the ticked photos carry different dates.
inline constexpr TDateTime kNullDate = 1.7e308;

struct TDateParts {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int millisecond);
// Empty when the fields do not form a valid date (years 1..9999) or time.
std::optional<TDateTime> TryEncodeDateTime(const TDateParts& parts);
TDateTime EncodeDate(int year, int month, int day);  // caller guarantees validity
// Splits a day number into calendar fields (milliseconds rounded to nearest).
TDateParts DecodeDateTime(TDateTime value);
// Whether the value falls on a day from 1 January 0001 to 31 December 9999,
// the days DecodeDateTime can give (the null date does not).
bool IsInDateRange(TDateTime value);
// Whole days of a day number (the time of day dropped, toward minus infinity).
TDateTime DateOf(TDateTime value);

// "YYYY-MM-DD", the form of the command-line tool and of the XMP date.
std::string FormatIsoDate(TDateTime value);
std::optional<TDateTime> ParseIsoDate(const std::string& text);

}  // namespace kovra
