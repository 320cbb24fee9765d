/*
 * Checks day-number dates, where 0.0 is 1899-12-30 and the fraction is the time of day, and the
 * overrides for date format, environment and clock. The Process tests drop their overrides at the
 * end, since these outlast the call and could reach later tests in the same run.
 */
#include <gtest/gtest.h>

#include "base/kovra_dates.h"
#include "base/kovra_process.h"

namespace kovra {
namespace {

struct DateCase {
  TDateParts parts;
  double value;
};

TEST(Dates, EncodeAndDecodeKnownDayNumbers) {
  const DateCase cases[] = {
      {{1899, 12, 30}, 0.0},
      {{1899, 12, 31, 12}, 1.5},
      {{1900, 1, 1}, 2.0},
      {{2000, 2, 29}, 36585.0},
      {{2019, 5, 12, 14, 30, 0, 250}, 43597.0 + (14 * 3600 + 30 * 60 + 0.25) / 86400.0},
      {{1, 1, 1}, -693593.0},
      {{9999, 12, 31}, 2958465.0},
  };
  for (const auto& c : cases) {
    const auto v = TryEncodeDateTime(c.parts);
    ASSERT_TRUE(v) << c.parts.year;
    // 1e-9 of a day is about 0.09 ms, so an error of one millisecond would fail.
    EXPECT_NEAR(*v, c.value, 1e-9) << c.parts.year;
    const auto back = DecodeDateTime(*v);
    EXPECT_EQ(back.year, c.parts.year);
    EXPECT_EQ(back.month, c.parts.month);
    EXPECT_EQ(back.day, c.parts.day);
    EXPECT_EQ(back.hour, c.parts.hour);
    EXPECT_EQ(back.millisecond, c.parts.millisecond);
  }
}

TEST(Dates, RangeIsTheYearsOneTo9999) {
  // The first day starts at -693593.0, which is inside; 2958466.0, the midnight that ends
  // 9999-12-31, is already outside.
  const std::pair<double, bool> cases[] = {
      {-693593.0, true},  {-693593.5, false}, {0.0, true},         {2958465.99, true},
      {2958466.0, false}, {kNullDate, false}, {-kNullDate, false},
  };
  for (const auto& [value, inside] : cases)
    EXPECT_EQ(IsInDateRange(value), inside) << value;
}

TEST(Dates, InvalidFieldsAreRefused) {
  // 1900 divides by 100 but not by 400, so it has no 29 February, unlike 2000 above.
  for (const TDateParts p :
       {TDateParts{2019, 2, 30}, TDateParts{1900, 2, 29}, TDateParts{2019, 13, 1},
        TDateParts{0, 1, 1}, TDateParts{2019, 1, 1, 24}, TDateParts{2019, 1, 1, 0, 60}}) {
    EXPECT_FALSE(TryEncodeDateTime(p)) << p.year << "-" << p.month << "-" << p.day;
  }
}

TEST(Dates, IsoForm) {
  EXPECT_EQ(FormatIsoDate(EncodeDate(2026, 12, 15)), "2026-12-15");
  EXPECT_EQ(ParseIsoDate("2026-12-15"), EncodeDate(2026, 12, 15));
  EXPECT_FALSE(ParseIsoDate("2026-02-30"));
  // A one-digit month is refused, as is text after the day.
  EXPECT_FALSE(ParseIsoDate("2026-1-15"));
  EXPECT_FALSE(ParseIsoDate("2026-12-15x"));
}

TEST(Process, ShortDateFollowsTheFormat) {
  process::OverrideShortDateFormat(process::TShortDateFormat{'.', "dmy"});
  // The added 0.75 is 18:00, which must neither show nor shift the day.
  EXPECT_EQ(process::FormatShortDate(EncodeDate(2026, 3, 5) + 0.75), "05.03.2026");
  process::OverrideShortDateFormat(process::TShortDateFormat{'/', "mdy"});
  EXPECT_EQ(process::FormatShortDate(EncodeDate(2026, 3, 5)), "03/05/2026");
  process::OverrideShortDateFormat(std::nullopt);
}

TEST(Process, EnvironmentAndClockCanBePinned) {
  process::OverrideEnv("KOVRA_TEST_VAR", "x");
  EXPECT_EQ(process::GetEnv("KOVRA_TEST_VAR"), "x");
  process::OverrideEnv("KOVRA_TEST_VAR", std::nullopt);
  EXPECT_FALSE(process::GetEnv("KOVRA_TEST_VAR"));
  process::ClearEnvOverrides();
  process::OverrideClock([] { return 45000.5; });
  EXPECT_EQ(process::Now(), 45000.5);
  process::OverrideClock({});
  // 46000 is 2025-12-09, later than the pinned 45000.5, so this passes only with the pin gone and
  // the machine's clock past that day.
  EXPECT_GT(process::Now(), 46000.0);
}

}  // namespace
}  // namespace kovra
