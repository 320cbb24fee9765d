/*
 * Builds one lookup table from parsed code files, earlier definitions taking precedence. The
 * constructor checks the delimiter and feeds the files in order to Add, which appends each
 * accepted line to entries_ and keys_ at the same position and records that position in index_.
 * Find looks codes up there, and Text picks a numbered text from an entry.
 */
#include "model/kovra_code_table.h"

#include "base/kovra_ascii.h"
#include "base/kovra_errors.h"
#include "base/kovra_textcase.h"

namespace kovra {

namespace {

// The parser splits at tabs, so its texts hold none and the separator keeps a search from matching
// across two texts. Empty texts at the front add no tab.
std::string JoinFolded(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) {
    if (!joined.empty())
      joined += '\t';
    joined += CaseFold(text);
  }
  return joined;
}

}  // namespace

TCodeTable::TCodeTable() = default;

TCodeTable::TCodeTable(std::vector<TCodeFile> files, TCodeOptions options)
    : options_(std::move(options)) {
  CheckCodeDelimiter(options_.delimiter);
  // The parser lowers the header's languages and Add compares them with ==, so this must happen
  // before the files are added.
  for (char& c : options_.national_language)
    c = AsciiLower(c);
  for (const TCodeFile& file : files)
    Add(file);
}

TCodeTable TCodeTable::Load(TCodeOptions options) {
  // The constructor checks again; checking here too raises the error before any file is read.
  CheckCodeDelimiter(options.delimiter);
  std::vector<TCodeFile> files;
  for (const std::filesystem::path& path : options.files) {
    try {
      files.push_back(ReadCodeFile(path));
    } catch (const EKovraError& e) {
      // A file without lines stands in for the unreadable one, so its problem keeps its place in
      // the search order.
      TCodeFile& unread = files.emplace_back();
      unread.name = path.string();
      unread.problems.push_back(
          MakeCodeProblem(TCodeProblemKind::FileUnreadable, path.string(), 0, {}, e.what()));
    }
  }
  return TCodeTable(std::move(files), std::move(options));
}

// Used for storing and for finding alike; with case ignored, "Sp" and "SP" get one key and the
// second becomes a Duplicate.
std::string TCodeTable::Key(std::string_view code) const {
  return options_.case_sensitive ? std::string(code) : CaseFold(code);
}

void TCodeTable::Add(const TCodeFile& file) {
  problems_.insert(problems_.end(), file.problems.begin(), file.problems.end());
  const std::string& delimiter = options_.delimiter;
  for (const TCodeLine& line : file.lines) {
    if (line.code.find(delimiter) != std::string::npos) {
      problems_.push_back(MakeCodeProblem(TCodeProblemKind::BadCodeCharacter, file.name, line.line,
                                          line.code, delimiter));
      continue;
    }
    std::string key = Key(line.code);
    if (const auto found = index_.find(key); found != index_.end()) {
      const TCodeEntry& first = entries_[found->second];
      TCodeProblem& p = problems_.emplace_back(
          MakeCodeProblem(TCodeProblemKind::Duplicate, file.name, line.line, line.code));
      p.other_file = first.file;
      p.other_line = first.line;
      continue;
    }
    TCodeEntry entry{line.code, file.name, line.line, {}, {}};
    bool delimiter_in_text = false;
    for (std::size_t i = 0; i < line.texts.size(); ++i) {
      const std::string& text = line.texts[i];
      // A column in a language that is neither "en" nor the national one is not stored, though its
      // text is still checked for the delimiter.
      if (file.languages.empty()) {
        entry.english.push_back(text);
        entry.national.push_back(text);
      } else if (file.languages[i] == "en") {
        entry.english.push_back(text);
      } else if (file.languages[i] == options_.national_language) {
        entry.national.push_back(text);
      }
      delimiter_in_text = delimiter_in_text || text.find(delimiter) != std::string::npos;
    }
    // Typing the delimiter right after such a text would read its end as a
    // code; the text is used as written, but the user should know.
    if (delimiter_in_text)
      problems_.push_back(MakeCodeProblem(TCodeProblemKind::DelimiterInText, file.name, line.line,
                                          line.code, delimiter));
    // The size before the push is the position the new entry is about to get.
    index_.emplace(std::move(key), entries_.size());
    keys_.push_back({CaseFold(entry.code), JoinFolded(entry.english), JoinFolded(entry.national)});
    entries_.push_back(std::move(entry));
  }
}

const TCodeEntry* TCodeTable::Find(std::string_view code) const {
  const auto found = index_.find(Key(code));
  return found == index_.end() ? nullptr : &entries_[found->second];
}

const std::string* TCodeTable::Text(const TCodeEntry& entry, int column, TTextLanguage language) {
  const std::vector<std::string>& texts =
      language == TTextLanguage::English ? entry.english : entry.national;
  // Columns count from 1. For the texts "a", "" and "c", column 1 gives "a", while 0, 2 and 4 give
  // null.
  if (column < 1 || static_cast<std::size_t>(column) > texts.size())
    return nullptr;
  const std::string& text = texts[static_cast<std::size_t>(column - 1)];
  return text.empty() ? nullptr : &text;
}

}  // namespace kovra
