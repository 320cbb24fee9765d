/*
 * Tests a delimiter against the four ASCII punctuation ranges.
 */
#include "base/kovra_code_delimiter.h"

#include "base/kovra_errors.h"

namespace kovra {

namespace {

bool IsAsciiPunctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

}  // namespace

void CheckCodeDelimiter(std::string_view delimiter) {
  // The size test must come first, because front() needs a non-empty view.
  if (delimiter.size() != 1 || !IsAsciiPunctuation(delimiter.front()) || delimiter == "#")
    throw ECodeDelimiterNotValid();
}

}  // namespace kovra
