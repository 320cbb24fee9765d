// Server texts printed on a terminal: control characters escaped, letters
// of any script kept.
#include "upload/kovra_printable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kovra {
namespace {

TEST(PrintableText, ControlCharactersAreEscaped) {
  struct Case {
    const char* what;
    std::string text;
    bool keep_line_feeds;
    std::string expected;
  };
  // The NUL row passes the length 4, since a plain literal would end at the NUL. The C1 rows split
  // their literals because a hex escape takes every hex digit after it, and "\x9B1m" would swallow
  // the 1.
  const std::vector<Case> cases = {
      {"plain", "550 Permission denied.", true, "550 Permission denied."},
      {"window title and bell", "\x1B]0;owned\x07", true, "\\x1B]0;owned\\x07"},
      {"clear screen", "\x1B[2J", true, "\\x1B[2J"},
      {"carriage return", "fake\rreal", true, "fake\\x0Dreal"},
      {"NUL and DEL", std::string("a\0b\x7F", 4), true, "a\\x00b\\x7F"},
      {"line feeds kept", "one\ntwo", true, "one\ntwo"},
      {"line feeds escaped", "one\ntwo", false, "one\\x0Atwo"},
      {"tab kept", "a\tb", true, "a\tb"},
      {"C1 control as UTF-8",
       "\xC2\x9B"
       "1m",
       true, "\\u009B1m"},
      {"a byte that is not UTF-8",
       "\x9B"
       "1m",
       true, "\\x9B1m"},
      {"cut-off sequence", "ab\xD0", true, "ab\\xD0"},
      {"overlong form", "\xC0\xAF", true, "\\xC0\\xAF"},
      {"letters of any script", "Пожар \xE2\x80\x94 \xF0\x9F\x93\xB7", true,
       "Пожар \xE2\x80\x94 \xF0\x9F\x93\xB7"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure, as all rows share one expectation.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PrintableText(c.text, c.keep_line_feeds), c.expected);
  }
}

}  // namespace
}  // namespace kovra
