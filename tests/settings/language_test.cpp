/*
 * Checks how the interface language is chosen, how its catalogue is found and applied, and that
 * the choice lasts in the settings file. LanguageTest gives each test folders of its own below
 * root_, and Start plays one program run on them: it pins the arguments, lets
 * InitInterfaceLanguage load the settings through a callback, then saves them, so a second Start
 * in the same test meets what the first one stored. Arguments, environment overrides and the
 * translator live outside the fixture, so SetUp pins them and TearDown resets them. The last test
 * works without the fixture and compares the texts marked in the source tree with the shipped
 * Russian catalogue.
 */
#include "settings/kovra_language.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <set>

#include "base/kovra_file.h"
#include "base/kovra_process.h"
#include "settings/kovra_catalogue.h"
#include "settings/kovra_lists.h"
#include "settings/kovra_settings.h"
#include "settings/kovra_strings.h"
#include "tests/support/kovra_test_files.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;

// Points into the source tree, so the tests that use it need that tree in place when they run, not
// only when they are built.
const fs::path kShippedRussian = fs::path(KOVRA_SOURCE_DIR) / "locale/ru/LC_MESSAGES/kovra.po";

// The parent folders come first because std::ofstream creates a file but no folders.
void WriteText(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// One catalogue entry. Both texts go between the quotes as they are, without escaping, so callers
// must pass text free of quotes, backslashes and line breaks.
std::string Po(std::string_view english, std::string_view translated) {
  return "msgid \"" + std::string(english) + "\"\nmsgstr \"" + std::string(translated) + "\"\n";
}

// Each test gets its own program folder, system folder and configuration
// folder; arguments and the locale variables are pinned.
class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only names the folders. They come into being when a test writes a file there, so a fresh
    // test starts with no catalogue to find.
    search_ = TCatalogueSearch{root_ / "bin", "kovra", root_ / "system", root_ / "installed"};
    // With nullopt the variable counts as unset, so the locale of the machine that runs the tests
    // cannot choose a language.
    for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"})
      process::OverrideEnv(name, std::nullopt);
    // Leads to the same folder that ConfigPath names, so the user's own configuration stays out of
    // the tests.
    process::OverrideEnv("XDG_CONFIG_HOME", (root_ / "config").string());
    process::OverrideEnv("HOME", (root_ / "home").string());
    process::SetArguments({});
  }
  // A test that applied Russian leaves its translator behind; without the reset, later tests in
  // the same process that expect English texts would get Russian ones.
  void TearDown() override {
    process::ClearEnvOverrides();
    process::SetArguments({});
    SetTranslator(nullptr);
    SetStartupLanguage("");
  }
  // Deploys the shipped Russian catalogue where a release puts it.
  void DeployRussian() {
    // fs::copy_file neither creates folders nor replaces an existing file, so the folder is made
    // first and a test can call this only once.
    fs::create_directories(search_.base_dir / "locale/ru/LC_MESSAGES");
    fs::copy_file(kShippedRussian, search_.base_dir / "locale/ru/LC_MESSAGES/kovra.po");
  }
  // One start of the program: the language sequence around creating and
  // loading the settings; the settings are saved as at the end of a run.
  std::unique_ptr<TKovraSettings> Start(std::vector<std::string> args) {
    // Must come before InitInterfaceLanguage, which takes the language option from these
    // arguments.
    process::SetArguments(std::move(args));
    std::unique_ptr<TKovraSettings> settings;
    // The settings are created inside the sequence, not before it, since their defaults depend on
    // the language: on a first start with --lang=ru they already hold "ru" and the Russian
    // instructions, though no file exists yet. The callback returns the stored language, which
    // outranks the arguments and the environment.
    last_ = InitInterfaceLanguage(
        [&] {
          settings = std::make_unique<TKovraSettings>();
          LoadSettings(*settings, ConfigPath(), root_ / "home/Kovra.conf");
          return settings->Language();
        },
        search_);
    // Carries the language over to the next Start. The callback must have run by now, because
    // settings is null until then.
    SaveSettings(*settings, ConfigPath());
    return settings;
  }
  fs::path ConfigPath() const { return root_ / "config/kovra/kovra.cfg"; }
  // A file of a search-order row: "/sys/..." in the system folder, "/inst/..."
  // in the installation's locale folder, anything else in the program folder.
  fs::path Deployed(const std::string& file) const {
    // The prefix goes with its leading slash: "/sys/ru/kovra.po" becomes "ru/kovra.po" after 5
    // characters. Were the slash kept, fs::path's operator/ would take the right side as absolute
    // and drop the folder on the left.
    if (file.starts_with("/sys/"))
      return search_.system_dir / file.substr(5);
    if (file.starts_with("/inst/"))
      return search_.installed_dir / file.substr(6);
    return search_.base_dir / file;
  }

  // Declared before root_, which is initialised from it, and so also destroyed after it.
  test::TTempDir temp_;
  const fs::path root_ = temp_.Path();
  TCatalogueSearch search_;
  // The outcome of the latest Start only; tests that call ApplyInterfaceLanguage themselves use
  // its return value.
  TLanguageOutcome last_;
};

