/*
 * Checks that a translation catalogue gives the same lookups whether it is read from its text form
 * (PO) or its compiled form (MO), and that malformed input raises an error. One sample text and
 * one table of expected lookups serve both forms: the text goes straight to the parser, while the
 * compiled tests first pass it through msgfmt in a temporary folder. The damage tests then cut or
 * alter the compiled bytes and expect either an exception or unchanged entries.
 */
#include "settings/kovra_catalogue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "base/kovra_file.h"
#include "tests/support/kovra_test_files.h"
#include "tests/support/kovra_test_peers.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;

// The result is a view, not a copy: the text behind it must outlive the parsing. The cast only
// changes how the bytes are seen, since the parsers take unsigned bytes.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The catalogue's entries for the given keys; absent keys map to "<none>".
std::map<std::string, std::string> Lookup(const TCatalogue& catalogue,
                                          const std::vector<std::string>& keys) {
  std::map<std::string, std::string> out;
  for (const auto& key : keys) {
    // Find gives null for an absent key. Mapping that to a visible text keeps it apart from an
    // entry with an empty translation and lets a whole lookup be compared in one step.
    const std::string* t = catalogue.Find(key);
    out[key] = t ? *t : "<none>";
  }
  return out;
}

// Covers what real catalogues hold: header, comments, flags, continuation
// lines, escapes, contexts, plurals, obsolete entries, untranslated entries.
constexpr std::string_view kSample =
    "\xEF\xBB\xBF# translator comment\r\n"
    "msgid \"\"\r\n"
    "msgstr \"\"\r\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\r\n"
    "\r\n"
    "#: ui/settings.cpp:10\n"
    "msgid \"Name:\"\n"
    "msgstr \"Имя:\"\n"
    "\n"
    "msgid \"\"\n"
    "\"Two \"\n"
    "\"lines\\n\"\n"
    "msgstr \"Две \"\n"
    "\"строки\\n\"\n"
    "\n"
    "msgid \"Quote \\\"q\\\" tab\\t back\\\\ octal\\101 hex\\x42\"\n"
    "msgstr \"Кавычки \\\"q\\\" табуляция\\t обратная\\\\ \\101\\x42\"\n"
    "\n"
    "#, fuzzy, c-format\n"
    "msgid \"Fuzzy\"\n"
    "msgstr \"Неточный\"\n"
    "\n"
    "msgctxt \"menu\"\n"
    "msgid \"Open\"\n"
    "msgstr \"Открыть (меню)\"\n"
    "\n"
    "msgid \"Untranslated\"\n"
    "msgstr \"\"\n"
    "\n"
    "msgid \"%d file\"\n"
    "msgid_plural \"%d files\"\n"
    "msgstr[0] \"%d файл\"\n"
    "msgstr[1] \"%d файла\"\n"
    "msgstr[2] \"%d файлов\"\n"
    "\n"
    "#~ msgid \"Obsolete\"\n"
    "#~ msgstr \"Устаревший\"\n"
    "msgid \"Last\"\n"
    "msgstr \"Последний\"";  // no line break at the end

// Keys are written as they stand after unescaping and joining: octal \101 is A and hex \x42 is B,
// and the continuation lines of "Two lines" form one key.
const std::vector<std::string> kSampleKeys = {
    "",         "Name:",    "Two lines\n",  "Quote \"q\" tab\t back\\ octalA hexB",
    "Fuzzy",    "Open",     "Untranslated", "%d file",
    "%d files", "Obsolete", "Last"};

// Absent are the header, the fuzzy entry, the one with a context and the one with an empty
// translation, so that a caller can fall back to its own text. A plural entry is found under its
// singular only and gives msgstr[0].
const std::map<std::string, std::string> kSampleExpected = {
    {"", "<none>"},
    {"Name:", "Имя:"},
    {"Two lines\n", "Две строки\n"},
    {"Quote \"q\" tab\t back\\ octalA hexB", "Кавычки \"q\" табуляция\t обратная\\ AB"},
    {"Fuzzy", "<none>"},
    {"Open", "<none>"},
    {"Untranslated", "<none>"},
    {"%d file", "%d файл"},
    {"%d files", "<none>"},
    {"Obsolete", "<none>"},
    {"Last", "Последний"},
};

TEST(CatalogueTest, TextFormEntries) {
  const TCatalogue catalogue = ParsePoCatalogue(Bytes(kSample));
  EXPECT_EQ(Lookup(catalogue, kSampleKeys), kSampleExpected);
  // Counts the entries that can be found: Name, Two lines, Quote, %d file and Last. Skipped
  // entries must not be stored under some other key, which the lookups alone would not show.
  EXPECT_EQ(catalogue.Size(), 5u);
}

