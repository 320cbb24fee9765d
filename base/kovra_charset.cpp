/*
 * Checks UTF-8 and converts between it and two single-byte code pages. SequenceAt judges the bytes
 * at one position, and the loops that walk UTF-8 advance by the length it gives or by one byte
 * where it finds no sequence. Decoding sends each byte through LegacyCodePoint to AppendUTF8,
 * while encoding searches that same mapping backwards. RepairUTF8 combines these: it validates
 * first, then guesses a code page for the whole text, then decodes just the bytes that belong to
 * no sequence. No state is kept between calls.
 */
#include "base/kovra_charset.h"

#include <array>

namespace kovra {

namespace {

// Code points of the bytes 0x80-0xFF.
constexpr std::array<std::uint16_t, 128> kWindows1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// 0xA0-0xFF are the Latin-1 code points themselves.
constexpr std::array<std::uint16_t, 32> kWindows1252Low = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The same byte can differ by page: 0xC0 is U+0410 in Windows-1251 but U+00C0 in Windows-1252.
std::uint32_t LegacyCodePoint(std::uint8_t byte, TLegacyCodePage code_page) {
  if (byte < 0x80)
    return byte;
  if (code_page == TLegacyCodePage::Windows1251)
    return kWindows1251[byte - 0x80u];
  return byte < 0xA0 ? kWindows1252Low[byte - 0x80u] : byte;
}

// Length of the well-formed UTF-8 sequence at bytes[i], with its code point;
// 0 when none starts there.
std::size_t SequenceAt(std::span<const std::uint8_t> bytes, std::size_t i, std::uint32_t& cp) {
  const std::uint8_t lead = bytes[i];
  if (lead < 0x80) {
    cp = lead;
    return 1;
  }
  std::size_t extra = 0;
  // The smallest code point that needs this length. Without it the overlong pair C0 80 would pass
  // as U+0000.
  std::uint32_t min = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1Fu, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0Fu, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07u, min = 0x10000;
  } else {
    return 0;
  }
  // Subtracting from the size cannot wrap, since callers keep i below it. A three-byte lead with
  // two bytes left gives 2 >= 2 and is refused before the loop reads past the end.
  if (extra >= bytes.size() - i)
    return 0;
  for (std::size_t k = 1; k <= extra; ++k) {
    if ((bytes[i + k] & 0xC0) != 0x80)
      return 0;
    cp = (cp << 6) | (bytes[i + k] & 0x3Fu);
  }
  // Refuses overlong forms, values above the Unicode range and surrogates. By now cp has been
  // written, so callers must use it only when the length is not 0.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return extra + 1;
}

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

bool IsAsciiLetter(std::uint8_t b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// The bytes that are letters in Windows-1251: А-я, Ё, ё and the Ukrainian
// and Belarusian letters.
bool IsHighLetter(std::uint8_t b) {
  switch (b) {
    case 0xA1:
    case 0xA2:
    case 0xA5:
    case 0xA8:
    case 0xAA:
    case 0xAF:
    case 0xB2:
    case 0xB3:
    case 0xB4:
    case 0xB8:
    case 0xBA:
    case 0xBF:
      return true;
    default:
      // А to я fill 0xC0-0xFF without a gap. Windows-1252 keeps most of its accented letters in
      // the same range, so it takes the neighbouring ASCII letters to tell the pages apart.
      return b >= 0xC0;
  }
}

struct TWordCounts {
  int cyrillic = 0;  // two or more high letters, no ASCII letter
  int mixed = 0;     // ASCII letters and high letters together
};

// Adds to the counts, so one TWordCounts can gather several texts. "Café" in Windows-1252 has
// three ASCII letters and one high letter and counts as mixed. A pure ASCII word or a lone high
// letter counts as neither, being no evidence for either page.
void CountWords(std::string_view text, TWordCounts& counts) {
  const auto bytes = AsBytes(text);
  int ascii = 0, high = 0;
  // Clearing both counters makes a run of separators harmless: an empty word adds to neither
  // count.
  const auto end_word = [&] {
    if (high >= 2 && ascii == 0)
      ++counts.cyrillic;
    else if (high >= 1 && ascii >= 1)
      ++counts.mixed;
    ascii = high = 0;
  };
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::uint32_t cp = 0;
    const std::size_t length = SequenceAt(bytes, i, cp);
    if (length > 1) {  // a real UTF-8 character separates legacy words
      end_word();
      i += length;
      continue;
    }
    // Lengths 0 and 1 both arrive here, so a byte that starts no sequence is judged alone as a
    // legacy character.
    const std::uint8_t b = bytes[i++];
    if (IsAsciiLetter(b))
      ++ascii;
    else if (IsHighLetter(b))
      ++high;
    else
      end_word();
  }
  // The last word may have no separator after it and would otherwise be lost.
  end_word();
}

}  // namespace