// Tells a missing option from an empty one: "--lang=" gives an empty code, while "-l" with nothing
// after it gives nullopt, as if no language had been asked for.
TEST_F(LanguageTest, CommandLineChoice) {
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> code;
  } cases[] = {
      {{}, std::nullopt},
      {{"photo.jpg"}, std::nullopt},
      {{"-l", "ru"}, "ru"},
      {{"--lang", "ru"}, "ru"},
      {{"--LANG", "ru"}, "ru"},
      {{"--Lang=ru_RU"}, "ru_RU"},
      {{"--lang="}, ""},
      {{"-l", "ru", "--lang=en"}, "en"},  // the last one counts
      {{"--lang=en", "-l", "ru"}, "ru"},
      {{"-L", "ru"}, std::nullopt},  // only "--lang" ignores letter case
      {{"-l"}, std::nullopt},        // nothing follows
      {{"--language=ru"}, std::nullopt},
      {{"-lang=ru"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    process::SetArguments(c.args);
    EXPECT_EQ(CommandLineLanguage(), c.code);
  }
}

// The order is the command line, LANG, LC_ALL, LC_MESSAGES, LANGUAGE. LANG comes before LC_ALL
// here, unlike the usual POSIX order. A variable that is set but empty is passed over like an
// unset one, and of the list "uk:en" in LANGUAGE only the first entry is used.
TEST_F(LanguageTest, AutomaticChoiceOrder) {
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> lang, lc_all, lc_messages, language;
    std::string code;
  } cases[] = {
      {{"-l", "de"}, "ru_RU.UTF-8", {}, {}, {}, "de"},
      {{}, "ru_RU.UTF-8", "fr_FR", {}, {}, "ru_RU.UTF-8"},  // used as a whole
      {{}, "", "fr_FR.UTF-8", "de_DE", {}, "fr_FR.UTF-8"},
      {{}, {}, {}, "de_DE", "uk:en", "de_DE"},
      {{}, {}, "", "", "uk:en", "uk"},
      {{}, {}, {}, {}, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    process::SetArguments(c.args);
    // All four variables are set on each pass, to nullopt where a row leaves them out, so no value
    // stays behind from the row before.
    process::OverrideEnv("LANG", c.lang);
    process::OverrideEnv("LC_ALL", c.lc_all);
    process::OverrideEnv("LC_MESSAGES", c.lc_messages);
    process::OverrideEnv("LANGUAGE", c.language);
    EXPECT_EQ(AutomaticLanguageCode(), c.code);
  }
}

// A full code counts for more than the folder: asked for ru_RU, the system's ru_RU catalogue wins
// over the installation's ru one, although the installation comes first when both are ru.
TEST_F(LanguageTest, CatalogueSearchOrder) {
  // Each row: the files deployed (relative to the program folder, "/sys/" for
  // the system folder, "/inst/" for the installation's locale folder), the
  // code asked for, the file used and its code.
  const struct {
    std::vector<std::string> files;
    std::string code;
    std::string found;  // empty: none
    // The code the file was matched by, which can be shorter than the one asked for: "ru_RU.UTF-8"
    // served by ru/kovra.po gives "ru". For a file without a code in its path, such as
    // locale/kovra.po, it is the code asked for.
    std::string found_code;
  } cases[] = {
      {{"ru_RU/kovra.po", "ru/kovra.po"}, "ru_RU", "ru_RU/kovra.po", "ru_RU"},
      {{"languages/ru/kovra.po", "ru/kovra.po"}, "ru_RU.UTF-8", "ru/kovra.po", "ru"},
      {{"locale/ru/LC_MESSAGES/kovra.po", "locale/ru/kovra.po"}, "ru", "locale/ru/kovra.po", "ru"},
      {{"/sys/ru/LC_MESSAGES/kovra.po", "kovra.ru.po"}, "ru", "/sys/ru/LC_MESSAGES/kovra.po", "ru"},
      // The installation's own compiled catalogue: after the program's
      // folders, before an older one of the system's.
      {{"/inst/ru/LC_MESSAGES/kovra.mo", "/sys/ru/LC_MESSAGES/kovra.mo"},
       "ru_RU.UTF-8",
       "/inst/ru/LC_MESSAGES/kovra.mo",
       "ru"},
      {{"/inst/ru/LC_MESSAGES/kovra.mo", "locale/ru/LC_MESSAGES/kovra.mo"},
       "ru",
       "locale/ru/LC_MESSAGES/kovra.mo",
       "ru"},
      {{"/inst/ru/LC_MESSAGES/kovra.mo", "/sys/ru_RU/LC_MESSAGES/kovra.mo"},
       "ru_RU",
       "/sys/ru_RU/LC_MESSAGES/kovra.mo",
       "ru_RU"},
      {{"/inst/ru/LC_MESSAGES/other.mo", "/inst/kovra.mo", "/inst/ru/kovra.mo"}, "ru", "", ""},
      {{"languages/kovra.ru.po", "locale/kovra.ru.po"}, "ru_RU", "locale/kovra.ru.po", "ru"},
      {{"languages/kovra.ru_RU.po", "kovra.ru.po"}, "ru_RU", "languages/kovra.ru_RU.po", "ru_RU"},
      {{"locale/kovra.po", "languages/kovra.ru.po"}, "ru", "languages/kovra.ru.po", "ru"},
      {{"languages/kovra.po", "locale/kovra.po"}, "ru", "locale/kovra.po", "ru"},
      // The text form wins over an earlier compiled one.
      {{"ru/kovra.mo", "languages/kovra.po"}, "ru", "languages/kovra.po", "ru"},
      {{"ru/kovra.mo"}, "ru_RU", "ru/kovra.mo", "ru"},
      // Other names and languages are not taken.
      {{"ru/other.po", "de/kovra.po", "kovra.de.po", "ru/kovra.txt"}, "ru", "", ""},
      {{"ru/kovra.po"}, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.found + " for " + c.code);
    // A file left from the row before could win the search. fs::remove_all accepts a folder that
    // does not exist, as on the first pass.
    fs::remove_all(root_ / "bin");
    fs::remove_all(root_ / "system");
    fs::remove_all(root_ / "installed");
    // The .mo files get the same PO text as the others and are still expected to be found, so the
    // search goes by path and not by content.
    for (const auto& file : c.files)
      WriteText(Deployed(file), Po("a", "b"));
    const auto found = FindCatalogue(search_, c.code);
    if (c.found.empty()) {
      EXPECT_FALSE(found.has_value());
      continue;
    }
    // Ends the test on failure, so the empty optional is not read below.
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->path, Deployed(c.found));
    EXPECT_EQ(found->code, c.found_code);
  }
}

