// The codes of several code files, searched in a settable order (event,
// team, personal): the first file that has a code wins, and codes defined
// again are listed when the files load. The editor expands a typed code with
// the table (kovra_code_expansion.h) and finds forgotten ones with its quick
// search (kovra_code_search.h).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/kovra_code_delimiter.h"
#include "model/kovra_code_file.h"
#include "model/kovra_text_language.h"

namespace kovra {

// What the settings hold for code replacements.
struct TCodeOptions {
  // Opens and closes a code; one ASCII punctuation character other than "#".
  std::string delimiter = "\\";
  // Whether "Sp" and "SP" are two codes. Letter case is folded as keywords
  // fold it (Latin, Greek and Cyrillic), so Cyrillic codes work either way.
  bool case_sensitive = true;
  // The language a file's header names for the national fields' texts (the
  // settings' national language); English fields take the column "en".
  std::string national_language = "ru";
  // The code files in the order they are searched.
  std::vector<std::filesystem::path> files;
};

// One code as the table uses it.
struct TCodeEntry {
  std::string code;  // as the file writes it
  std::string file;  // where it is defined
  int line = 0;
  // The texts for English and for national fields, in column order; an
  // empty text is none. Without a header both hold every text of the line.
  std::vector<std::string> english;
  std::vector<std::string> national;
};

// The entry's code and texts with letter case folded, for the quick search.
struct TCodeSearchKey {
  std::string code;
  std::string english;   // the entry's English texts joined by tabs
  std::string national;  // the same for the national texts
};

class TCodeTable {
 public:
  // No codes, the default options.
  TCodeTable();
  // The codes of the parsed files, in that order (options.files is not
  // read). Raises ECodeDelimiterNotValid for the options' delimiter.
  TCodeTable(std::vector<TCodeFile> files, TCodeOptions options);
  // Reads options.files in order; a file that cannot be read is a
  // FileUnreadable problem and the others still load. Raises
  // ECodeDelimiterNotValid for the options' delimiter.
  static TCodeTable Load(TCodeOptions options);

  const TCodeOptions& Options() const { return options_; }
  const std::string& Delimiter() const { return options_.delimiter; }
  std::size_t Size() const { return entries_.size(); }
  // In file order; within a file in line order.
  const std::vector<TCodeEntry>& Entries() const { return entries_; }
  const std::vector<TCodeSearchKey>& SearchKeys() const { return keys_; }
  // File by file in the search order: the file's own problems, then the
  // table's (codes holding the delimiter, texts holding it, codes defined
  // in an earlier line or file).
  const std::vector<TCodeProblem>& Problems() const { return problems_; }

  // The entry of a code (letter case as the options say), or null.
  const TCodeEntry* Find(std::string_view code) const;
  // Text number column (from 1) of the entry for the language, or null when
  // the entry has none there.
  static const std::string* Text(const TCodeEntry& entry, int column, TTextLanguage language);

 private:
  std::string Key(std::string_view code) const;
  void Add(const TCodeFile& file);

  TCodeOptions options_;
  std::vector<TCodeEntry> entries_;
  std::vector<TCodeSearchKey> keys_;
  std::vector<TCodeProblem> problems_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace kovra
