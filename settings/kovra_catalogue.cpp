/*
 * Turns gettext catalogues, as text or compiled, into a map from English text to translation.
 * LoadCatalogueFile reads the bytes and picks a parser by extension; either parser also works
 * directly on a buffer. The text parser gathers an entry over several lines and stores it once a
 * following line or the end of the text shows it is complete, while the compiled parser walks two
 * parallel tables of string descriptors. Both fill the result through TCatalogue::Add. Malformed
 * input raises ECatalogueError, so a caller never receives a partly filled catalogue.
 */
#include "settings/kovra_catalogue.h"

#include <optional>
#include <vector>

#include "base/kovra_ascii.h"
#include "base/kovra_file.h"
#include "base/kovra_stream.h"

namespace kovra {

// The pointer refers to the map's own string: it survives later additions of other keys, even when
// the map rehashes, but not the catalogue itself.
const std::string* TCatalogue::Find(std::string_view english) const {
  auto it = entries_.find(std::string(english));
  return it == entries_.end() ? nullptr : &it->second;
}

// A repeated English text replaces the earlier translation, so the last entry of a catalogue wins.
void TCatalogue::Add(std::string english, std::string translation) {
  entries_.insert_or_assign(std::move(english), std::move(translation));
}

namespace {

[[noreturn]] void Fail(std::size_t line, const std::string& what) {
  throw ECatalogueError("Catalogue line " + std::to_string(line) + ": " + what);
}

// Decodes one C-style string literal that starts at text[0] == '"'; nothing
// but blanks may follow its closing quote.
std::string ParseLiteral(std::string_view text, std::size_t line) {
  std::string out;
  std::size_t i = 1;
  for (;;) {
    if (i >= text.size())
      Fail(line, "unterminated string");
    const char c = text[i++];
    if (c == '"')
      break;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i >= text.size())
      Fail(line, "unterminated string");
    const char e = text[i++];
    switch (e) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'v':
        out += '\v';
        break;
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '\'':
        out += '\'';
        break;
      case '?':
        out += '?';
        break;
      case 'x': {
        int value = 0, digits = 0;
        // At most two digits are taken, so the value fits one byte: \x41 gives 4 * 16 + 1 = 65,
        // 'A', and a third hex digit stays ordinary text.
        while (i < text.size() && digits < 2 && HexDigitValue(text[i]) >= 0) {
          value = value * 16 + HexDigitValue(text[i++]);
          ++digits;
        }
        if (digits == 0)
          Fail(line, "\\x without digits");
        out += static_cast<char>(value);
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          int value = e - '0', digits = 1;
          // Up to three octal digits, the first being e itself: \101 goes 1, 8, 65 and yields 'A'.
          while (i < text.size() && digits < 3 && text[i] >= '0' && text[i] <= '7') {
            value = value * 8 + (text[i++] - '0');
            ++digits;
          }
          // Three octal digits reach 511, so only the low eight bits are kept: \501 is 321, which
          // becomes 65.
          out += static_cast<char>(value & 0xFF);
        } else {
          Fail(line, std::string("unknown escape \\") + e);
        }
    }
  }
  for (; i < text.size(); ++i)
    if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r')
      Fail(line, "text after the closing quote");
  return out;
}

// One entry being read. Only the singular form (msgstr or msgstr[0]) counts.
struct TPoEntry {
  bool fuzzy = false;
  bool has_context = false;
  bool has_id = false;
  bool has_str = false;
  std::string id;
  std::string str;
  std::string* target = nullptr;  // the string continuation lines extend
  std::string ignored;            // msgctxt, msgid_plural and msgstr[n > 0]
};

// Stores the entry if it is usable and resets it in either case. The reset also clears target, so
// a continuation line cannot extend an entry that is already closed.
void Commit(TPoEntry& entry, TCatalogue& catalogue) {
  if (entry.has_id && entry.has_str && !entry.fuzzy && !entry.has_context && !entry.id.empty() &&
      !entry.str.empty())
    catalogue.Add(std::move(entry.id), std::move(entry.str));
  entry = TPoEntry{};
}

}  // namespace