TEST(CatalogueTest, TextFormErrorsNameTheLine) {
  const struct {
    std::string_view text;
    std::string_view message;
  } cases[] = {
      {"msgid \"a\"\nmsgstr \"b", "line 2: unterminated string"},
      {"msgid \"a\\\"", "line 1: unterminated string"},
      {"msgid \"a\"\nmsgstr \"b\" x", "line 2: text after the closing quote"},
      {"\"orphan\"", "line 1: string without a keyword"},
      {"msgid \"a\"\nmsgtxt \"b\"", "line 2: unknown keyword msgtxt"},
      {"msgid\n", "line 1: keyword without a string"},
      {"msgid a", "line 1: keyword without a string"},
      {"msgstr \"b\"", "line 1: msgstr without msgid"},
      {"msgid \"\\q\"", "line 1: unknown escape \\q"},
      {"msgid \"\\x\"", "line 1: \\x without digits"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParsePoCatalogue(Bytes(c.text));
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const ECatalogueError& e) {
      // Searched for as a part, because the full message may carry more than the line and the
      // reason.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(CatalogueTest, OversizedCataloguesAreRefused) {
  // One byte over the limit. Repeating '#' makes the text a single comment line, so its syntax
  // gives no cause for the error.
  const std::string big(kMaxCatalogueSize + 1, '#');
  EXPECT_THROW(ParsePoCatalogue(Bytes(big)), ECatalogueError);
  EXPECT_THROW(ParseMoCatalogue(Bytes(big)), ECatalogueError);
}

class CompiledCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override { KOVRA_NEED_PEER("msgfmt"); }
  // The sample compiled by GNU msgfmt, the reference compiler of the format.
  std::vector<std::uint8_t> Compile(const std::string& options = "") {
    const fs::path po = dir_ / "sample.po";
    const fs::path mo = dir_ / "sample.mo";
    // msgfmt does not take a byte order mark.
    std::ofstream(po, std::ios::binary) << kSample.substr(3);
    const test::TToolResult r =
        test::RunTool("msgfmt " + options + " -o " + test::ShellQuote(mo.string()) + " " +
                      test::ShellQuote(po.string()) + " 2>&1");
    // An ASSERT cannot be used in a function that returns a value. Callers therefore check for an
    // empty result themselves before they go on.
    EXPECT_EQ(r.status, 0) << r.output;
    return ReadWholeFile(mo);
  }
  test::TTempDir dir_;
};

TEST_F(CompiledCatalogueTest, SameEntriesAsTheTextForm) {
  // The same entries must come out of both byte orders, so the reader has to follow the order of
  // the file and not that of the machine.
  for (const std::string options : {"--endianness=little", "--endianness=big"}) {
    SCOPED_TRACE(options);
    const auto mo = Compile(options);
    ASSERT_FALSE(mo.empty());
    EXPECT_EQ(Lookup(ParseMoCatalogue(mo), kSampleKeys), kSampleExpected);
  }
}

TEST_F(CompiledCatalogueTest, TruncatedOrDamagedFilesRaise) {
  const auto mo = Compile();
  ASSERT_FALSE(mo.empty());
  const auto full = Lookup(ParseMoCatalogue(mo), kSampleKeys);
  // Every shorter file either raises or, when only trailing zero bytes were
  // cut, still gives the same entries; it never reads past its buffer.
  for (std::size_t size = 0; size < mo.size(); ++size) {
    SCOPED_TRACE(size);
    const std::span<const std::uint8_t> prefix(mo.data(), size);
    try {
      EXPECT_EQ(Lookup(ParseMoCatalogue(prefix), kSampleKeys), full);
    } catch (const ECatalogueError&) {
    }
  }
  // The header's fifth 32-bit word takes bytes 16 to 19, so 19 bytes end inside it. Here an
  // exception is required, whereas the loop above also accepts equal entries.
  EXPECT_THROW(ParseMoCatalogue(std::span(mo.data(), 19)), ECatalogueError);

  auto wrong_magic = mo;
  // Flipping all bits of one byte leaves a number that is the magic in neither byte order.
  wrong_magic[0] ^= 0xFF;
  EXPECT_THROW(ParseMoCatalogue(wrong_magic), ECatalogueError);
  auto new_revision = mo;
  new_revision[6] = 2;  // major revision 2 in a little-endian file
  EXPECT_THROW(ParseMoCatalogue(new_revision), ECatalogueError);
  auto huge_count = mo;
  // The entry count becomes 0xFFFFFFFF, which reads the same in both byte orders. A table size
  // worked out from it in 32 bits would wrap round, so the count has to be checked against the
  // file's real size.
  huge_count[8] = huge_count[9] = huge_count[10] = huge_count[11] = 0xFF;
  EXPECT_THROW(ParseMoCatalogue(huge_count), ECatalogueError);
}

TEST_F(CompiledCatalogueTest, FileIsReadByItsExtension) {
  const auto mo = Compile();
  ASSERT_FALSE(mo.empty());
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before it is loaded below.
  std::ofstream(dir_ / "a.mo", std::ios::binary)
      .write(reinterpret_cast<const char*>(mo.data()), static_cast<std::streamsize>(mo.size()));
  std::ofstream(dir_ / "a.po", std::ios::binary) << kSample;
  EXPECT_EQ(Lookup(LoadCatalogueFile(dir_ / "a.mo"), kSampleKeys), kSampleExpected);
  EXPECT_EQ(Lookup(LoadCatalogueFile(dir_ / "a.po"), kSampleKeys), kSampleExpected);
  // A file that cannot be read raises the file error, not the catalogue error for bad contents.
  EXPECT_THROW(LoadCatalogueFile(dir_ / "missing.po"), EFileError);
}

}  // namespace
}  // namespace kovra
