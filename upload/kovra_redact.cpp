#include "upload/kovra_redact.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace kovra {

namespace {

constexpr const char* kMask = "***";

// One character of a secret: a Unicode code point decoded from its UTF-8
// bytes, or a single byte that is not part of valid UTF-8.
struct TUnit {
  std::string bytes;           // as the secret holds it
  std::optional<char32_t> cp;  // the code point, when the bytes are valid UTF-8
};

std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80)
    return 1;
  if ((lead & 0xE0) == 0xC0)
    return 2;
  if ((lead & 0xF0) == 0xE0)
    return 3;
  if ((lead & 0xF8) == 0xF0)
    return 4;
  return 0;
}

std::vector<TUnit> UnitsOf(const std::string& secret) {
  std::vector<TUnit> units;
  for (std::size_t i = 0; i < secret.size();) {
    const auto lead = static_cast<unsigned char>(secret[i]);
    const std::size_t n = Utf8Length(lead);
    bool valid = n > 0 && i + n <= secret.size();
    char32_t cp = n == 1 ? lead : n == 2 ? lead & 0x1F : n == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; valid && k < n; ++k) {
      const auto next = static_cast<unsigned char>(secret[i + k]);
      valid = (next & 0xC0) == 0x80;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (valid) {
      units.push_back({secret.substr(i, n), cp});
      i += n;
    } else {
      units.push_back({secret.substr(i, 1), std::nullopt});
      ++i;
    }
  }
  return units;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The number written with `digits` hex digits at text[at], or nothing.
std::optional<std::uint32_t> HexAt(const std::string& text, std::size_t at, std::size_t digits) {
  if (at + digits > text.size())
    return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t k = 0; k < digits; ++k) {
    const int digit = HexValue(text[at + k]);
    if (digit < 0)
      return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

// One byte at text[at], raw or percent-encoded; returns the length used.
std::size_t MatchByte(const std::string& text, std::size_t at, char byte, bool plus_for_space) {
  if (at >= text.size())
    return 0;
  if (text[at] == byte)
    return 1;
  if (byte == ' ' && plus_for_space && text[at] == '+')
    return 1;
  if (text[at] == '%') {
    const auto value = HexAt(text, at + 1, 2);
    if (value && static_cast<char>(*value) == byte)
      return 3;
  }
  return 0;
}

std::size_t BackslashRun(const std::string& text, std::size_t at) {
  std::size_t run = 0;
  while (at + run < text.size() && text[at + run] == '\\')
    ++run;
  return run;
}

// A JSON escape of the code point at text[at] ("\"", "\/", "\n", "\u00fc", a
// surrogate pair); returns the length used. A JSON text quoted inside another
// one escapes its backslashes again ("\\\"", "\\u00fc"), so any run of
// backslashes may introduce the escape.
std::size_t MatchJsonEscape(const std::string& text, std::size_t at, char32_t cp) {
  const std::size_t run = BackslashRun(text, at);
  if (run == 0)
    return 0;
  if (cp == U'\\') {
    std::size_t length = 1;
    while (length * 2 <= run)
      length *= 2;
    return length;
  }
  if (at + run >= text.size())
    return 0;
  const char e = text[at + run];
  const char32_t simple = e == '"'   ? U'"'
                          : e == '/' ? U'/'
                          : e == 'b' ? U'\b'
                          : e == 'f' ? U'\f'
                          : e == 'n' ? U'\n'
                          : e == 'r' ? U'\r'
                          : e == 't' ? U'\t'
                                     : 0;
  if (simple != 0)
    return simple == cp ? run + 1 : 0;
  if (e != 'u')
    return 0;
  const auto high = HexAt(text, at + run + 1, 4);
  if (!high)
    return 0;
  const std::size_t first = run + 5;
  if (*high == cp)
    return first;
  const std::size_t second_run = BackslashRun(text, at + first);
  if (*high >= 0xD800 && *high <= 0xDBFF && second_run > 0 &&
      at + first + second_run < text.size() && text[at + first + second_run] == 'u') {
    const auto low = HexAt(text, at + first + second_run + 1, 4);
    if (low && *low >= 0xDC00 && *low <= 0xDFFF &&
        0x10000 + ((*high - 0xD800) << 10) + (*low - 0xDC00) == cp)
      return first + second_run + 5;
  }
  return 0;
}

// An HTML character reference of the code point ("&amp;", "&#39;", "&#x27;").
std::size_t MatchHtmlEscape(const std::string& text, std::size_t at, char32_t cp) {
  if (at >= text.size() || text[at] != '&')
    return 0;
  std::size_t semicolon = at + 1;
  while (semicolon < text.size() && semicolon - at <= 10 && text[semicolon] != ';')
    ++semicolon;
  if (semicolon >= text.size() || text[semicolon] != ';')
    return 0;
  const std::string name = text.substr(at + 1, semicolon - at - 1);
  const std::size_t length = semicolon - at + 1;
  struct TNamed {
    const char* name;
    char32_t cp;
  };
  for (const TNamed named : {TNamed{"amp", U'&'}, TNamed{"lt", U'<'}, TNamed{"gt", U'>'},
                             TNamed{"quot", U'"'}, TNamed{"apos", U'\''}})
    if (name == named.name)
      return named.cp == cp ? length : 0;
  if (name.size() < 2 || name[0] != '#')
    return 0;
  std::uint32_t value = 0;
  const bool hex = name[1] == 'x' || name[1] == 'X';
  for (std::size_t k = hex ? 2 : 1; k < name.size(); ++k) {
    const int digit =
        hex ? HexValue(name[k]) : (name[k] >= '0' && name[k] <= '9' ? name[k] - '0' : -1);
    if (digit < 0 || value > 0x10FFFF)
      return 0;
    value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
  }
  return value == cp ? length : 0;
}

// One unit of the secret at text[at] in any form an echo may give it: as it
// is, percent-encoded byte by byte ("+" for a blank in a form), JSON-escaped
// or as an HTML reference. Returns the length used, 0 when it is not there.
std::size_t MatchUnit(const std::string& text, std::size_t at, const TUnit& unit) {
  if (unit.cp) {
    if (const std::size_t n = MatchJsonEscape(text, at, *unit.cp))
      return n;
    if (const std::size_t n = MatchHtmlEscape(text, at, *unit.cp))
      return n;
  }
  // Raw and percent-encoded bytes may mix within one character.
  std::size_t length = 0;
  for (const char byte : unit.bytes) {
    const std::size_t n = MatchByte(text, at + length, byte, true);
    if (n == 0)
      return 0;
    length += n;
  }
  return length;
}

// The length of the secret's occurrence starting at text[at], or 0.
std::size_t MatchSecret(const std::string& text, std::size_t at, const std::vector<TUnit>& units) {
  std::size_t length = 0;
  for (const TUnit& unit : units) {
    const std::size_t n = MatchUnit(text, at + length, unit);
    if (n == 0)
      return 0;
    length += n;
  }
  return length;
}

}  // namespace

std::string RedactSecrets(std::string text, const std::vector<std::string>& secrets) {
  std::vector<std::vector<TUnit>> forms;
  for (const std::string& secret : secrets)
    if (!secret.empty())
      forms.push_back(UnitsOf(secret));
  if (forms.empty())
    return text;
  // The longest first, so that a secret inside a longer one never leaves
  // the rest of the longer one standing.
  std::stable_sort(forms.begin(), forms.end(),
                   [](const auto& a, const auto& b) { return a.size() > b.size(); });
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 0;
    for (const auto& units : forms) {
      length = MatchSecret(text, at, units);
      if (length > 0)
        break;
    }
    if (length > 0) {
      out += kMask;
      at += length;
    } else {
      out += text[at];
      ++at;
    }
  }
  return out;
}

}  // namespace kovra
