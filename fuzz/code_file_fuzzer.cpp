// Code files come from anywhere a team keeps its lists; this target reads
// arbitrary bytes as a code file and as field text, and checks the promises
// of the code table, the expansion rule and the quick search.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "model/kovra_code_expansion.h"
#include "model/kovra_code_search.h"
#include "model/kovra_code_table.h"

namespace {

using namespace kovra;

void CheckCodesIn(std::string_view text, std::string_view delimiter) {
  for (const TCodeAt& at : FindCodes(text, delimiter)) {
    FUZZ_CHECK(at.start < at.end && at.end <= text.size());
    FUZZ_CHECK(text.substr(at.start, delimiter.size()) == delimiter);
    FUZZ_CHECK(text.substr(at.end - delimiter.size(), delimiter.size()) == delimiter);
    FUZZ_CHECK(!at.code.empty() && at.code.size() <= kMaxCodeBytes);
  }
}

void CheckTable(const TCodeTable& table, std::string_view text) {
  for (const TCodeEntry& entry : table.Entries()) {
    FUZZ_CHECK(!entry.code.empty() && entry.code.size() <= kMaxCodeBytes);
    FUZZ_CHECK(entry.code.find_first_of(std::string(" \t#", 3)) == std::string::npos);
    FUZZ_CHECK(entry.code.find(table.Delimiter()) == std::string::npos);
    const TCodeEntry* found = table.Find(entry.code);
    // Without case sensitivity an earlier code of another case is found.
    FUZZ_CHECK(found != nullptr && (found == &entry || !table.Options().case_sensitive));
  }
  CheckCodesIn(text, table.Delimiter());
  for (const TTextLanguage language : {TTextLanguage::English, TTextLanguage::National}) {
    const TExpandedText expanded = ExpandCodes(table, text, language);
    if (FindCodes(text, table.Delimiter()).size() == expanded.unknown.size())
      FUZZ_CHECK(expanded.text == text);
    // The rule at each place the typed delimiter could be.
    for (std::size_t cursor = 0; cursor <= text.size() + 1; ++cursor) {
      const TCodeExpansion e = ExpandCodeAt(table, text, cursor, language);
      if (e.kind == TExpansionKind::None)
        continue;
      FUZZ_CHECK(e.start < e.end && e.end == cursor && cursor <= text.size());
      FUZZ_CHECK(e.end - e.start <= kMaxCodeBytes + 16);
      FUZZ_CHECK(e.kind != TExpansionKind::Expanded || table.Find(e.code) != nullptr);
    }
    if (const auto open = OpenCodeBefore(text, text.size(), table.Delimiter())) {
      FUZZ_CHECK(open->start < text.size());
      for (const TCodeMatch& m : SearchCodes(table, open->typed, language, 20))
        FUZZ_CHECK(m.entry != nullptr);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The expansion is tried at every position; keep inputs short.
  if (size > 2048)
    return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TCodeFile file = ParseCodeFile("fuzz", {data, size});
  for (const TCodeLine& line : file.lines)
    FUZZ_CHECK(!line.texts.empty() && line.line >= 1);
  for (const bool case_sensitive : {true, false}) {
    TCodeOptions options;
    options.case_sensitive = case_sensitive;
    CheckTable(TCodeTable({file}, options), text);
  }
  return 0;
}
