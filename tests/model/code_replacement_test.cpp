// Code replacement files and the expansion rule the editor calls when the
// closing delimiter is typed: the table of file cases, the quick search and
// the check for codes left in photos.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/kovra_errors.h"
#include "model/kovra_code_check.h"
#include "model/kovra_code_expansion.h"
#include "model/kovra_code_search.h"
#include "model/kovra_code_table.h"
#include "model/kovra_photo.h"
#include "tests/model/model_test_util.h"
#include "tests/support/kovra_test_files.h"

namespace kovra {
namespace {

using K = TCodeProblemKind;
// Checks how text files of short codes become a TCodeTable and how a code between two delimiters
// is then replaced, searched for or found left over in photos. Most tests build the table in
// memory with TableOf, where the order of the files decides which of two equal codes is used.
// TypeAtEnd plays the editor for a code completed at the end of a text, while ExpandCodes works
// through a whole text at once. Problems in the files are gathered when the table is built, so
// they are checked apart from the outcome of an expansion. Offsets into texts are bytes, which
// matters for the Cyrillic cases.
constexpr TTextLanguage En = TTextLanguage::English;
constexpr TTextLanguage Nat = TTextLanguage::National;

// A code file held in memory. The name leads to nothing on disk; it only identifies the file in
// the problems reported.
struct TFileText {
  std::string name;
  std::string text;
};

// Parses in the order given and keeps that order, since the first file that defines a code wins.
// The table takes over the parsed files and the options.
TCodeTable TableOf(const std::vector<TFileText>& files, TCodeOptions options = {}) {
  std::vector<TCodeFile> parsed;
  for (const TFileText& f : files)
    parsed.push_back(ParseCodeFile(f.name, test::Bytes(f.text)));
  return TCodeTable(std::move(parsed), std::move(options));
}

// The field's text after the closing delimiter was typed at its end, as the
// editor would show it.
std::string TypeAtEnd(const TCodeTable& table, const std::string& text, TTextLanguage language,
                      TCodeExpansion* out = nullptr) {
  // The cursor is the size of the text, which is the place just after the closing delimiter.
  const TCodeExpansion e = ExpandCodeAt(table, text, text.size(), language);
  // Filled before the early return, so a caller also learns the kind when the text stays as it
  // was.
  if (out)
    *out = e;
  // None and Unknown both leave the text alone; the caller tells them apart by the kind.
  if (e.kind != TExpansionKind::Expanded)
    return text;
  // start is the opening delimiter and end lies just past the closing one, so both delimiters go.
  // In "Goal by \23\" they are 8 and 12: the first 8 bytes stay, the replacement follows, and
  // nothing is left after it.
  return text.substr(0, e.start) + e.replacement + text.substr(e.end);
}

// What the cases compare of a problem: its kind and place. The code and the wording are left out
// and have tests of their own.
struct TProblemAt {
  K kind;
  std::string file;
  int line;
  // Needed to compare whole vectors of problems in one expectation.
  bool operator==(const TProblemAt&) const = default;
};
void PrintTo(const TProblemAt& p, std::ostream* os) {
  *os << static_cast<int>(p.kind) << "@" << p.file << ":" << p.line;
}

// Keeps the table's own order, so a case also fixes the order in which problems are listed.
std::vector<TProblemAt> ProblemsOf(const TCodeTable& table) {
  std::vector<TProblemAt> found;
  for (const TCodeProblem& p : table.Problems())
    found.push_back({p.kind, p.file, p.line});
  return found;
}

TCodeOptions Insensitive() {
  TCodeOptions options;
  options.case_sensitive = false;
  return options;
}
TCodeOptions Delimited(const char* delimiter) {
  TCodeOptions options;
  options.delimiter = delimiter;
  return options;
}

// The texts hold blanks, a comma and brackets to show that only a tab ends a text. The header says
// which column belongs to which language.
const std::string kBilingual =
    "#code\ten\tru\n"
    "23\tIvan Petrov (23), Spartak\tИван Петров (23), Спартак\n";

// Each row builds its own table, types one code and states the outcome and the problems. Some rows
// go in pairs that differ in one thing, such as the field's language or case sensitivity, so a
// change of a rule should be checked against both.
TEST(CodeFiles, TableOfCases) {
  const struct {
    const char* name;
    std::vector<TFileText> files;
    // Empty braces mean the defaults, which these rows take to be the backslash and case-sensitive
    // codes.
    TCodeOptions options;
    std::string typed;  // the field's text, the closing delimiter typed last
    // Picks the column when the file has a header. Without one, the first text serves both
    // languages and the second needs a pick such as #2.
    TTextLanguage language;
    TExpansionKind kind;
    // Equal to the typed text unless the code was expanded. An English field drops what is not
    // ASCII from the replacement, so "Moscow – capital" loses its dash and keeps the blanks on
    // both sides of it.
    std::string shown;  // the field's text afterwards
    // These belong to the files and not to what was typed, so a row can expand and still list
    // some. A duplicate, for instance, gives the first text and names the second line.
    std::vector<TProblemAt> problems;
  } cases[] = {
      {"header, English field takes the English column",
       {{"a", kBilingual}},
       {},
       "Goal by \\23\\",
       En,
       TExpansionKind::Expanded,
       "Goal by Ivan Petrov (23), Spartak",
       {}},
      {"header, national field takes the national column",
       {{"a", kBilingual}},
       {},
       "Гол: \\23\\",
       Nat,
       TExpansionKind::Expanded,
       "Гол: Иван Петров (23), Спартак",
       {}},
      {"header columns in another order",
       {{"a", "#CODE\tRU\tEN\n23\tИван\tIvan\n"}},
       {},
       "\\23\\",
       En,
       TExpansionKind::Expanded,
       "Ivan",
       {}},
      {"no header: one text for both languages",
       {{"a", "23\tIvan Petrov (23)\n"}},
       {},
       "\\23\\",
       Nat,
       TExpansionKind::Expanded,
       "Ivan Petrov (23)",
       {}},
      {"no header: #2 picks the second text",
       {{"a", "23\tIvan Petrov (23), Spartak\tPetrov\n"}},
       {},
       "\\23#2\\",
       En,
       TExpansionKind::Expanded,
       "Petrov",
       {}},
      {"№2 picks it as well",
       {{"a", "23\tIvan Petrov (23), Spartak\tPetrov\n"}},
       {},
       "\\23№2\\",
       Nat,
       TExpansionKind::Expanded,
       "Petrov",
       {}},
      {"header with two texts per language: #2 is the language's second",
       {{"a", "#code\ten\tru\ten\tru\n23\tIvan Petrov\tИван Петров\tPetrov\tПетров\n"}},
       {},
       "\\23#2\\",
       Nat,
       TExpansionKind::Expanded,
       "Петров",
       {}},
      {"a pick past the texts is unknown",
       {{"a", kBilingual}},
       {},
       "\\23#2\\",
       En,
       TExpansionKind::Unknown,
       "\\23#2\\",
       {}},
      {"a pick that is no number is unknown",
       {{"a", kBilingual}},
       {},
       "\\23#x\\",
       En,
       TExpansionKind::Unknown,
       "\\23#x\\",
       {}},
      {"comments are no codes",
       {{"a", "// 23\tnot a code\n  // 24\tnor this\n25\tused\n"}},
       {},
       "\\23\\",
       En,
       TExpansionKind::Unknown,
       "\\23\\",
       {}},
      {"a code after comments is used",
       {{"a", "// players\n25\tused\n"}},
       {},
       "\\25\\",
       En,
       TExpansionKind::Expanded,
       "used",
       {}},
      {"a tab inside a text leaves the line out instead of shifting the Russian text",
       {{"a", "#code\ten\tru\n23\tIvan\tPetrov\tИван Петров\n"}},
       {},
       "\\23\\",
       Nat,
       TExpansionKind::Unknown,
       "\\23\\",
       {{K::TooManyTexts, "a", 2}}},
      {"empty cells a spreadsheet saves at the end are no texts",
       {{"a", "#code\ten\tru\n23\tIvan\tИван\t\t\n"}},
       {},
       "\\23\\",
       Nat,
       TExpansionKind::Expanded,
       "Иван",
       {}},
      {"a line with the English text only: unknown in a national field",
       {{"a", "#code\ten\tru\n23\tIvan\n"}},
       {},
       "\\23\\",
       Nat,
       TExpansionKind::Unknown,
       "\\23\\",
       {{K::TooFewTexts, "a", 2}}},
      {"the same line in an English field",
       {{"a", "#code\ten\tru\n23\tIvan\n"}},
       {},
       "\\23\\",
       En,
       TExpansionKind::Expanded,
       "Ivan",
       {{K::TooFewTexts, "a", 2}}},
      {"a code in two files: the first file wins, the second is listed",
       {{"event", "23\tfrom the event\n"}, {"team", "// team\n23\tfrom the team\n"}},
       {},
       "\\23\\",
       En,
       TExpansionKind::Expanded,
       "from the event",
       {{K::Duplicate, "team", 2}}},
      {"a code twice in one file: the first line wins",
       {{"a", "23\tfirst\n23\tsecond\n"}},
       {},
       "\\23\\",
       En,
       TExpansionKind::Expanded,
       "first",
       {{K::Duplicate, "a", 2}}},
      {"an unknown code stays as typed",
       {{"a", kBilingual}},
       {},
       "Goal by \\99\\",
       En,
       TExpansionKind::Unknown,
       "Goal by \\99\\",
       {}},
      {"a delimiter inside a replacement goes in as written, and is listed",
       {{"a", "acdc\tAC\\DC\n"}},
       {},
       "\\acdc\\",
       En,
       TExpansionKind::Expanded,
       "AC\\DC",
       {{K::DelimiterInText, "a", 1}}},
      {"a code typed after such a text still finds its own opening delimiter",
       {{"a", "acdc\tAC\\DC\n23\tIvan\n"}},
       {},
       "AC\\DC and \\23\\",
       En,
       TExpansionKind::Expanded,
       "AC\\DC and Ivan",
       {{K::DelimiterInText, "a", 1}}},
      {"Cyrillic codes",
       {{"a", "#code\ten\tru\nсп\tSpartak\tСпартак\n"}},
       {},
       "\\сп\\",
       Nat,
       TExpansionKind::Expanded,
       "Спартак",
       {}},
      {"codes are case-sensitive by default, Cyrillic too",
       {{"a", "сп\tСпартак\n"}},
       {},
       "\\СП\\",
       Nat,
       TExpansionKind::Unknown,
       "\\СП\\",
       {}},
      {"without case sensitivity a Cyrillic code matches in any case",
       {{"a", "сп\tСпартак\n"}},
       Insensitive(),
       "\\СП\\",
       Nat,
       TExpansionKind::Expanded,
       "Спартак",
       {}},
      {"without case sensitivity Sp and SP are one code",
       {{"a", "Sp\tSpartak\nSP\tSpartak Moscow\n"}},
       Insensitive(),
       "\\sp\\",
       En,
       TExpansionKind::Expanded,
       "Spartak",
       {{K::Duplicate, "a", 2}}},
      {"an English field keeps the ASCII of a text only",
       {{"a", "msk\tMoscow – capital\n"}},
       {},
       "\\msk\\",
       En,
       TExpansionKind::Expanded,
       "Moscow  capital",
       {}},
      {"another delimiter",
       {{"a", "23\tIvan\n"}},
       Delimited("="),
       "\\23\\ and =23=",
       En,
       TExpansionKind::Expanded,
       "\\23\\ and Ivan",
       {}},
      {"a code holding the delimiter cannot be typed",
       {{"a", "a=b\tX\n"}},
       Delimited("="),
       "=b=",
       En,
       TExpansionKind::Unknown,
       "=b=",
       {{K::BadCodeCharacter, "a", 1}}},
      {"blanks between the delimiters: no code, nothing reported",
       {{"a", kBilingual}},
       {},
       "a \\ b \\",
       En,
       TExpansionKind::None,
       "a \\ b \\",
       {}},
      {"two delimiters in a row: no code",
       {{"a", kBilingual}},
       {},
       "path \\\\",
       En,
       TExpansionKind::None,
       "path \\\\",
       {}},
      {"byte-order mark and CR LF line ends",
       {{"a", "\xEF\xBB\xBF#code\ten\tru\r\n23\tIvan\tИван\r\n"}},
       {},
       "\\23\\",
       Nat,
       TExpansionKind::Expanded,
       "Иван",
       {}},
      {"lines that are not UTF-8, codes with blanks or marks, empty codes and codes without text",
       {{"a", "23\tIvan\n\xC8\xE2\xE0\xED\tx\nfull name\tx\nno#\tx\nno№\tx\n\tx\nlonely\n"}},
       {},
       "\\23\\",
       En,
       TExpansionKind::Expanded,
       "Ivan",
       {{K::NotUTF8, "a", 2},
        {K::BadCodeCharacter, "a", 3},
        {K::BadCodeCharacter, "a", 4},
        {K::BadCodeCharacter, "a", 5},
        {K::EmptyCode, "a", 6},
        {K::NoText, "a", 7}}},
      {"a header without languages reads as no header",
       {{"a", "#code\n23\tIvan\n"}},
       {},
       "\\23\\",
       Nat,
       TExpansionKind::Expanded,
       "Ivan",
       {{K::HeaderNoLanguage, "a", 1}}},
      {"a code longer than a code can be",
       {{"a", std::string(kMaxCodeBytes + 1, 'x') + "\tX\n"}},
       {},
       "\\" + std::string(kMaxCodeBytes + 1, 'x') + "\\",
       En,
       TExpansionKind::None,
       "\\" + std::string(kMaxCodeBytes + 1, 'x') + "\\",
       {{K::CodeTooLong, "a", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TCodeTable table = TableOf(c.files, c.options);
    TCodeExpansion e;
    // Has to run before the check of the kind, because this call fills e.
    EXPECT_EQ(TypeAtEnd(table, c.typed, c.language, &e), c.shown);
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(ProblemsOf(table), c.problems);
  }
}

TEST(CodeFiles, AnUnknownCodeIsReportedWhereItStands) {
  const TCodeTable table = TableOf({{"a", kBilingual}});
  // The code stands in the middle of the text, which TypeAtEnd cannot try.
  const std::string text = "Goal \\99#2\\ today";
  // The blank after the closing delimiter is at 11, so the cursor stands just past that delimiter,
  // as it does right after typing.
  const std::size_t cursor = text.find(" today");
  const TCodeExpansion e = ExpandCodeAt(table, text, cursor, En);
  EXPECT_EQ(e.kind, TExpansionKind::Unknown);
  // The code comes without its pick, while the range checked next covers the pick and both
  // delimiters.
  EXPECT_EQ(e.code, "99");
  EXPECT_EQ(text.substr(e.start, e.end - e.start), "\\99#2\\");
  // A cursor that is not just past a delimiter, or past the text, does nothing.
  for (std::size_t at : {std::size_t{0}, std::size_t{4}, cursor - 1, text.size() + 1})
    EXPECT_EQ(ExpandCodeAt(table, text, at, En).kind, TExpansionKind::None) << at;
}

TEST(CodeFiles, OnlyAsFarBackAsACodeReaches) {
  const TCodeTable table = TableOf({{"a", "23\tIvan\n"}});
  // An opening delimiter far before the one typed cannot open a code.
  const std::string text = "\\" + std::string(200, 'x') + "\\";
  // With 200 letters in between, the opening delimiter is out of reach, so the result is None and
  // not Unknown: a stray delimiter far back does not raise a report.
  EXPECT_EQ(ExpandCodeAt(table, text, text.size(), En).kind, TExpansionKind::None);
}

TEST(CodeFiles, WholeTextsExpandLeftToRightAndListTheUnknown) {
  const TCodeTable table = TableOf({{"a", kBilingual + "acdc\tAC\\23\\DC\n"}});
  const TExpandedText en = ExpandCodes(table, "\\23\\ and \\xx\\, \\23#9\\; \\acdc\\.", En);
  // The text of acdc holds \23\ but is not expanded again.
  EXPECT_EQ(en.text, "Ivan Petrov (23), Spartak and \\xx\\, \\23#9\\; AC\\23\\DC.");
  ASSERT_EQ(en.unknown.size(), 2u);
  EXPECT_EQ(en.unknown[0].code, "xx");
  // A known code with a pick that leads nowhere counts as unknown, so the pick is reported in
  // column to tell the two apart.
  EXPECT_EQ(en.unknown[1].code, "23");
  EXPECT_EQ(en.unknown[1].column, 9);
  EXPECT_EQ(ExpandCodes(table, "\\23\\", Nat).text, "Иван Петров (23), Спартак");
  // A delimiter without a partner is ordinary text and stays.
  EXPECT_EQ(ExpandCodes(table, "no codes \\ here", Nat).text, "no codes \\ here");
}

TEST(CodeFiles, FindCodesSkipsWhatCannotBeACode) {
  // The first delimiter is followed by a blank and opens nothing, so the next one is free to open
  // "c". Of the two in a row, the first is passed over and the second opens "d". Both # and №
  // introduce a pick.
  const std::vector<TCodeAt> found = FindCodes("a \\ b \\c\\ \\\\d№3\\ \\e#\\", "\\");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].code, "c");
  EXPECT_EQ(found[1].code, "d");
  EXPECT_EQ(found[1].column, 3);
  EXPECT_EQ(found[2].code, "e");
  EXPECT_EQ(found[2].column, 0) << "a pick without a number";
}

TEST(CodeFiles, DelimiterOption) {
  // Single ASCII signs that are neither letters, digits nor blanks.
  for (const char* good : {"\\", "=", "~", "@", "|", "/"})
    EXPECT_NO_THROW(CheckCodeDelimiter(good)) << good;
  // "#" is turned down although it is such a sign, because it introduces the pick in \23#2\. The
  // others are empty, a letter or digit, a blank or tab, two signs, or not ASCII.
  for (const char* bad : {"", "#", "a", "7", " ", "\t", "\\\\", "№", "ж"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(CheckCodeDelimiter(bad), ECodeDelimiterNotValid);
    TCodeOptions options;
    options.delimiter = bad;
    // The table checks the delimiter itself, so options that were never passed to
    // CheckCodeDelimiter cannot bring in a bad one.
    EXPECT_THROW(TCodeTable({}, options), ECodeDelimiterNotValid);
  }
}

TEST(CodeFiles, FilesLoadInOrderAndAnUnreadableOneIsListed) {
  test::TTempDir dir;
  test::WriteText(dir / "event.txt", "23\tfrom the event\n");
  test::WriteText(dir / "team.txt", "#code\ten\tru\n23\tteam\tкоманда\n24\tIvan\tИван\n");
  TCodeOptions options;
  // The missing file stands between the two good ones, so loading has to go on after it and its
  // problem has to be listed in its place.
  options.files = {dir / "event.txt", dir / "missing.txt", dir / "team.txt"};
  const TCodeTable table = TCodeTable::Load(options);
  // Codes 23 and 24. The second definition of 23 is a problem and not an entry.
  EXPECT_EQ(table.Size(), 2u);
  // The event file has no header, so its one text also serves the national field. The Russian text
  // of the later file does not replace it: the whole line of the first file wins, not the better
  // match for the language.
  EXPECT_EQ(ExpandCodes(table, "\\23\\ \\24\\", Nat).text, "from the event Иван");
  ASSERT_EQ(table.Problems().size(), 2u);
  EXPECT_EQ(table.Problems()[0].kind, K::FileUnreadable);
  EXPECT_EQ(table.Problems()[0].file, (dir / "missing.txt").string());
  EXPECT_EQ(table.Problems()[1].kind, K::Duplicate);
  EXPECT_EQ(CodeProblemText(table.Problems()[1]),
            (dir / "team.txt").string() + ", line 2: the code \"23\" is defined before, in " +
                (dir / "event.txt").string() + ", line 1, which is used");
}

TEST(CodeFiles, ProblemTexts) {
  // The tab between "Ivan" and "Petrov" makes three texts for two languages. Taken by position, a
  // Russian field would get "Petrov", so the line is dropped.
  const TCodeTable table = TableOf({{"codes.txt", "#code\ten\tru\n23\tIvan\tPetrov\tИван\n"}});
  ASSERT_EQ(table.Problems().size(), 1u);
  EXPECT_EQ(CodeProblemText(table.Problems()[0]),
            "codes.txt, line 2: the code \"23\" has 3 texts, but the header names 2 languages "
            "(is there a tab inside a text?); the line is not used");
}

TEST(CodeSearch, CodesThatBeginWithTheLettersComeFirst) {
  // "xsp" stands first in the file although it should come last for "sp", so file order alone
  // cannot pass for the ranking.
  const TCodeTable table = TableOf({{"a",
                                     "#code\ten\tru\n"
                                     "xsp\tFC Spartak fan\tболельщик Спартака\n"
                                     "spb\tSaint Petersburg\tСанкт-Петербург\n"
                                     "sp\tSpartak\tСпартак\n"
                                     "cska\tCSKA\tЦСКА\n"
                                     "Sparta\tSparta Prague\tСпарта Прага\n"}});
  // Keeps the order of the matches, which is what these checks are about.
  const auto codes = [](const std::vector<TCodeMatch>& matches) {
    std::vector<std::string> list;
    for (const TCodeMatch& m : matches)
      list.push_back(m.entry->code);
    return list;
  };
  // spb, sp and Sparta begin with the letters, whatever their case, and stay in file order among
  // themselves; xsp only holds them further in. cska has them in neither its code nor its English
  // text.
  EXPECT_EQ(codes(SearchCodes(table, "sp", En, 10)),
            (std::vector<std::string>{"spb", "sp", "Sparta", "xsp"}));
  // The limit is applied after the ranking. Cut off earlier, the list would hold xsp, the first
  // match in the file.
  EXPECT_EQ(codes(SearchCodes(table, "sp", En, 2)), (std::vector<std::string>{"spb", "sp"}));
  // The texts of the field's language are searched too, letter case ignored.
  EXPECT_EQ(codes(SearchCodes(table, "СПАРТ", Nat, 10)),
            (std::vector<std::string>{"xsp", "sp", "Sparta"}));
  // The word is in the English text only, so the same search from a national field, checked next,
  // finds nothing.
  EXPECT_EQ(codes(SearchCodes(table, "petersburg", En, 10)), (std::vector<std::string>{"spb"}));
  EXPECT_TRUE(SearchCodes(table, "petersburg", Nat, 10).empty());
  // An empty search gives no matches, not the whole table.
  EXPECT_TRUE(SearchCodes(table, "", En, 10).empty());
  // The code is matched in Latin letters even from a national field, and the text that comes with
  // it is the one for that field.
  const auto matches = SearchCodes(table, "cs", Nat, 10);
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].text, "ЦСКА");
}

TEST(CodeSearch, TheCodeBeingTyped) {
  const struct {
    std::string text;
    // Counted in bytes: "\сп" is one byte for the delimiter and two for each Cyrillic letter, so
    // its end is 5.
    std::size_t cursor;
    bool open;
    // Only what stands between the delimiter and the cursor. For "Goal by \sp" that is "sp" at 11
    // and "s" at 10; a blank after the code, as in "\sp art", means that no code is being typed.
    std::string typed;
  } cases[] = {
      {"Goal by \\sp", 11, true, "sp"}, {"Goal by \\", 9, true, ""},
      {"Goal by \\sp", 10, true, "s"},  {"Goal by \\sp art", 15, false, ""},
      {"Goal by sp", 10, false, ""},    {"\\сп", 5, true, "сп"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto open = OpenCodeBefore(c.text, c.cursor, "\\");
    // Stops the test on a mismatch before the result is used below.
    ASSERT_EQ(open.has_value(), c.open);
    if (open) {
      EXPECT_EQ(open->typed, c.typed);
      // start is the place of the delimiter itself, not of the first letter after it.
      EXPECT_EQ(c.text[open->start], '\\');
    }
  }
}

TEST(CodesLeft, PhotosAndFieldsThatStillHoldACode) {
  auto settings = test::DefaultSettings();
  test::TTempDir dir;
  test::WriteFile(dir / "clean.jpg", test::MakeTestJpeg(8, 8));
  test::WriteFile(dir / "marked.jpg", test::MakeTestJpeg(8, 8));
  TPhoto clean((dir / "clean.jpg").string(), *settings);
  TPhoto marked((dir / "marked.jpg").string(), *settings);
  clean.SetCaptionEng("Ivan Petrov scores");
  // The caption is set before the headline, but the headline is expected first below, so the
  // findings follow the order of the fields and not of the edits.
  marked.SetCaptionEng("Goal by \\99\\");
  marked.SetHeadlineNat("\\23\\ забивает");
  marked.SetKeywordsEng("football, \\xx\\");
  const TCodeTable table = TableOf({{"a", kBilingual}});
  // Holds pointers to the photos themselves, edited in memory and not saved, so the search has to
  // look at the current values and not at the files.
  const std::vector<const TPhoto*> photos{&clean, &marked};
  const std::vector<TCodeLeft> left = FindCodesLeft(photos, table);
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[0].field->Name, "HeadlineNat");
  EXPECT_TRUE(left[0].known) << "known, but never replaced";
  EXPECT_EQ(left[1].field->Name, "CaptionEng");
  EXPECT_EQ(left[1].written, "\\99\\");
  EXPECT_FALSE(left[1].known);
  EXPECT_EQ(left[2].field->Name, "KeywordsEng");
  // The finding points to the caller's own photo, which therefore has to live as long as the list
  // is used.
  EXPECT_EQ(left[2].photo, &marked);
  // One line for each finding, with the file name without its folder and no line break at the end.
  // A known code and an unknown one are worded differently.
  EXPECT_EQ(CodesLeftMessage(left),
            "marked.jpg, Headline in the national language: the code \"\\23\\\" was not "
            "replaced\n"
            "marked.jpg, Caption in English: \"\\99\\\" is not a known code\n"
            "marked.jpg, Keywords in English: \"\\xx\\\" is not a known code");
}

}  // namespace
}  // namespace kovra
