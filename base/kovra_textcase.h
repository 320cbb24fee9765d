// Letter-case folding of UTF-8 text for comparisons that ignore case. Keywords
// and country names are typed in Latin, Cyrillic or Greek script, so an
// ASCII-only fold would treat "Москва" and "МОСКВА" as different words.
#pragma once

#include <string>
#include <string_view>

namespace kovra {

// Returns the text with every upper-case letter of ASCII, Latin-1 Supplement,
// Latin Extended-A, Latin Extended Additional, Greek and Cyrillic (Ё/ё
// included) replaced by its lower-case form (simple one-to-one folding; "ß" and
// the dotted/dotless Turkish I stay as they are). Bytes that do not form a
// well-formed UTF-8 sequence are copied unchanged. Never throws.
std::string CaseFold(std::string_view text);

// True when CaseFold(text) == folded, without building the folded text.
bool CaseFoldEquals(std::string_view text, std::string_view folded);

// True when both texts are equal after CaseFold.
bool SameTextIgnoreCase(std::string_view a, std::string_view b);

// Equality ignoring the case of the ASCII letters only.
bool SameTextAsciiIgnoreCase(std::string_view a, std::string_view b);

}  // namespace kovra
