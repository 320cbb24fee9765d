// How the agency names the files it receives: the day of the author's daily
// counter, the target's source code, the photographer's code and the running
// number of that day.
#pragma once

#include <cstdint>
#include <string>

#include "base/kovra_dates.h"

namespace kovra {

// True for the agency's own source code ("hlv"), whose targets get agency
// names, local copies and counter steps.
bool IsAgencySource(const std::string& source);

// counter_date as YYYYMMDD, "_", source, "_", photocode, "_", the counter
// with at least three digits (7 gives 007, 1234 gives 1234), ".jpg"; the
// parts as they are. Never throws (apart from running out of memory).
std::string AgencyName(TDateTime counter_date, const std::string& source,
                       const std::string& photocode, std::int32_t counter);

// False when a part holds "/", "\" or a control character: such a name would
// point into another folder, on the server or for the local copy, or break
// the FTP command that carries it.
bool IsSafeAgencyNamePart(const std::string& part);

}  // namespace kovra
