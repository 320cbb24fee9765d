// Code replacement files: what a photographer types between two delimiters
// (\23\) and the text that replaces it. A file is UTF-8 text, one code a
// line, its columns separated by tabs: the code, then one or more texts.
//
//   #code<TAB>en<TAB>ru                     optional first line: the columns' languages
//   // a comment                            a line starting with "//"
//   23<TAB>Ivan Petrov (23)<TAB>Иван Петров (23)
//
// Without the header every text serves both languages. A text may be picked
// by its number when typed (\23#2\ or \23№2\, the Russian keyboard has no
// "#"); see kovra_code_table.h for which column a number means.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kovra {

// Something in a code file, or among several, that the user should fix. The
// file still loads; lines with a problem that would give a wrong text are
// left out, the others are used.
enum class TCodeProblemKind {
  FileUnreadable,    // the file cannot be read (detail: the reason)
  NotUTF8,           // a line that is not UTF-8 text; left out
  HeaderNoLanguage,  // "#code" without languages after it; the file reads as without header
  EmptyCode,         // a line starting with a tab; left out
  NoText,            // a code without any text; left out
  TooManyTexts,      // more texts than the header has languages (a tab inside a text); left out
  TooFewTexts,       // fewer texts than the header has languages; the others stay unknown
  BadCodeCharacter,  // a blank, "#", "№" or the delimiter in the code; left out
  CodeTooLong,       // more than kMaxCodeBytes; left out
  Duplicate,         // a code defined earlier (other_file, other_line); the earlier one is used
  DelimiterInText,   // a text holds the delimiter; used as it is
};

struct TCodeProblem {
  TCodeProblemKind kind = TCodeProblemKind::FileUnreadable;
  std::string file;  // as the user named it
  int line = 0;      // 1-based; 0 for the whole file
  std::string code;
  std::string detail;           // FileUnreadable: the reason; DelimiterInText: the delimiter
  int texts = 0, expected = 0;  // TooManyTexts, TooFewTexts
  std::string other_file;       // Duplicate: where the code used is defined
  int other_line = 0;
};

// A problem of that kind at that place.
TCodeProblem MakeCodeProblem(TCodeProblemKind kind, std::string file, int line,
                             std::string code = {}, std::string detail = {});

// The problem as one line for the user, translated.
std::string CodeProblemText(const TCodeProblem& problem);

// A code may be this long; the editor looks no further back for the
// opening delimiter, so typing stays instant whatever the field holds.
inline constexpr std::size_t kMaxCodeBytes = 64;

// One line that defines a code.
struct TCodeLine {
  std::string code;
  // The texts in column order (the header's languages, when there is one);
  // an empty text is no text for that column.
  std::vector<std::string> texts;
  int line = 0;
};

struct TCodeFile {
  std::string name;  // how the problems and the duplicates name the file
  // The header's languages, lower case, one per text column; empty without
  // a header.
  std::vector<std::string> languages;
  std::vector<TCodeLine> lines;
  std::vector<TCodeProblem> problems;
};

// Reads a code file from its bytes (a UTF-8 byte-order mark is skipped,
// lines end with LF or CR LF; blanks at the ends of codes and texts, and
// empty texts at the end of a line, are dropped). The code's own characters
// are checked here except the delimiter, which the table checks. Never
// throws (apart from running out of memory).
TCodeFile ParseCodeFile(std::string name, std::span<const std::uint8_t> bytes);

// The same from a file on disk, named by its path. Raises EFileError naming
// the path when it cannot be read or is larger than 64 MiB.
TCodeFile ReadCodeFile(const std::filesystem::path& path);

}  // namespace kovra
