/*
 * Turns the bytes of a tab-separated code file into languages, usable lines and problems, and
 * words a problem for the user. ReadCodeFile bounds the size, gathers the bytes and hands them to
 * ParseCodeFile, which walks the text line by line and records bad input as a TCodeProblem. The
 * checks on a line run in a fixed order and stop at the first that fails, so a line gets at most
 * one problem here. The table adds further kinds of problem through MakeCodeProblem once it knows
 * the delimiter and the other files.
 */
#include "model/kovra_code_file.h"

#include <string_view>

#include "base/kovra_ascii.h"
#include "base/kovra_charset.h"
#include "base/kovra_errors.h"
#include "base/kovra_file.h"
#include "base/kovra_textcase.h"
#include "settings/kovra_strings.h"

namespace kovra {

namespace {

// Far more than any list of names a photographer keeps; a larger file is
// not a code file.
constexpr std::int64_t kMaxCodeFileBytes = 64 * 1024 * 1024;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kNumeroSign = "\xE2\x84\x96";  // "№"

// The result has at least one column, so callers may take front() unchecked. Empty cells keep
// their place: "a<TAB><TAB>b" gives "a", "" and "b", and a tab at the end gives an empty last
// column. The views point into line.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> columns;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    // Without a further tab the length is npos - start, which substr cuts to the rest of the line.
    columns.push_back(TrimBlanks(line.substr(start, tab - start)));
    if (tab == std::string_view::npos)
      return columns;
    start = tab + 1;
  }
}

// The whole first cell must match, so "#codes" is no header; it then fails as a code because of
// its "#".
bool IsHeader(std::string_view first_column) {
  return SameTextAsciiIgnoreCase(first_column, "#code");
}

bool HasBadCodeCharacter(std::string_view code) {
  for (char c : code)
    if (IsBlankOrControl(c) || c == '#')
      return true;
  // "№" takes three bytes in UTF-8, so the loop over single chars cannot recognise it and it is
  // searched as a sequence.
  return code.find(kNumeroSign) != std::string_view::npos;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    c = AsciiLower(c);
  return lower;
}

}  // namespace

// The counts and the place of the other definition keep their defaults; callers with a
// TooManyTexts, TooFewTexts or Duplicate problem fill them in afterwards.
TCodeProblem MakeCodeProblem(TCodeProblemKind kind, std::string file, int line, std::string code,
                             std::string detail) {
  TCodeProblem p;
  p.kind = kind;
  p.file = std::move(file);
  p.line = line;
  p.code = std::move(code);
  p.detail = std::move(detail);
  return p;
}

std::string CodeProblemText(const TCodeProblem& p) {
  const std::string line = std::to_string(p.line);
  switch (p.kind) {
    case TCodeProblemKind::FileUnreadable:
      return Tr(rs::CodeFileUnreadable, {p.file, p.detail});
    case TCodeProblemKind::NotUTF8:
      return Tr(rs::CodeLineNotUTF8, {p.file, line});
    case TCodeProblemKind::HeaderNoLanguage:
      return Tr(rs::CodeHeaderNoLanguage, {p.file, line});
    case TCodeProblemKind::EmptyCode:
      return Tr(rs::CodeEmpty, {p.file, line});
    case TCodeProblemKind::NoText:
      return Tr(rs::CodeNoText, {p.file, line, p.code});
    case TCodeProblemKind::TooManyTexts:
      return Tr(rs::CodeTooManyTexts,
                {p.file, line, p.code, std::to_string(p.texts), std::to_string(p.expected)});
    case TCodeProblemKind::TooFewTexts:
      return Tr(rs::CodeTooFewTexts,
                {p.file, line, p.code, std::to_string(p.texts), std::to_string(p.expected)});
    case TCodeProblemKind::BadCodeCharacter:
      return Tr(rs::CodeBadCharacter, {p.file, line, p.code});
    case TCodeProblemKind::CodeTooLong:
      return Tr(rs::CodeTooLong, {p.file, line, p.code, std::to_string(kMaxCodeBytes)});
    case TCodeProblemKind::Duplicate:
      return Tr(rs::CodeDuplicate,
                {p.file, line, p.code, p.other_file, std::to_string(p.other_line)});
    case TCodeProblemKind::DelimiterInText:
      return Tr(rs::CodeDelimiterInText, {p.file, line, p.code, p.detail});
  }
  // Reached only by a kind without a case above; a new kind needs one, or the user sees an empty
  // line.
  return {};
}

