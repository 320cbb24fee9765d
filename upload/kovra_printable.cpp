/*
 * Copies printable text through and writes everything else as a visible escape. ASCII bytes are
 * decided on the spot; a higher byte goes to a strict UTF-8 decoder, whose length says how much to
 * copy or skip, while 0 means that this single byte is escaped. Capping is a separate step that
 * counts bytes, not characters.
 */
#include "upload/kovra_printable.h"

#include <cstdio>

namespace kovra {

namespace {

void AppendEscaped(std::string& out, const char* format, unsigned value) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, format, value);
  out += escaped;
}

// The length of the valid UTF-8 sequence at text[at] (2 to 4), or 0.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at, unsigned& code_point) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  unsigned min = 0;
  // C0 and C1 could only start overlong forms, and leads above F4 only code points past U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
    min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size())
    return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80)
      return 0;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  // Refuses overlong forms and surrogates: E0 80 AF decodes to 0x2F, below the 0x800 minimum for
  // three bytes.
  if (code_point < min || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
    return 0;
  return length;
}

}  // namespace

std::string PrintableText(std::string_view text, bool keep_line_feeds) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      const bool kept = byte == '\t' || (byte == '\n' && keep_line_feeds);
      if ((byte < 0x20 && !kept) || byte == 0x7F)
        AppendEscaped(out, "\\x%02X", byte);
      else
        out += static_cast<char>(byte);
      ++at;
      continue;
    }
    unsigned code_point = 0;
    const std::size_t length = Utf8SequenceAt(text, at, code_point);
    if (length == 0) {
      AppendEscaped(out, "\\x%02X", byte);
      // Moving one byte only keeps what follows a broken lead: E2 41 becomes "\xE2A".
      ++at;
    } else if (code_point <= 0x9F) {
      AppendEscaped(out, "\\u%04X", code_point);
      at += length;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

std::string CappedText(std::string text, std::size_t max) {
  if (text.size() > max) {
    std::size_t cut = max;
    // text[cut] is the first byte dropped, so a continuation byte there means a split character.
    // With max 2, 61 C3 A9 is cut to 61; the dots come on top of max.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
      --cut;
    text.resize(cut);
    text += "...";
  }
  return text;
}

}  // namespace kovra
