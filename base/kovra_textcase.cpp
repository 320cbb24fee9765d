#include "base/kovra_textcase.h"

#include <cstdint>

#include "base/kovra_ascii.h"

namespace kovra {

namespace {

// Lower-case partner of a code point, or the code point itself.
char32_t FoldCodePoint(char32_t c) {
  auto even_upper = [c](char32_t first, char32_t last) {
    return c >= first && c <= last && (c - first) % 2 == 0;
  };
  if (c >= U'A' && c <= U'Z')
    return c + 0x20;
  if (c < 0x80)
    return c;
  // Latin-1 Supplement: À..Þ except the multiplication sign.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
    return c + 0x20;
  if (c == 0xB5)  // micro sign folds to Greek mu
    return 0x3BC;
  // Latin Extended-A: pairs, upper case first; three runs start on odd points.
  if (even_upper(0x100, 0x12F) || even_upper(0x132, 0x137) || even_upper(0x14A, 0x177))
    return c + 1;
  if ((c >= 0x139 && c <= 0x148 && c % 2 == 1) || (c >= 0x179 && c <= 0x17E && c % 2 == 1))
    return c + 1;
  if (c == 0x178)  // Ÿ
    return 0xFF;
  if (c == 0x17F)  // long s
    return U's';
  // Greek.
  if (c == 0x386)
    return 0x3AC;
  if (c >= 0x388 && c <= 0x38A)
    return c + 0x25;
  if (c == 0x38C)
    return 0x3CC;
  if (c == 0x38E || c == 0x38F)
    return c + 0x3F;
  if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB))
    return c + 0x20;
  if (c == 0x3C2)  // final sigma
    return 0x3C3;
  if (even_upper(0x3D8, 0x3EF))
    return c + 1;
  // Cyrillic: Ѐ..Џ (Ё among them), А..Я, then the paired historic and
  // non-Russian letters.
  if (c >= 0x400 && c <= 0x40F)
    return c + 0x50;
  if (c >= 0x410 && c <= 0x42F)
    return c + 0x20;
  if (even_upper(0x460, 0x481) || even_upper(0x48A, 0x4BF) || even_upper(0x4D0, 0x52F))
    return c + 1;
  if (c == 0x4C0)
    return 0x4CF;
  if (c >= 0x4C1 && c <= 0x4CE && c % 2 == 1)
    return c + 1;
  // Latin Extended Additional (Vietnamese and others).
  if (even_upper(0x1E00, 0x1E95) || even_upper(0x1EA0, 0x1EFF))
    return c + 1;
  if (c == 0x1E9E)  // capital sharp s
    return 0xDF;
  return c;
}

bool IsContinuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// Decodes one well-formed UTF-8 sequence (no overlong forms, no surrogates,
// at most U+10FFFF) at text[i]; returns its length, or 0 when the byte at i
// does not start one.
size_t DecodeUtf8(std::string_view text, size_t i, char32_t& out) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  size_t len = 0;
  char32_t c = 0, min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - i < len)
    return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if (!IsContinuation(b))
      return 0;
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    return 0;
  out = c;
  return len;
}

// Writes the UTF-8 form of c to out (room for 4 bytes); returns its length.
size_t EncodeUtf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

}  // namespace

namespace {

// Folds the character (or the stray byte) at text[i] into out (room for 4
// bytes), moves i past it and returns the length written.
size_t FoldNext(std::string_view text, size_t& i, char* out) {
  if (static_cast<unsigned char>(text[i]) < 0x80) {
    out[0] = AsciiLower(text[i++]);
    return 1;
  }
  char32_t c = 0;
  if (const size_t len = DecodeUtf8(text, i, c)) {
    i += len;
    return EncodeUtf8(FoldCodePoint(c), out);
  }
  out[0] = AsciiLower(text[i++]);
  return 1;
}

}  // namespace

std::string CaseFold(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char unit[4];
  for (size_t i = 0; i < text.size();)
    out.append(unit, FoldNext(text, i, unit));
  return out;
}

bool CaseFoldEquals(std::string_view text, std::string_view folded) {
  // Folded piece by piece, so that most comparisons end at the first letter
  // without building the folded text.
  char unit[4];
  size_t at = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t n = FoldNext(text, i, unit);
    if (folded.size() - at < n)
      return false;
    for (size_t k = 0; k < n; ++k)
      if (folded[at++] != unit[k])
        return false;
  }
  return at == folded.size();
}

bool SameTextIgnoreCase(std::string_view a, std::string_view b) {
  return CaseFoldEquals(a, CaseFold(b));
}

bool SameTextAsciiIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i]))
      return false;
  }
  return true;
}

}  // namespace kovra