TCodeFile ParseCodeFile(std::string name, std::span<const std::uint8_t> bytes) {
  TCodeFile file;
  file.name = std::move(name);
  std::string_view text = AsChars(bytes);
  // Left in place, the mark would stick to "#code" on the first line and the header would be
  // reported as a bad code.
  if (text.starts_with(kByteOrderMark))
    text.remove_prefix(kByteOrderMark.size());

  // The pointer returned goes into file.problems and holds only until the next problem is added,
  // so it must be used at once.
  const auto problem = [&file](TCodeProblemKind kind, int line, std::string_view code = {}) {
    return &file.problems.emplace_back(MakeCodeProblem(kind, file.name, line, std::string(code)));
  };
  // Stays true over blank lines, comments and lines that are not UTF-8, so these may come before
  // the header; the first other line clears it.
  bool header_allowed = true;
  int number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Steps over the LF. For "a\nb" start goes 0, 2, 4 and the loop ends; an LF at the very end
    // makes no extra line.
    start = end + 1;
    // Counted before any check, so skipped lines count too and the numbers match what a text
    // editor shows.
    ++number;
    if (!IsValidUTF8(line)) {
      problem(TCodeProblemKind::NotUTF8, number);
      continue;
    }
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed.starts_with("//"))
      continue;

    // Splits line and not trimmed: losing a leading tab would move the first text into the code's
    // place instead of giving EmptyCode.
    std::vector<std::string_view> columns = SplitTabs(line);
    if (header_allowed && IsHeader(columns.front())) {
      header_allowed = false;
      // Only empty cells at the end go. One in the middle stays as an empty language, so the later
      // languages still line up with their text columns.
      while (columns.size() > 1 && columns.back().empty())
        columns.pop_back();
      for (std::size_t i = 1; i < columns.size(); ++i)
        file.languages.push_back(Lower(columns[i]));
      if (file.languages.empty())
        problem(TCodeProblemKind::HeaderNoLanguage, number);
      continue;
    }
    header_allowed = false;

    const std::string_view code = columns.front();
    if (code.empty()) {
      problem(TCodeProblemKind::EmptyCode, number);
      continue;
    }
    if (HasBadCodeCharacter(code)) {
      problem(TCodeProblemKind::BadCodeCharacter, number, code);
      continue;
    }
    // Bytes, not letters: 32 Cyrillic letters of two bytes each just fit into 64, and 33 do not.
    if (code.size() > kMaxCodeBytes) {
      problem(TCodeProblemKind::CodeTooLong, number, code);
      continue;
    }
    // Spreadsheets save empty cells at the end of a row.
    while (columns.size() > 1 && columns.back().empty())
      columns.pop_back();
    if (columns.size() == 1) {
      problem(TCodeProblemKind::NoText, number, code);
      continue;
    }
    const int texts = static_cast<int>(columns.size() - 1);
    const int expected = static_cast<int>(file.languages.size());
    if (expected > 0 && texts != expected) {
      // A tab inside a text would move the rest of the line into the next
      // language's column; such a line is left out rather than misread.
      TCodeProblem* p =
          problem(texts > expected ? TCodeProblemKind::TooManyTexts : TCodeProblemKind::TooFewTexts,
                  number, code);
      p->texts = texts;
      p->expected = expected;
      // Too few texts fall through and the line is kept: under "en" and "ru", one text serves "en"
      // only. Dropping the longer lines guarantees that no line has more texts than a header has
      // languages, which TCodeTable::Add relies on when it indexes languages by text.
      if (texts > expected)
        continue;
    }
    TCodeLine& entry = file.lines.emplace_back();
    entry.code = code;
    entry.line = number;
    for (std::size_t i = 1; i < columns.size(); ++i)
      entry.texts.emplace_back(columns[i]);
  }
  return file;
}

// The size is checked before reserve, so that an oversized file does not cause an equally large
// allocation, and again after each read, since the file may grow meanwhile.
TCodeFile ReadCodeFile(const std::filesystem::path& path) {
  TFileReader reader(path);
  if (reader.Size() > kMaxCodeFileBytes)
    throw EFileError("File is too large for a code file \"" + path.string() + "\"");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(reader.Size()));
  while (reader.ReadAppend(bytes, 1 << 20) > 0) {
    if (bytes.size() > static_cast<std::size_t>(kMaxCodeFileBytes))
      throw EFileError("File is too large for a code file \"" + path.string() + "\"");
  }
  return ParseCodeFile(path.string(), bytes);
}

}  // namespace kovra
