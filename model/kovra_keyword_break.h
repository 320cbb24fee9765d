// What the Return key does in a one-line keyword field: it separates keywords
// instead of breaking the line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kovra {

struct TKeywordBreak {
  // Blanks to remove right before the cursor...
  std::size_t TrimBefore = 0;
  // ...and the text to insert there.
  std::string Insert;

  friend bool operator==(const TKeywordBreak&, const TKeywordBreak&) = default;
};

// Return pressed in keyword text with the cursor between before and after:
// ", " ends the keyword before the cursor, blanks already typed after it
// dropped, and only "," when after begins with a blank. Nothing is inserted
// where no keyword ends: at the start, after a delimiter ("," or ";") or in
// front of one. Never throws beyond allocation.
TKeywordBreak KeywordBreak(std::string_view before, std::string_view after);

}  // namespace kovra
