/*
 * Joins the parts into a file name without checking them; IsSafeAgencyNamePart is the separate
 * test for that.
 */
#include "upload/kovra_agency_name.h"

#include <algorithm>
#include <cstdio>

#include "settings/kovra_lists.h"

namespace kovra {

bool IsAgencySource(const std::string& source) {
  return source == kAgencySourceCode;
}

std::string AgencyName(TDateTime counter_date, const std::string& source,
                       const std::string& photocode, std::int32_t counter) {
  // A counter date outside the calendar has no digits to give.
  const TDateParts day = IsInDateRange(counter_date) ? DecodeDateTime(counter_date) : TDateParts{};
  char date[16];
  std::snprintf(date, sizeof date, "%04d%02d%02d", day.year, day.month, day.day);
  char number[16];
  // The precision counts digits only, so -7 gives -007; the longest value, -2147483648, needs 11
  // characters and the NUL.
  std::snprintf(number, sizeof number, "%.3d", counter);
  return std::string(date) + "_" + source + "_" + photocode + "_" + number + ".jpg";
}

bool IsSafeAgencyNamePart(const std::string& part) {
  return std::none_of(part.begin(), part.end(), [](char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would count as below 0x20
    // without the cast.
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
  });
}

}  // namespace kovra
