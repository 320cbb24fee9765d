// The author's daily counter: the running number the next agency file of a
// day gets (part of its name, YYYYMMDD_hlv_PHOTOCODE_NNN.jpg). A number goes
// out once: the counter past it is stored in the configuration file before
// the number is used, under the configuration's lock, so neither two
// programs uploading at once nor a crash after a transfer ever name two files
// alike.
#pragma once

#include <cstdint>
#include <filesystem>

#include "settings/kovra_settings_records.h"

namespace kovra {

// The counter rule on loading: a date that is today keeps the counter, any
// other date restarts it at 1 dated today.
void InitDailyCounter(TKovraAuthorSettings& author, TDateTime date, std::int32_t counter);

// One number handed out: the day and the running number of that day.
struct TDailyNumber {
  TDateTime Date = 0;  // whole days
  std::int32_t Number = 0;
};

// In memory: the number the author's next agency file gets (the counter rule
// first: a counter of another day starts again at 1 dated today), with the
// counter stepped past it. Raises EKovraError when the counter is at its
// largest value, since stepping it would give the same number again.
TDailyNumber NextDailyNumber(TKovraAuthorSettings& author);

// Hands out the next number of the first author's counter as the
// configuration file at path holds it now, and stores the counter stepped
// past it before returning, all under the configuration's lock (see
// UpdateSettingsFile; a missing file counts as the defaults, with counter 1).
// Raises and hands out nothing when the counter cannot be stored:
// EConfigUnreadable when the file cannot be read whole, EFileError when it
// cannot be written or locked, EKovraError when the counter is exhausted.
// Safe to call from any thread.
TDailyNumber TakeDailyNumber(const std::filesystem::path& path);

}  // namespace kovra
