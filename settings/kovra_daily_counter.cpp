/*
 * Steps a per-day counter: the date rule is applied first, then the value is taken and the counter
 * advanced, and the file-based call does this inside one settings update.
 */
#include "settings/kovra_daily_counter.h"

#include <limits>

#include "base/kovra_errors.h"
#include "base/kovra_process.h"
#include "settings/kovra_settings.h"
#include "settings/kovra_strings.h"

namespace kovra {

namespace {

TDateTime Today() {
  return DateOf(process::Now());
}

}  // namespace

void InitDailyCounter(TKovraAuthorSettings& author, TDateTime date, std::int32_t counter) {
  // Read once, so both fields follow the same day even if midnight passes in between.
  const TDateTime today = Today();
  author.CounterDate = today;
  author.DailyCounter = DateOf(date) == today ? counter : 1;
}

TDailyNumber NextDailyNumber(TKovraAuthorSettings& author) {
  InitDailyCounter(author, author.CounterDate, author.DailyCounter);
  if (author.DailyCounter == std::numeric_limits<std::int32_t>::max())
    throw EKovraError(Tr(rs::DailyCounterExhausted));
  // A counter of 7 dated today gives 7 and leaves 8; one dated yesterday gives 1 and leaves 2.
  const TDailyNumber number{author.CounterDate, author.DailyCounter};
  ++author.DailyCounter;
  return number;
}

TDailyNumber TakeDailyNumber(const std::filesystem::path& path) {
  TDailyNumber number;
  UpdateSettingsFile(
      path,
      [&number](TKovraSettings& current, TConfigFound) {
        number = NextDailyNumber(current.AuthorSettingsList().Items(0));
      },
      TUnreadableConfig::Refuse);
  return number;
}

}  // namespace kovra
