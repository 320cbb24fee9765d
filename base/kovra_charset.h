// Character sets met in metadata: checking and repairing UTF-8, and the two
// single-byte code pages that older programs wrote IPTC text in (Windows-1252
// for Western text, Windows-1251 for Cyrillic). Everything the program keeps
// or writes is UTF-8; these functions turn whatever a file held into it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kovra {

// True when bytes are well-formed UTF-8: shortest forms only, no surrogates,
// nothing above U+10FFFF. Never throws.
bool IsValidUTF8(std::string_view bytes);

// The code point as UTF-8 (cp must be at most U+10FFFF and no surrogate).
void AppendUTF8(std::string& out, std::uint32_t cp);

// The bytes as UTF-8, each byte that does not start a well-formed sequence
// replaced by U+FFFD. Never throws.
std::string ToValidUTF8(std::span<const std::uint8_t> bytes);
inline std::string ToValidUTF8(std::string_view bytes) {
  return ToValidUTF8(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

enum class TLegacyCodePage {
  Windows1252,  // Western European; what exiftool assumes for IPTC without a mark
  Windows1251,  // Cyrillic
};

// Decides which code page single-byte texts were written in. Cyrillic text in
// Windows-1251 is made of words written wholly in the letters 0xC0-0xFF (plus
// Ё, ё and the Ukrainian and Belarusian letters of 0xA1-0xBF), while Western
// text in Windows-1252 has its accented letters inside words of ASCII
// letters ("Café", "Zürich"). The texts read as Windows-1251 when they hold
// at least one word of two or more such letters and no ASCII letter, and at
// least as many of those words as words that mix ASCII letters with such
// letters; otherwise as Windows-1252. Bytes of well-formed multi-byte UTF-8
// sequences count as separators, so a text mixing both kinds is judged by
// its legacy part. Never throws.
TLegacyCodePage GuessLegacyCodePage(std::span<const std::string_view> texts);

// The single-byte text as UTF-8 (bytes below 0x80 are ASCII; the few bytes
// the code page leaves undefined become the C1 control of the same number).
std::string DecodeLegacy(std::string_view bytes, TLegacyCodePage code_page);

// The UTF-8 text in the code page, or nothing when it is not valid UTF-8 or
// holds a character the code page lacks.
std::optional<std::vector<std::uint8_t>> EncodeLegacy(std::string_view text,
                                                      TLegacyCodePage code_page);

// UTF-8 text from bytes that should have been UTF-8: well-formed sequences
// are kept, and the bytes between them are read in the code page that
// GuessLegacyCodePage picks for them (a program that pasted 8-bit text into
// UTF-8 wrote them so). Valid UTF-8 comes back unchanged. Never throws.
std::string RepairUTF8(std::string_view bytes);

}  // namespace kovra
