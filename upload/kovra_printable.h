// Text that came from a server (its replies, its error pages, what it echoed)
// made safe to print on a terminal: a server could otherwise send escape
// sequences that set the window title, clear the screen, or, with a carriage
// return, paint a fake "uploaded successfully" over a real line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kovra {

// The text with every control character (C0 but tab and, when
// keep_line_feeds, line feed; DEL; the C1 range U+0080 to U+009F) and every
// byte that is not part of valid UTF-8 shown escaped: "\x1B", "\r" as
// "\x0D", U+009B as "\u009B". Printable text, UTF-8 letters included, stays
// as it is. Never throws (apart from running out of memory).
std::string PrintableText(std::string_view text, bool keep_line_feeds = true);

// At most max bytes of text, cut at a character boundary with "..." after
// the cut; a shorter text stays as it is. Never throws (apart from running
// out of memory).
std::string CappedText(std::string text, std::size_t max);

}  // namespace kovra
