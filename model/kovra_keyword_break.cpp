/*
 * Works out the edit that ends a keyword at the cursor, looking past blanks on both sides before
 * deciding.
 */
#include "model/kovra_keyword_break.h"

namespace kovra {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsDelimiter(char c) {
  return c == ',' || c == ';';
}

}  // namespace

TKeywordBreak KeywordBreak(std::string_view before, std::string_view after) {
  std::size_t end = before.size();
  while (end > 0 && IsBlank(before[end - 1]))
    --end;
  std::size_t next = 0;
  while (next < after.size() && IsBlank(after[next]))
    ++next;
  if (end == 0 || IsDelimiter(before[end - 1]) || (next < after.size() && IsDelimiter(after[next])))
    return {};
  TKeywordBreak result;
  // For "cat" and two blanks before the cursor, end is 3 of 5, so two blanks go and ", " comes in.
  result.TrimBefore = before.size() - end;
  result.Insert = !after.empty() && IsBlank(after.front()) ? "," : ", ";
  return result;
}

}  // namespace kovra
