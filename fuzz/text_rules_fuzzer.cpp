// Keyword and date text arrives from files written by other programs; this
// target feeds arbitrary bytes to the text rules and checks the promises their
// headers make, aborting on any broken one.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/kovra_dates.h"
#include "base/kovra_textcase.h"
#include "fuzz/fuzz_check.h"
#include "model/kovra_keywords.h"
#include "model/kovra_utils.h"

namespace {

bool HasOuterBlank(const std::string& s) {
  return static_cast<unsigned char>(s.front()) <= 32 || static_cast<unsigned char>(s.back()) <= 32;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Keyword fields are short; the case-insensitive de-duplication is quadratic.
  if (size > 4096)
    return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace kovra;

  const std::string eng = GetEngOnly(text);
  FUZZ_CHECK(CheckEngOnly(eng));
  FUZZ_CHECK(!CheckEngOnly(text) || eng == text);

  const std::string folded = CaseFold(text);
  FUZZ_CHECK(folded.size() <= text.size());
  FUZZ_CHECK(CaseFold(folded) == folded);
  FUZZ_CHECK(CaseFoldEquals(text, folded));
  FUZZ_CHECK(!CaseFoldEquals(text, folded + "x"));

  const std::vector<std::string> delimiters = {";", ",", " "};
  const TKeywordList keywords = StrToKeywords(text, delimiters);
  for (const auto& k : keywords) {
    FUZZ_CHECK(!k.empty() && !HasOuterBlank(k));
    FUZZ_CHECK(k.find_first_of(";, ") == std::string::npos);
  }
  FUZZ_CHECK(StrToKeywords(KeywordsToStr(keywords, ","), delimiters) == keywords);

  TKeywordList english, national;
  FillKeywords(keywords, english, national);
  for (size_t i = 0; i < national.Count(); ++i)
    FUZZ_CHECK(!CheckEngOnly(national[i]) && national.IndexOf(national[i]) == static_cast<int>(i));
  for (size_t i = 0; i < english.Count(); ++i)
    FUZZ_CHECK(CheckEngOnly(english[i]) && english.IndexOf(english[i]) == static_cast<int>(i));

  TDateTime value = 0;
  if (TryXMLStringToDateTime(text, value))
    FUZZ_CHECK(FormatIsoDate(value) == text.substr(0, 10));
  return 0;
}