TEST_F(LanguageTest, RussianByArgumentOnFirstStart) {
  DeployRussian();
  const auto settings = Start({"--lang=ru"});
  EXPECT_EQ(Tr(rs::HeadlineEmpty), "Заголовок не заполнен.");
  EXPECT_EQ(settings->Language(), "ru");
  // The national default follows the interface language, while the English one stays English under
  // a Russian interface.
  EXPECT_EQ(settings->DefaultInstructionsNat(), "Только для редакционного использования");
  EXPECT_EQ(settings->DefaultInstructionsEng(), "Editorial usage only");

  // Starts with an empty language, so the "ru" expected below can only come from the file that
  // Start saved.
  TKovraSettings stored("");
  LoadSettings(stored, ConfigPath(), root_ / "home/Kovra.conf");
  EXPECT_EQ(stored.Language(), "ru");
}

TEST_F(LanguageTest, RussianByEnvironmentStaysWhateverLangSaysLater) {
  DeployRussian();
  process::OverrideEnv("LANG", "ru_RU.UTF-8");
  EXPECT_EQ(Start({})->Language(), "ru");
  EXPECT_EQ(Tr(rs::LanguageEnglish), "Английский");

  // The first start stored "ru", so the changed LANG has no say in the second.
  process::OverrideEnv("LANG", "en_US.UTF-8");
  EXPECT_EQ(Start({})->Language(), "ru");
  EXPECT_EQ(Tr(rs::LanguageEnglish), "Английский");
}