bool IsValidUTF8(std::string_view bytes) {
  const auto span = AsBytes(bytes);
  std::size_t i = 0;
  while (i < span.size()) {
    std::uint32_t cp = 0;
    const std::size_t length = SequenceAt(span, i, cp);
    if (length == 0)
      return false;
    i += length;
  }
  return true;
}

void AppendUTF8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string ToValidUTF8(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::uint32_t cp = 0;
    const std::size_t length = SequenceAt(bytes, i, cp);
    if (length == 0) {
      AppendUTF8(out, 0xFFFD);
      // Advancing by one byte keeps valid text after a broken sequence: E2 82 41 becomes two
      // U+FFFD and then "A".
      ++i;
    } else {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), length);
      i += length;
    }
  }
  return out;
}

TLegacyCodePage GuessLegacyCodePage(std::span<const std::string_view> texts) {
  TWordCounts counts;
  for (const std::string_view text : texts)
    CountWords(text, counts);
  // The first test matters for texts without any counted words, where 0 >= 0 alone would pick
  // Windows-1251. A tie above zero does go to Windows-1251.
  return counts.cyrillic > 0 && counts.cyrillic >= counts.mixed ? TLegacyCodePage::Windows1251
                                                                : TLegacyCodePage::Windows1252;
}

std::string DecodeLegacy(std::string_view bytes, TLegacyCodePage code_page) {
  std::string out;
  // Only a first estimate: the euro sign takes three bytes in UTF-8, and the string grows when
  // needed.
  out.reserve(bytes.size() * 2);
  for (const char c : bytes)
    AppendUTF8(out, LegacyCodePoint(static_cast<std::uint8_t>(c), code_page));
  return out;
}

std::optional<std::vector<std::uint8_t>> EncodeLegacy(std::string_view text,
                                                      TLegacyCodePage code_page) {
  const auto bytes = AsBytes(text);
  std::vector<std::uint8_t> out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::uint32_t cp = 0;
    const std::size_t length = SequenceAt(bytes, i, cp);
    if (length == 0)
      return std::nullopt;
    i += length;
    if (cp < 0x80) {
      out.push_back(static_cast<std::uint8_t>(cp));
      continue;
    }
    bool found = false;
    // The counter is wider than a byte because a std::uint8_t would wrap from 0xFF to 0 and never
    // end the loop for a missing character. Searching through LegacyCodePoint keeps both
    // directions in step, so in Windows-1252 the undefined byte 0x81 survives a round trip as
    // U+0081.
    for (unsigned b = 0x80; b <= 0xFF && !found; ++b) {
      if (LegacyCodePoint(static_cast<std::uint8_t>(b), code_page) == cp) {
        out.push_back(static_cast<std::uint8_t>(b));
        found = true;
      }
    }
    if (!found)
      return std::nullopt;
  }
  return out;
}

std::string RepairUTF8(std::string_view bytes) {
  // Valid text must return before any guessing, so that its characters are never reinterpreted.
  if (IsValidUTF8(bytes))
    return std::string(bytes);
  const std::string_view whole[] = {bytes};
  const TLegacyCodePage code_page = GuessLegacyCodePage(whole);
  const auto span = AsBytes(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  std::size_t i = 0;
  while (i < span.size()) {
    std::uint32_t cp = 0;
    const std::size_t length = SequenceAt(span, i, cp);
    if (length == 0) {
      // For the bytes C3 A9 E9 the first two are kept as "é". The lone E9 is too little evidence
      // for Cyrillic, so it is read as Windows-1252 and also becomes "é".
      AppendUTF8(out, LegacyCodePoint(span[i], code_page));
      ++i;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace kovra
