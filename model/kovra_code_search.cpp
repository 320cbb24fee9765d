/*
 * Serves the quick search in two steps that share no state. OpenCodeBefore finds the code being
 * typed before the cursor, and SearchCodes ranks the table's codes against its letters. Matching
 * runs on the table's folded keys while the results point at its entries, so both lists must keep
 * the same order.
 */
#include "model/kovra_code_search.h"

#include "base/kovra_ascii.h"
#include "base/kovra_textcase.h"

namespace kovra {

std::optional<TOpenCode> OpenCodeBefore(std::string_view text, std::size_t cursor,
                                        std::string_view delimiter) {
  if (delimiter.empty() || cursor > text.size())
    return std::nullopt;
  // With a one-byte delimiter this is 65 bytes, just enough for a code of full length: at cursor
  // 100 the search starts at 35.
  const std::size_t reach = kMaxCodeBytes + delimiter.size();
  const std::size_t from = cursor > reach ? cursor - reach : 0;
  // The nearest delimiter counts, even one that closes a code: after "\23\" the typed part is
  // empty, which SearchCodes answers with no match.
  const std::size_t found = text.substr(from, cursor - from).rfind(delimiter);
  if (found == std::string_view::npos)
    return std::nullopt;
  const std::size_t start = from + found;
  const std::string_view typed =
      text.substr(start + delimiter.size(), cursor - start - delimiter.size());
  for (char c : typed)
    if (IsBlankOrControl(c))
      return std::nullopt;
  return TOpenCode{start, std::string(typed)};
}

std::vector<TCodeMatch> SearchCodes(const TCodeTable& table, std::string_view typed,
                                    TTextLanguage language, std::size_t max_results) {
  std::vector<TCodeMatch> matches;
  if (typed.empty() || max_results == 0)
    return matches;
  const std::string folded = CaseFold(typed);
  const auto& keys = table.SearchKeys();
  const auto& entries = table.Entries();
  // One pass per group keeps each group in the table's order; a pass stops as
  // soon as the list is full.
  enum TGroup { CodeStart, CodeInside, TextInside };
  // A code that starts with the letters also contains them; the mark keeps it from being listed
  // again by a later pass.
  std::vector<bool> taken(keys.size(), false);
  for (const TGroup group : {CodeStart, CodeInside, TextInside}) {
    for (std::size_t i = 0; i < keys.size() && matches.size() < max_results; ++i) {
      if (taken[i])
        continue;
      const TCodeSearchKey& key = keys[i];
      bool hit = false;
      switch (group) {
        case CodeStart:
          hit = key.code.starts_with(folded);
          break;
        case CodeInside:
          hit = key.code.find(folded) != std::string::npos;
          break;
        case TextInside:
          hit = (language == TTextLanguage::English ? key.english : key.national).find(folded) !=
                std::string::npos;
          break;
      }
      if (!hit)
        continue;
      taken[i] = true;
      const TCodeEntry& entry = entries[i];
      const std::string* text = TCodeTable::Text(entry, 1, language);
      // Shows the first text even when the hit was in a later one.
      matches.push_back({&entry, text ? *text : std::string()});
    }
  }
  return matches;
}

}  // namespace kovra