TEST_F(LanguageTest, StoredLanguageWinsOverTheCommandLine) {
  DeployRussian();
  Start({"-l", "ru"});
  const auto settings = Start({"-l", "en"});
  EXPECT_EQ(settings->Language(), "ru");
  EXPECT_EQ(Tr(rs::SourceOther), "Другой");
}

TEST_F(LanguageTest, StoredEnglishIsNotOverruledByTheEnvironment) {
  DeployRussian();
  process::OverrideEnv("LANG", "ru_RU.UTF-8");
  auto settings = Start({});
  // Start saved the file before this change, so it has to be saved once more for the next start to
  // see "en".
  settings->SetLanguage("en");  // chosen in the settings dialog
  SaveSettings(*settings, ConfigPath());

  settings = Start({});
  EXPECT_EQ(settings->Language(), "en");
  EXPECT_EQ(Tr(rs::HeadlineEmpty), "Headline is empty.");
  // The code in the outcome names the catalogue in use and is empty for the built-in English
  // texts, even though Language() is "en".
  EXPECT_EQ(last_.code, "");
}

TEST_F(LanguageTest, EnglishWithoutCatalogueLeavesLanguageEmpty) {
  DeployRussian();
  process::OverrideEnv("LANG", "en_GB.UTF-8");
  const auto settings = Start({});
  // With no en_GB or en catalogue the language stays empty and does not become "en", which is what
  // an explicit choice stores. The Russian catalogue is there, but it is not taken as a
  // substitute.
  EXPECT_EQ(settings->Language(), "");
  EXPECT_EQ(settings->DefaultInstructionsNat(), "Editorial usage only");
  EXPECT_EQ(Tr(rs::HeadlineEmpty), "Headline is empty.");
}

TEST_F(LanguageTest, TextsMissingFromTheCatalogueStayEnglish) {
  // Covers three cases at once: a text with a translation, one with an empty translation, and, by
  // leaving it out, one without an entry.
  WriteText(search_.base_dir / "languages/kovra.ru.po",
            Po("Headline is empty.", "Заголовок пуст.") + Po("Russian", ""));
  const auto outcome = ApplyInterfaceLanguage("ru", search_);
  EXPECT_EQ(outcome.code, "ru");
  EXPECT_EQ(Tr(rs::HeadlineEmpty), "Заголовок пуст.");
  EXPECT_EQ(Tr(rs::KeywordsEmpty), "Keywords is empty.");
  EXPECT_EQ(Tr(rs::LanguageRussian), "Russian");  // an empty translation counts as missing
}

TEST_F(LanguageTest, BrokenCatalogueKeepsEnglishAndSaysWhy) {
  WriteText(search_.base_dir / "ru/kovra.po", "msgid \"Headline is empty.\"\nmsgstr \"broken");
  ApplyInterfaceLanguage("ru", {search_.base_dir, "kovra", root_ / "none"});
  // The outcome checked is that of a second attempt, so the error has to be reported again after
  // an earlier failure on the same file.
  const auto outcome = ApplyInterfaceLanguage("ru", search_);
  EXPECT_EQ(outcome.code, "");
  // The outcome names the file that could not be read although its code is empty, so a message can
  // say which catalogue is broken.
  EXPECT_EQ(outcome.catalogue, search_.base_dir / "ru/kovra.po");
  EXPECT_NE(outcome.error.find("unterminated string"), std::string::npos) << outcome.error;
  EXPECT_EQ(Tr(rs::HeadlineEmpty), "Headline is empty.");
}

TEST_F(LanguageTest, NationalLanguageIsRussianUnderEveryInterface) {
  DeployRussian();
  for (const char* lang : {"en", "ru", "de"}) {
    SCOPED_TRACE(lang);
    // Makes each pass a first start. Otherwise the "ru" stored by the second pass would outrank
    // "--lang de" in the third.
    fs::remove_all(root_ / "config");
    const auto settings = Start({"--lang", lang});
    EXPECT_EQ(settings->NationalLanguage(), "ru");
  }
}

TEST_F(LanguageTest, TranslatableListNamesFollowTheInterface) {
  DeployRussian();
  ApplyInterfaceLanguage("ru", search_);
  // Name() is a call that translates when asked, so it follows the catalogue applied just above. A
  // category's Name is a plain field and stays English; only its Description goes through Tr.
  EXPECT_EQ(LanguagesArray[0].Name(), "Английский");
  EXPECT_EQ(SourcesArray[3].Name(), "Другой");
  EXPECT_EQ(SourcesArray[1].Name(), "Shutterstock");  // source names stay English
  EXPECT_EQ(CategoriesArray[14].Name, "News");
  EXPECT_EQ(Tr(CategoriesArray[14].Description), "Новости");
  EXPECT_EQ(FindByName("Другой", SourcesArray), 3);
}