TCatalogue ParsePoCatalogue(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kMaxCatalogueSize)
    throw ECatalogueError("Catalogue is too large");
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // A UTF-8 byte order mark would otherwise be taken as part of the first line's keyword.
  if (text.starts_with("\xEF\xBB\xBF"))
    text.remove_prefix(3);

  TCatalogue catalogue;
  TPoEntry entry;
  std::size_t line_no = 0;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    // On a last line without a newline eol is npos, and substr then takes all that is left.
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    ++line_no;
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    line = TrimBlanksStart(line);
    if (line.empty())
      continue;

    if (line[0] == '#') {
      // A comment after a msgstr belongs to the next entry. Committing first keeps a "#, fuzzy"
      // line from marking the finished entry instead of the one it precedes.
      if (entry.has_str)
        Commit(entry, catalogue);
      if (line.starts_with("#,") && line.find("fuzzy") != std::string_view::npos)
        entry.fuzzy = true;
      continue;
    }
    if (line[0] == '"') {
      if (!entry.target)
        Fail(line_no, "string without a keyword");
      *entry.target += ParseLiteral(line, line_no);
      continue;
    }

    const std::size_t space = line.find_first_of(" \t");
    if (space == std::string_view::npos)
      Fail(line_no, "keyword without a string");
    const std::string_view keyword = line.substr(0, space);
    const std::string_view rest = TrimBlanksStart(line.substr(space));
    if (rest.empty() || rest[0] != '"')
      Fail(line_no, "keyword without a string");

    if (keyword == "msgctxt" || keyword == "msgid") {
      // A msgid right after a msgctxt must not commit, or the context flag would be lost and the
      // entry stored as if it had none. A second msgid without a msgstr between them drops the
      // unfinished entry.
      if (entry.has_str || (entry.has_id && keyword == "msgid"))
        Commit(entry, catalogue);
    }
    if (keyword == "msgctxt") {
      entry.has_context = true;
      entry.target = &entry.ignored;
    } else if (keyword == "msgid") {
      entry.has_id = true;
      entry.target = &entry.id;
    } else if (keyword == "msgid_plural") {
      entry.target = &entry.ignored;
    } else if (keyword == "msgstr" || keyword == "msgstr[0]") {
      if (!entry.has_id)
        Fail(line_no, "msgstr without msgid");
      entry.has_str = true;
      entry.target = &entry.str;
    } else if (keyword.starts_with("msgstr[")) {
      entry.target = &entry.ignored;
    } else {
      Fail(line_no, "unknown keyword " + std::string(keyword));
    }
    // A keyword starts its string afresh, while the continuation lines handled above append to it.
    entry.target->clear();
    *entry.target += ParseLiteral(rest, line_no);
  }
  // No later line closes the last entry, so it is committed here.
  Commit(entry, catalogue);
  return catalogue;
}

namespace {

constexpr std::uint32_t kMoMagic = 0x950412DE;

// Reads numbers in the byte order found from the magic number and turns a read past the end into
// ECatalogueError. It only views the buffer, which must outlive it.
struct TMoReader {
  std::span<const std::uint8_t> bytes;
  bool little_endian;

  std::uint32_t U32(std::size_t offset) const {
    try {
      return little_endian ? ReadU32LE(bytes, offset) : ReadU32BE(bytes, offset);
    } catch (const EReadError&) {
      throw ECatalogueError("Compiled catalogue is truncated");
    }
  }
  // The string of a descriptor (length, offset) up to its first zero byte:
  // a plural entry holds its forms one after another, separated by zeros.
  std::string String(std::size_t descriptor) const {
    // Held in 64 bits so that the sum of two 32-bit values cannot wrap around and pass the bounds
    // check.
    const std::uint64_t length = U32(descriptor);
    const std::uint64_t offset = U32(descriptor + 4);
    if (offset + length > bytes.size())
      throw ECatalogueError("Compiled catalogue string lies outside the file");
    std::string_view s(reinterpret_cast<const char*>(bytes.data()) + offset,
                       static_cast<std::size_t>(length));
    // "file\0files" yields "file"; without a zero byte find returns npos and the whole string is
    // kept.
    return std::string(s.substr(0, s.find('\0')));
  }
};

}  // namespace

TCatalogue ParseMoCatalogue(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kMaxCatalogueSize)
    throw ECatalogueError("Catalogue is too large");
  // The header fields read below are five 32-bit numbers, at offsets 0 to 16.
  if (bytes.size() < 20)
    throw ECatalogueError("Compiled catalogue is truncated");
  TMoReader reader{bytes, ReadU32LE(bytes, 0) == kMoMagic};
  if (!reader.little_endian && ReadU32BE(bytes, 0) != kMoMagic)
    throw ECatalogueError("Not a compiled catalogue");
  // The upper 16 bits hold the major revision: 0x00010001 gives 1 and is accepted, 0x00020000
  // gives 2 and is refused.
  if ((reader.U32(4) >> 16) > 1)
    throw ECatalogueError("Unknown compiled catalogue revision");
  const std::uint64_t count = reader.U32(8);
  const std::uint64_t originals = reader.U32(12);
  const std::uint64_t translations = reader.U32(16);
  // Each descriptor takes 8 bytes. Checking both tables here also bounds count by the buffer's
  // size, so a huge count fails before the loop starts.
  if (originals + count * 8 > bytes.size() || translations + count * 8 > bytes.size())
    throw ECatalogueError("Compiled catalogue table lies outside the file");

  TCatalogue catalogue;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t original = static_cast<std::size_t>(originals + i * 8);
    // A context is stored as "context\x04msgid"; such entries are not looked up.
    std::string id = reader.String(original);
    std::string str = reader.String(static_cast<std::size_t>(translations + i * 8));
    if (id.empty() || str.empty() || id.find('\x04') != std::string::npos)
      continue;
    catalogue.Add(std::move(id), std::move(str));
  }
  return catalogue;
}

TCatalogue LoadCatalogueFile(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = ReadWholeFile(path);
  // The comparison is case-sensitive: a file ending in ".MO" is parsed as text.
  if (path.extension() == ".mo")
    return ParseMoCatalogue(bytes);
  return ParsePoCatalogue(bytes);
}

}  // namespace kovra
