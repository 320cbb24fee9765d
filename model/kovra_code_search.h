// The quick search for a code the user forgot: after the delimiter and a
// few letters, the editor lists the codes that begin with or contain them
// and the codes whose texts contain them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/kovra_code_table.h"

namespace kovra {

// A code being typed: an opening delimiter and what follows it up to the
// cursor, with no blank and no delimiter in between.
struct TOpenCode {
  std::size_t start = 0;  // byte offset of the delimiter
  std::string typed;      // the letters after it (possibly none)
};

// The code being typed just before the cursor (a byte offset into text),
// or nothing. Looks back no further than a code can be long. Never throws.
std::optional<TOpenCode> OpenCodeBefore(std::string_view text, std::size_t cursor,
                                        std::string_view delimiter);

struct TCodeMatch {
  const TCodeEntry* entry = nullptr;  // lives as long as the table
  // The entry's first text for the language (empty when it has none there).
  std::string text;
};

// At most max_results codes matching typed, letter case ignored (whatever
// the table's case option, since the user is searching): first the codes
// that begin with it, then those that contain it, then those whose texts for
// the language contain it; within each group in the table's order. Empty
// typed text matches nothing. Never throws (apart from running out of
// memory).
std::vector<TCodeMatch> SearchCodes(const TCodeTable& table, std::string_view typed,
                                    TTextLanguage language, std::size_t max_results);

}  // namespace kovra
