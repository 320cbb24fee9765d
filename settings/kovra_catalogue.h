// Message catalogues of the interface language in gettext form: the text
// catalogue (".po") and its compiled form (".mo"). Only what the program
// needs is read: singular translations, keyed by the English text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/kovra_errors.h"

namespace kovra {

// A catalogue whose bytes do not follow the gettext format.
class ECatalogueError : public EKovraError {
 public:
  using EKovraError::EKovraError;
};

// English text -> translation. Entries without a translation, fuzzy entries,
// entries with a context and the header (empty msgid) are left out, so that a
// look-up that fails keeps the English text.
class TCatalogue {
 public:
  // nullptr when the catalogue does not translate the text.
  const std::string* Find(std::string_view english) const;
  void Add(std::string english, std::string translation);
  std::size_t Size() const { return entries_.size(); }

 private:
  std::unordered_map<std::string, std::string> entries_;
};

// Catalogues larger than this are refused: a real one is a few kilobytes.
inline constexpr std::size_t kMaxCatalogueSize = 4u << 20;

// Parses the text form. Raises ECatalogueError naming the line for a keyword
// or string that is not understood, an unterminated string, or a catalogue
// larger than kMaxCatalogueSize. The text must be UTF-8 (the charset the
// program's catalogues are written in).
TCatalogue ParsePoCatalogue(std::span<const std::uint8_t> bytes);
// Parses the compiled form in either byte order. Raises ECatalogueError for a
// wrong magic number, an unknown major revision, or a table or string that lies
// outside the buffer.
TCatalogue ParseMoCatalogue(std::span<const std::uint8_t> bytes);
// Reads a file and parses it by its extension (".mo" compiled, anything else
// text). Raises EFileError when the file cannot be read, ECatalogueError as above.
TCatalogue LoadCatalogueFile(const std::filesystem::path& path);

}  // namespace kovra