// The text of one or more adjacent string literals starting at pos (blanks
// before and between them skipped); nullopt when no literal starts there.
std::optional<std::string> ReadLiterals(std::string_view source, std::size_t pos) {
  // Stays nullopt until a whole literal has been read, so the empty literal "" gives an empty
  // string and not nullopt.
  std::optional<std::string> text;
  // Each round reads one literal and appends it, as the compiler joins neighbours: "ab" "cd" gives
  // abcd. The first thing that is not a quote ends the loop.
  for (;;) {
    // The cast is needed because std::isspace is undefined for negative values, which UTF-8 bytes
    // can be where char is signed.
    while (pos < source.size() && std::isspace(static_cast<unsigned char>(source[pos])))
      ++pos;
    if (pos >= source.size() || source[pos] != '"')
      return text;
    std::string part;
    for (++pos; pos < source.size() && source[pos] != '"'; ++pos) {
      if (source[pos] == '\\' && pos + 1 < source.size()) {
        // The catalogue holds the text the escape stands for.
        ++pos;
        // Only \n and \t are converted; another escape gives the character after the backslash,
        // which is right for \" and \\.
        part += source[pos] == 'n' ? '\n' : source[pos] == 't' ? '\t' : source[pos];
        continue;
      }
      part += source[pos];
    }
    // Steps over the closing quote, so the next round can look for an adjacent literal.
    ++pos;
    text = text.value_or("") + part;
  }
}

// Every text the code marks as translatable has a Russian translation: the
// named texts of the core and the texts the windows and the program's entry
// point pass through TrQ.
TEST(ShippedCatalogueTest, RussianCoversEveryTranslatableText) {
  const TCatalogue russian = LoadCatalogueFile(kShippedRussian);

  // A set, so a text used in several places is looked up and reported once.
  std::set<std::string> texts;
  std::vector<fs::path> files{fs::path(KOVRA_SOURCE_DIR) / "settings/kovra_strings.h"};
  for (const char* folder : {"ui", "app"}) {
    // Not recursive: only files directly in ui and app are read, so texts in a sub-folder would
    // need that folder added to the list.
    for (const auto& entry : fs::directory_iterator(fs::path(KOVRA_SOURCE_DIR) / folder)) {
      const auto ext = entry.path().extension();
      if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp"))
        files.push_back(entry.path());
    }
  }
  for (const auto& file : files) {
    const auto bytes = ReadWholeFile(file);
    const std::string source(bytes.begin(), bytes.end());
    // "TResString Name{", "TrQ(" and "N_(" are followed by the English text.
    for (const std::string_view marker : {"TResString ", "TrQ(", "N_("}) {
      // A plain text search that knows no C++ syntax. A marker with no literal after it, such as
      // TrQ( followed by a variable, adds nothing because ReadLiterals returns nullopt.
      for (std::size_t at = source.find(marker); at != std::string::npos;
           at = source.find(marker, at + 1)) {
        std::size_t pos = at + marker.size();
        // True for "TResString " alone, as "TrQ(" ends in a parenthesis. There a name stands
        // between the marker and the text, so the search moves on to the brace; a semicolon met
        // first means a declaration without a text.
        if (marker.front() == 'T' && marker.back() == ' ') {
          pos = source.find_first_of("{;", pos);
          if (pos == std::string::npos || source[pos] != '{')
            continue;
          ++pos;
        }
        if (auto text = ReadLiterals(source, pos))
          texts.insert(*text);
      }
    }
  }
  // An empty set would pass the check below, so two known texts first prove that the scan found
  // something.
  ASSERT_TRUE(texts.contains("Editorial usage only"));
  ASSERT_TRUE(texts.contains(
      "Music performance only. Musicians who are at premieres are under PREMIERES and awards "
      "shows are at AWARD SHOWS"));

  std::vector<std::string> missing;
  for (const auto& text : texts)
    if (!russian.Find(text))
      missing.push_back(text);
  EXPECT_TRUE(missing.empty()) << "not in " << kShippedRussian << ":\n"
                               << ::testing::PrintToString(missing);
}

}  // namespace
}  // namespace kovra
