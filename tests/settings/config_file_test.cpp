/*
 * Exercises loading and saving of the settings file through real files: where it lives, its XML
 * layout and encrypted section, the older layouts, and what happens to files that are broken,
 * closed, read-only or in an older place. The fixture gives a test a fresh temporary folder and
 * pins environment, clock and date format, so that paths, encryption key and day counters are
 * predictable. A typical test writes a file with the helpers, or saves a settings object, then
 * loads it into a new object and checks values, the load report and what is left on disk. The
 * overrides act on the whole process, so they must be set before paths are worked out and cleared
 * after the test. The helpers that encrypt and decrypt the section work beside the code under
 * test, which lets tests forge sections of older layouts and read written ones in clear.
 */
#include "settings/kovra_settings.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>

#include "base/kovra_errors.h"
#include "base/kovra_file.h"
#include "base/kovra_process.h"
#include "kovra_build_config.h"
#include "settings/kovra_coder.h"
#include "settings/kovra_settings_xml.h"
#include "tests/support/kovra_test_fifo.h"
#include "tests/support/kovra_test_files.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;

using test::ReadText;

// Hides the support function of the same name so that tests can write below folders that do not
// exist yet, such as the configuration folder before the first save.
void WriteText(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  test::WriteText(path, text);
}

// Base64 of the inner document encrypted with a key text.
std::string EncryptedSectionWithKey(std::string_view inner, const std::string& key) {
  const std::vector<std::uint8_t> plain(inner.begin(), inner.end());
  TByteStream cipher;
  cipher.Write(BlowfishEncrypt(key, plain));
  return EncodeStreamBase64(cipher);
}

// Base64 of the inner document encrypted with the key of a layout version.
std::string EncryptedSection(std::string_view inner, int version) {
  return EncryptedSectionWithKey(inner, SettingsKey(version));
}

// Returns the clear inner document of a saved file by going backwards through the writer's steps:
// outer XML, Base64, then decryption with the version 3 key. The file must hold the section, as
// the lookup result is dereferenced unchecked, and USER must still be what it was at saving,
// because the key depends on it.
std::string DecryptedInner(const fs::path& path) {
  const auto doc = ParseXml(ReadWholeFile(path));
  const xmlNode* config = FindChildElement(xmlDocGetRootElement(doc.get()), "Config");
  TByteStream cipher;
  DecodeStreamBase64(*FindParameterText(config, "EncyptedSettings"), cipher);
  TByteStream plain;
  Decrypt(cipher, plain, 3);
  std::string text(plain.Bytes().begin(), plain.Bytes().end());
  // Drops what follows the document after a zero byte. Without a zero byte find gives npos, and
  // substr then returns the whole text.
  return text.substr(0, text.find('\0'));
}

// The keys go in as raw XML, so a caller has to escape them itself. The version is not limited to
// real layouts: tests pass 0 and 4 to get files that must be refused.
std::string ConfigV(int version, std::string_view keys) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Kovra><Config ver=\"" +
         std::to_string(version) + "\">" + std::string(keys) + "</Config></Kovra>\n";
}

// Where a configuration that could not be read is kept.
fs::path Kept(const fs::path& config, const char* suffix = ".unreadable") {
  // The += operator appends to the file name without a separator, so kovra.cfg becomes
  // kovra.cfg.unreadable in the same folder; the / operator would name an entry below it.
  fs::path kept = config;
  kept += suffix;
  return kept;
}

// Every test runs against its own folder as home and XDG_CONFIG_HOME, with a
// pinned clock, account and date format.
class ConfigFileTest : public ::testing::Test {
 protected:
  // The environment overrides come before the two paths at the end, since those are computed from
  // HOME and XDG_CONFIG_HOME; in the other order the tests would work on the real account's files.
  void SetUp() override {
    // A writable array, because mkdtemp replaces the six X characters in place with the unique
    // part of the name.
    char pattern[] = "/tmp/kovra-config-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    process::OverrideEnv("HOME", (root_ / "home").string());
    process::OverrideEnv("XDG_CONFIG_HOME", (root_ / "xdg").string());
    process::OverrideEnv("TMPDIR", "/tmp/");
    process::OverrideEnv("USER", "anna");
    // A TDateTime counts days, with the time of day as the fraction: 0.4 is 09:36. A time other
    // than midnight shows that counter dates are cut to the whole day.
    SetClock(kToday + 0.4);
    process::OverrideShortDateFormat(process::TShortDateFormat{'.', "dmy"});
    path_ = ConfigFileFullNameFor("kovra");
    old_path_ = GetOldConfigFileName();
  }
  // Ends the overrides so that the next test in the process does not inherit them, then deletes
  // the folder. A test may have changed the rights of the folder, so they are given back first,
  // and errors are ignored because the checks are already over.
  void TearDown() override {
    process::ClearEnvOverrides();
    process::OverrideClock(nullptr);
    process::OverrideShortDateFormat(std::nullopt);
    std::error_code ignored;
    fs::permissions(root_, fs::perms::owner_all, ignored);
    fs::remove_all(root_, ignored);
  }
  void SetClock(TDateTime now) {
    // Captures the time by value, as the function object is called long after this method has
    // returned.
    process::OverrideClock([now] { return now; });
  }
  // Loads a fresh settings object from the test's files.
  std::unique_ptr<TKovraSettings> Load(TLoadSettingsReport* report = nullptr) {
    // The language given here is what remains when the file has no Language key, which the outer
    // key tests rely on.
    auto settings = std::make_unique<TKovraSettings>("en");
    auto r = LoadSettings(*settings, path_, old_path_);
    // The report is replaced whole, so a test can pass the same object to several loads without
    // seeing results of an earlier one.
    if (report)
      *report = r;
    return settings;
  }

  // A member, not a global: day numbers need the dates module initialised.
  const TDateTime kToday = EncodeDate(2026, 12, 15);
  // Filled by SetUp: the test's folder, the current configuration file and the older Kovra.conf in
  // the home folder. Apart from the folder, nothing exists until a test creates it.
  fs::path root_, path_, old_path_;
};

// An absolute XDG_CONFIG_HOME decides the place. Empty, unset and relative values are all passed
// over in favour of .config in the home folder.
TEST_F(ConfigFileTest, FileLocation) {
  const struct {
    std::optional<std::string> xdg, home;
    fs::path expected;
  } cases[] = {
      {"/x/conf", "/home/anna", "/x/conf/kovra/kovra.cfg"},
      {"", "/home/anna", "/home/anna/.config/kovra/kovra.cfg"},
      {std::nullopt, "/home/anna", "/home/anna/.config/kovra/kovra.cfg"},
      {"relative/conf", "/home/anna", "/home/anna/.config/kovra/kovra.cfg"},
  };
  for (const auto& c : cases) {
    process::OverrideEnv("XDG_CONFIG_HOME", c.xdg);
    process::OverrideEnv("HOME", c.home);
    EXPECT_EQ(ConfigFileFullNameFor("kovra"), c.expected);
  }
  // The overrides of the last case are still in force here, a relative XDG_CONFIG_HOME and
  // /home/anna as home. The program name supplies both the folder and the file name.
  EXPECT_EQ(ConfigFileFullNameFor("kovra-beta"), "/home/anna/.config/kovra-beta/kovra-beta.cfg");
  EXPECT_EQ(GetOldConfigFileName(), "/home/anna/Kovra.conf");

  // Without HOME in the environment the account's home folder is used.
  process::OverrideEnv("HOME", std::nullopt);
  // Both variables have to be gone, or XDG_CONFIG_HOME would answer before the account database is
  // asked.
  process::OverrideEnv("XDG_CONFIG_HOME", std::nullopt);
  const passwd* account = getpwuid(getuid());
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(GetOldConfigFileName(), fs::path(account->pw_dir) / "Kovra.conf");
  EXPECT_EQ(ConfigFileFullNameFor("kovra"), fs::path(account->pw_dir) / ".config/kovra/kovra.cfg");
}

// A missing file is the normal first start and not an error: defaults are filled in, three columns
// and one upload target, while the report stays empty and the disk untouched.
TEST_F(ConfigFileTest, NoFileGivesDefaultsAndWritesNothing) {
  TLoadSettingsReport report;
  const auto s = Load(&report);
  EXPECT_EQ(s->ColCount(), 3);
  EXPECT_EQ(s->UploadSettingsList().Count(), 1);
  EXPECT_TRUE(report.backup_path.empty());
  EXPECT_TRUE(report.error.empty());
  EXPECT_FALSE(fs::exists(path_));
}

// Values are picked to differ from the defaults where those are known, so a key that is dropped on
// either side shows up. Texts carry markup characters, spaces and Cyrillic to cover escaping and
// encoding.
TEST_F(ConfigFileTest, SaveAndReloadKeepsEverySetting) {
  TKovraSettings s("en");
  s.SetLanguage("ru");
  s.SetLastLoadedFolder("/photos/Зима");
  s.SetDefaultCategory("SPO");
  s.SetDefaultCountry("Cote d'Ivoire");
  s.SetUseDefaultInstructions(false);
  s.SetDefaultInstructionsEng("No <archive> & no resale");
  s.SetDefaultInstructionsNat("Только для прессы");
  s.SetCheckedColor(0x00FF8040);
  // Negative numbers must survive too, here as a colour and below as a window position left of the
  // screen.
  s.SetFocusedColor(-1);
  s.SetColCount(5);
  s.SetMainTop(10);
  s.SetMainLeft(-20);
  s.SetMainWidth(1600);
  s.SetMainHeight(900);
  s.SetSplitHorz(412);
  s.SetSplitVert(233);
  s.SetWindowState(TWindowState::FullScreen);
  s.SetSpaceAsDelimiter(true);
  s.SetUseTriggerSelection(true);
  s.SetSaveUploadedFile(false);
  s.SetConfirmUploading(false);
  s.SetFolderToSaveUploadedFile("sent copies");
  s.SetThumbWidth(320);
  s.SetThumbHeight(240);
  s.SetSaveThumb(false);
  s.SetReplaceDate(true);
  s.SetCodeDelimiter("/");
  s.SetCodesCaseSensitive(false);
  // The list is stored one path to a line, so the comma and the spaces inside a path must not
  // split it, and the leading space of the second path must not be trimmed.
  s.SetCodeFiles({"/codes/match day, 1.txt", " /codes/team.txt ", "/коды/мои.txt"});
  s.SetLastTemplate("Derby <1/2> & more");
  // Initialised by position. Neighbouring fields are strings, so reordering the struct would still
  // compile and silently put these values into other fields. Fields not listed keep their default
  // initialisers.
  TKovraSiteSettings agency{true, "Halvane", "pa$$ word", "2121", "hlv", "ftp.agency.test", "anna"};
  TKovraSiteSettings other{false, "Мой сервер", "пароль", "", "other", "127.0.0.1", ""};
  agency.UploadProtocol = "ftps-implicit";
  agency.UploadCertFingerprint = std::string(95, 'A');
  other.UploadProtocol = "sftp";
  other.UploadKeyFile = "/home/anna/.ssh/id ed25519";
  other.UploadKeyPassphrase = "фраза & <ключа>";
  s.UploadSettingsList().Add(agency);
  s.UploadSettingsList().Add(other);
  // The counter dates must be the pinned today. With another day loading would set the counters
  // back to 1, and 17 and 3 would not come back.
  TKovraAuthorSettings first{kToday, 17,   "Petrova",          "Петрова", "Anna",   "Анна",
                             "AP1",  true, "https://dam.test", "anna",    "s3cret", true};
  TKovraAuthorSettings second;
  second.CounterDate = kToday;
  second.DailyCounter = 3;
  second.AuthorNameEng = "Boris";
  s.AuthorSettingsList().Add(first);
  s.AuthorSettingsList().Add(second);
  // Both lists already have entries, so no default target or author joins them; the counts of 2
  // after reloading depend on that.
  s.LoadEmptyItemsFromDefaults();
  SaveSettings(s, path_);

  // The values are read into a second object, so nothing can pass the checks by having stayed in
  // memory.
  const auto r = Load();
  EXPECT_EQ(r->Language(), "ru");
  EXPECT_EQ(r->LastLoadedFolder(), "/photos/Зима");
  EXPECT_EQ(r->DefaultCategory(), "SPO");
  EXPECT_EQ(r->DefaultCountry(), "Cote d'Ivoire");
  EXPECT_FALSE(r->UseDefaultInstructions());
  EXPECT_EQ(r->DefaultInstructionsEng(), "No <archive> & no resale");
  EXPECT_EQ(r->DefaultInstructionsNat(), "Только для прессы");
  EXPECT_EQ(r->CheckedColor(), 0x00FF8040);
  EXPECT_EQ(r->FocusedColor(), -1);
  EXPECT_EQ(r->ColCount(), 5);
  EXPECT_EQ(r->MainTop(), 10);
  EXPECT_EQ(r->MainLeft(), -20);
  EXPECT_EQ(r->MainWidth(), 1600);
  EXPECT_EQ(r->MainHeight(), 900);
  EXPECT_EQ(r->SplitHorz(), 412);
  EXPECT_EQ(r->SplitVert(), 233);
  EXPECT_EQ(r->WindowState(), TWindowState::FullScreen);
  EXPECT_TRUE(r->SpaceAsDelimiter());
  EXPECT_TRUE(r->UseTriggerSelection());
  EXPECT_FALSE(r->SaveUploadedFile());
  EXPECT_FALSE(r->ConfirmUploading());
  EXPECT_EQ(r->FolderToSaveUploadedFile(), "sent copies");
  EXPECT_EQ(r->ThumbWidth(), 320);
  EXPECT_EQ(r->ThumbHeight(), 240);
  EXPECT_FALSE(r->SaveThumb());
  EXPECT_TRUE(r->ReplaceDate());
  EXPECT_EQ(r->CodeDelimiter(), "/");
  EXPECT_FALSE(r->CodesCaseSensitive());
  EXPECT_EQ(r->CodeFiles(), (std::vector<std::string>{"/codes/match day, 1.txt",
                                                      " /codes/team.txt ", "/коды/мои.txt"}));
  EXPECT_EQ(r->LastTemplate(), "Derby <1/2> & more");
  ASSERT_EQ(r->UploadSettingsList().Count(), 2);
  // Compares the structs as a whole, which includes the protocol fields set after the
  // initialisation and those left at their defaults.
  EXPECT_EQ(r->UploadSettingsList().Items(0), agency);
  EXPECT_EQ(r->UploadSettingsList().Items(1), other);
  ASSERT_EQ(r->AuthorSettingsList().Count(), 2);
  EXPECT_EQ(r->AuthorSettingsList().Items(0), first);
  EXPECT_EQ(r->AuthorSettingsList().Items(1), second);
}

// A window saved while minimised must not come back minimised. The other two states pass
// unchanged, and full screen is covered by the test of all settings.
TEST_F(ConfigFileTest, WindowStateMinimizedComesBackNormal) {
  const struct {
    TWindowState saved, loaded;
  } cases[] = {{TWindowState::Normal, TWindowState::Normal},
               {TWindowState::Minimized, TWindowState::Normal},
               {TWindowState::Maximized, TWindowState::Maximized}};
  for (const auto& c : cases) {
    TKovraSettings s("en");
    s.SetWindowState(c.saved);
    s.LoadEmptyItemsFromDefaults();
    SaveSettings(s, path_);
    EXPECT_EQ(Load()->WindowState(), c.loaded);
  }
}

// Pins the format on disk: names, order and spelling of values in the outer document and in the
// decrypted inner one. A change that fails here also changes what files already on users' disks
// mean to the program.
TEST_F(ConfigFileTest, WrittenLayout) {
  TKovraSettings s("en");
  // Creates the default target and author; Items(0) on the next lines needs that author to exist.
  s.LoadEmptyItemsFromDefaults();
  s.AuthorSettingsList().Items(0).Photocode = "AP1";
  s.AuthorSettingsList().Items(0).CounterDate = kToday;
  SaveSettings(s, path_);

  const auto doc = ParseXml(ReadWholeFile(path_));
  ASSERT_TRUE(doc);
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "Kovra");
  const xmlNode* config = FindChildElement(root, "Config");
  ASSERT_NE(config, nullptr);
  // xmlGetProp returns a copy that the caller owns, so it is compared first and then released with
  // xmlFree.
  xmlChar* ver = xmlGetProp(config, reinterpret_cast<const xmlChar*>("ver"));
  EXPECT_STREQ(reinterpret_cast<const char*>(ver), "3");
  xmlFree(ver);
  std::vector<std::string> keys;
  // Siblings can also be text nodes, such as white space between elements; only elements count as
  // keys.
  for (const xmlNode* n = config->children; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE)
      keys.emplace_back(reinterpret_cast<const char*>(n->name));
  // The vectors are compared in order, so a new key has to be added here at the position where it
  // is written. The spelling of EncyptedSettings is part of the format: the reader looks for
  // exactly this name.
  const std::vector<std::string> expected_keys = {"EncyptedSettings",
                                                  "Language",
                                                  "FolderToSaveUploadedFile",
                                                  "LastLoadedFolder",
                                                  "DefaultCategory",
                                                  "DefaultCountry",
                                                  "UseDefaultInstructions",
                                                  "DefaultInstructionsEng",
                                                  "DefaultInstructionsNat",
                                                  "CheckedColor",
                                                  "FocusedColor",
                                                  "ColCount",
                                                  "MainTop",
                                                  "MainLeft",
                                                  "MainWidth",
                                                  "MainHeight",
                                                  "SplitHorz",
                                                  "SplitVert",
                                                  "WindowState",
                                                  "UseTriggerSelection",
                                                  "SaveUploadedFile",
                                                  "ConfirmUploading",
                                                  "SpaceAsDelimiter",
                                                  "ThumbWidth",
                                                  "ThumbHeight",
                                                  "SaveThumb",
                                                  "ReplaceDate",
                                                  "CodeDelimiter",
                                                  "CodesCaseSensitive",
                                                  "CodeFiles",
                                                  "LastTemplate",
                                                  "ZentaroProxy",
                                                  "UploadRetryLimit"};
  EXPECT_EQ(keys, expected_keys);
  // The default colour as a decimal number: 0xC0C0C0 is 192 * 65536 + 192 * 256 + 192 = 12632256.
  EXPECT_EQ(FindParameterText(config, "CheckedColor"), "12632256");
  // Booleans are written as -1 for true and 0 for false. The reader takes more spellings, see the
  // outer key tests.
  EXPECT_EQ(FindParameterText(config, "UseDefaultInstructions"), "-1");
  EXPECT_EQ(FindParameterText(config, "ReplaceDate"), "0");
  EXPECT_EQ(FindParameterText(config, "WindowState"), "Normal");
  const std::string base64 = *FindParameterText(config, "EncyptedSettings");
  // The Base64 text has to stay on one line, without the line breaks that many encoders insert.
  EXPECT_EQ(base64.find_first_of("\r\n "), std::string::npos);

  // The inner document, in clear.
  const std::string inner = DecryptedInner(path_);
  // The span only refers to the bytes of the string above, which therefore has to outlive the
  // parsing. It also leaves out the padding cut off by DecryptedInner, which is not XML.
  const auto inner_doc =
      ParseXml(std::span(reinterpret_cast<const std::uint8_t*>(inner.data()), inner.size()));
  ASSERT_TRUE(inner_doc) << inner;
  const xmlNode* inner_root = xmlDocGetRootElement(inner_doc.get());
  EXPECT_STREQ(reinterpret_cast<const char*>(inner_root->name), "EncryptedSettings");
  const xmlNode* target =
      FindChildElement(FindChildElement(inner_root, "UploadSettingsList"), "UploadSettings");
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(FindParameterText(target, "UploadName"), "Halvane");
  // GoIn is the scrambling applied to single values inside the already encrypted section. It gives
  // the same output for the same input, so the stored text can be compared directly.
  EXPECT_EQ(FindParameterText(target, "UploadUrl"), GoIn(build::kAgencyUrl));
  // Only the length of this value is pinned, not its content.
  EXPECT_EQ(FindParameterText(target, "VariantPart")->size(), 38u);
  const xmlNode* author =
      FindChildElement(FindChildElement(inner_root, "AuthorSettingsList"), "AuthorSettings");
  ASSERT_NE(author, nullptr);
  EXPECT_EQ(FindParameterText(author, "Photocode"), GoIn("AP1"));
  // Day, month and year with the separator of the pinned date format.
  EXPECT_EQ(FindParameterText(author, "CounterDate"), "15.12.2026");
  EXPECT_EQ(FindParameterText(author, "DailyCounter"), "1");
  EXPECT_EQ(inner.find("AP1"), std::string::npos);  // the photocode is scrambled

  // The names of the direct child elements in document order, for the same strict comparison as
  // for the outer keys.
  const auto names = [](const xmlNode* parent) {
    std::vector<std::string> out;
    for (const xmlNode* n = parent->children; n; n = n->next)
      if (n->type == XML_ELEMENT_NODE)
        out.emplace_back(reinterpret_cast<const char*>(n->name));
    return out;
  };
  EXPECT_EQ(names(target), (std::vector<std::string>{
                               "UploadName", "UploadSource", "UploadActive", "UploadUrl",
                               "UploadPort", "UploadUser", "UploadPassword", "UploadProtocol",
                               "UploadKeyFile", "UploadKeyPassphrase", "UploadCertFingerprint",
                               "UploadTemporaryName", "VariantPart"}));
  // A default target is written with an explicit protocol, while files from before the key existed
  // are read as ftp as well.
  EXPECT_EQ(FindParameterText(target, "UploadProtocol"), "ftp");
  EXPECT_EQ(names(author),
            (std::vector<std::string>{"Photocode", "CounterDate", "DailyCounter", "AuthorNameEng",
                                      "AuthorNameNat", "AuthorFamilyEng", "AuthorFamilyNat",
                                      "ZentaroInUse", "ZentaroAddress", "ZentaroLogin",
                                      "ZentaroPassword", "ZentaroEmbedIntoCollection"}));
}

// The object does not change between the two saves and the clock is pinned, so the difference has
// to come from something drawn anew for each save. Two files therefore cannot be compared byte for
// byte to find out whether settings changed.
TEST_F(ConfigFileTest, EverySaveChangesTheEncryptedSection) {
  TKovraSettings s("en");
  s.LoadEmptyItemsFromDefaults();
  SaveSettings(s, path_);
  const std::string first = ReadText(path_);
  SaveSettings(s, path_);
  EXPECT_NE(ReadText(path_), first);
}

// The file holds passwords, so saving over one that group and others could read must narrow it to
// 0600 and not take over the old rights.
TEST_F(ConfigFileTest, FileIsOwnerOnlyEvenWhenItWasNot) {
  WriteText(path_, "old");
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::others_read);
  TKovraSettings s("en");
  s.LoadEmptyItemsFromDefaults();
  SaveSettings(s, path_);
  // The mask leaves the nine access bits and removes special bits such as set-user-ID.
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// Version 1 has its own key names, partly in capitals, and no encrypted section. The booleans are
// spelled in several ways on purpose: 0, TRUE, false and -1 must all be understood.
TEST_F(ConfigFileTest, Version1ReadsTheOlderKeys) {
  WriteText(path_, ConfigV(1,
                           "<Language>ru</Language><FolderToSaveUploadedFile>out"
                           "</FolderToSaveUploadedFile><DefaultCategory>SPO</DefaultCategory>"
                           "<WINDOW_STATE>Maximized</WINDOW_STATE><CHECKED_COLOR>255"
                           "</CHECKED_COLOR><FOCUSED_COLOR>65280</FOCUSED_COLOR><COL_COUNT>6"
                           "</COL_COUNT><THUMB_WIDTH>320</THUMB_WIDTH><THUMB_HEIGHT>240"
                           "</THUMB_HEIGHT><SAVE_THUMB>0</SAVE_THUMB><SPACE_AS_DELIMITER>TRUE"
                           "</SPACE_AS_DELIMITER><SaveUploadedFile>false</SaveUploadedFile>"
                           "<REPLACE_DATE>-1</REPLACE_DATE>"
                           // Keys of the current layout mean nothing in version 1.
                           "<ColCount>9</ColCount><MainWidth>800</MainWidth>"
                           "<EncyptedSettings>garbage</EncyptedSettings>"));
  TLoadSettingsReport report;
  const auto s = Load(&report);
  // The garbage in EncyptedSettings is not a failure here: the key has no meaning in version 1, so
  // no copy is kept.
  EXPECT_TRUE(report.backup_path.empty());
  EXPECT_EQ(s->Language(), "ru");
  EXPECT_EQ(s->FolderToSaveUploadedFile(), "out");
  EXPECT_EQ(s->DefaultCategory(), "SPO");
  // The key is absent from the file, so this is the default and not a stored value.
  EXPECT_EQ(s->DefaultCountry(), "Russia");
  EXPECT_EQ(s->WindowState(), TWindowState::Maximized);
  EXPECT_EQ(s->CheckedColor(), 255);
  EXPECT_EQ(s->FocusedColor(), 65280);
  // COL_COUNT gives 6; the 9 under the current name is passed over, just as MainWidth stays 0
  // below in spite of the stored 800.
  EXPECT_EQ(s->ColCount(), 6);
  EXPECT_EQ(s->ThumbWidth(), 320);
  EXPECT_EQ(s->ThumbHeight(), 240);
  EXPECT_FALSE(s->SaveThumb());
  EXPECT_TRUE(s->SpaceAsDelimiter());
  EXPECT_FALSE(s->SaveUploadedFile());
  EXPECT_TRUE(s->ReplaceDate());
  EXPECT_EQ(s->MainWidth(), 0);
  EXPECT_EQ(s->UploadSettingsList().Count(), 1);  // the built-in agency target
  EXPECT_EQ(s->AuthorSettingsList().Items(0).DailyCounter, 1);
}

// Version 2 keeps targets and authors in a section encrypted with a key of its own, while outer
// keys such as COL_COUNT still have the capital names.
TEST_F(ConfigFileTest, Version2ReadsTheSectionWithTheSharedKey) {
  // The second target sits in an element called Anything: children of the list are read as targets
  // whatever their name. Values that are stored scrambled have to pass through GoIn, or they would
  // be unscrambled into something else.
  const std::string inner =
      "<?xml version=\"1.0\"?><EncryptedSettings><UploadSettingsList>"
      "<UploadSettings><UploadUrl>" +
      GoIn("ftp.one.test") + "</UploadUrl></UploadSettings>" +
      "<Anything><UploadName>Two</UploadName><UploadSource>other</UploadSource>"
      "<UploadActive>-1</UploadActive>"
      "<UploadPassword>" +
      GoIn("pw") +
      "</UploadPassword></Anything></UploadSettingsList><AuthorSettingsList><AuthorSettings>"
      "<AuthorNameEng>Anna</AuthorNameEng><Photocode>" +
      GoIn("AP") +
      "</Photocode><DailyCounter>4</DailyCounter><CounterDate>15.12.2026</CounterDate>"
      "</AuthorSettings></AuthorSettingsList></EncryptedSettings>";
  WriteText(path_, ConfigV(2, "<EncyptedSettings>" + EncryptedSection(inner, 2) +
                                  "</EncyptedSettings><COL_COUNT>4</COL_COUNT>"));
  const auto s = Load();
  EXPECT_EQ(s->ColCount(), 4);
  ASSERT_EQ(s->UploadSettingsList().Count(), 2);
  const auto& one = s->UploadSettingsList().Items(0);
  // The fallbacks for a target that has neither name nor source differ from the built-in agency
  // target, which is only added when the list is empty.
  EXPECT_EQ(one.UploadName, "Zentaro");  // no name and source stored
  EXPECT_EQ(one.UploadSource, "zentaro");
  EXPECT_FALSE(one.UploadActive);
  // A file from before the temporary names: its targets keep uploading
  // under the final name; a target made now uses one.
  EXPECT_FALSE(one.UploadTemporaryName);
  EXPECT_TRUE(TKovraSiteSettings{}.UploadTemporaryName);
  EXPECT_EQ(one.UploadUrl, "ftp.one.test");
  const auto& two = s->UploadSettingsList().Items(1);
  EXPECT_EQ(two.UploadName, "Two");
  EXPECT_TRUE(two.UploadActive);
  EXPECT_EQ(two.UploadPassword, "pw");
  // A missing address stays empty and does not take the one of the built-in target.
  EXPECT_EQ(two.UploadUrl, "");
  // Written before targets had a protocol: plain FTP, as they were used.
  EXPECT_EQ(one.UploadProtocol, "ftp");
  EXPECT_EQ(two.UploadProtocol, "ftp");
  EXPECT_EQ(two.UploadKeyFile, "");
  EXPECT_EQ(two.UploadCertFingerprint, "");
  ASSERT_EQ(s->AuthorSettingsList().Count(), 1);
  EXPECT_EQ(s->AuthorSettingsList().Items(0).AuthorNameEng, "Anna");
  EXPECT_EQ(s->AuthorSettingsList().Items(0).Photocode, "AP");
  // The counter keeps its 4 because the stored date is the pinned today.
  EXPECT_EQ(s->AuthorSettingsList().Items(0).DailyCounter, 4);

  // The next save writes version 3 with the per-user key, readable again.
  SaveSettings(*s, path_);
  // Loading leaves a readable older file as it is; the conversion happens with the save. Reading
  // the password back shows that the section was encrypted anew and not copied with its old key.
  EXPECT_NE(ReadText(path_).find("<Config ver=\"3\">"), std::string::npos);
  EXPECT_EQ(Load()->UploadSettingsList().Items(1).UploadPassword, "pw");
}

// Each row is a version 3 file with just the given keys. The rules: an empty element is an empty
// text while a missing one leaves the default, a value that cannot be understood leaves the
// default, the first of two equal keys wins, and unknown keys are skipped.
TEST_F(ConfigFileTest, OuterKeysOfTheCurrentLayout) {
  const struct {
    const char* keys;
    // The generic lambdas in the table have different types, and std::function gives them a common
    // one. The unreadable boolean appears twice for a reason: "yes" leaves one setting false and
    // the other true, so it is the default that applies. The number 99999999999 exceeds 2147483647
    // and also falls back to the default.
    std::function<void(const TKovraSettings&)> check;
  } cases[] = {
      {"<Language></Language>", [](const auto& s) { EXPECT_EQ(s.Language(), ""); }},
      {"<Language/>", [](const auto& s) { EXPECT_EQ(s.Language(), ""); }},
      {"", [](const auto& s) { EXPECT_EQ(s.Language(), "en"); }},
      {"<DefaultCountry></DefaultCountry>",
       [](const auto& s) { EXPECT_EQ(s.DefaultCountry(), ""); }},
      {"<DefaultInstructionsNat> x </DefaultInstructionsNat>",
       [](const auto& s) { EXPECT_EQ(s.DefaultInstructionsNat(), " x "); }},
      {"<UseTriggerSelection>1</UseTriggerSelection>",
       [](const auto& s) { EXPECT_TRUE(s.UseTriggerSelection()); }},
      {"<UseTriggerSelection>-1</UseTriggerSelection>",
       [](const auto& s) { EXPECT_TRUE(s.UseTriggerSelection()); }},
      {"<UseTriggerSelection>TRUE</UseTriggerSelection>",
       [](const auto& s) { EXPECT_TRUE(s.UseTriggerSelection()); }},
      {"<UseTriggerSelection>yes</UseTriggerSelection>",
       [](const auto& s) { EXPECT_FALSE(s.UseTriggerSelection()); }},
      {"<SaveThumb>yes</SaveThumb>", [](const auto& s) { EXPECT_TRUE(s.SaveThumb()); }},
      {"<SaveThumb>0</SaveThumb>", [](const auto& s) { EXPECT_FALSE(s.SaveThumb()); }},
      {"<ColCount>abc</ColCount>", [](const auto& s) { EXPECT_EQ(s.ColCount(), 3); }},
      {"<ColCount>99999999999</ColCount>", [](const auto& s) { EXPECT_EQ(s.ColCount(), 3); }},
      {"<ColCount>7</ColCount><ColCount>8</ColCount>",
       [](const auto& s) { EXPECT_EQ(s.ColCount(), 7); }},
      {"<Unknown>1</Unknown><ThumbWidth>640</ThumbWidth>",
       [](const auto& s) { EXPECT_EQ(s.ThumbWidth(), 640); }},
      {"<WindowState>maximized</WindowState>",
       [](const auto& s) { EXPECT_EQ(s.WindowState(), TWindowState::Normal); }},
      {"<COL_COUNT>9</COL_COUNT>", [](const auto& s) { EXPECT_EQ(s.ColCount(), 3); }},
      // A file written before the code settings existed: their defaults.
      {"<ColCount>4</ColCount>",
       [](const auto& s) {
         EXPECT_EQ(s.CodeDelimiter(), "\\");
         EXPECT_TRUE(s.CodesCaseSensitive());
         EXPECT_TRUE(s.CodeFiles().empty());
         EXPECT_EQ(s.LastTemplate(), "");
       }},
      {"<CodeFiles>/a b.txt\n/c,d.txt\n</CodeFiles><CodesCaseSensitive>0</CodesCaseSensitive>",
       [](const auto& s) {
         // The line feed after the last path ends that path and does not start an empty third
         // entry.
         EXPECT_EQ(s.CodeFiles(), (std::vector<std::string>{"/a b.txt", "/c,d.txt"}));
         EXPECT_FALSE(s.CodesCaseSensitive());
       }},
  };
  for (const auto& c : cases) {
    // The checks run inside lambdas shared by one loop, so a failing line alone would not tell
    // which keys were loaded.
    SCOPED_TRACE(c.keys);
    WriteText(path_, ConfigV(3, c.keys));
    // The temporary settings object lives until the end of the full expression, so the reference
    // passed to the check remains valid during the call.
    c.check(*Load());
  }
}

// The two lists are filled up independently. The stored targets A and B prevent the built-in
// target from being added, while the empty author list still gets its default author.
TEST_F(ConfigFileTest, TargetsWithoutAuthorsGiveTheDefaultAuthorOnly) {
  const std::string inner =
      "<EncryptedSettings><UploadSettingsList><UploadSettings><UploadName>A</UploadName>"
      "</UploadSettings><UploadSettings><UploadName>B</UploadName></UploadSettings>"
      "</UploadSettingsList><AuthorSettingsList/></EncryptedSettings>";
  WriteText(path_,
            ConfigV(3, "<EncyptedSettings>" + EncryptedSection(inner, 3) + "</EncyptedSettings>"));
  const auto s = Load();
  ASSERT_EQ(s->UploadSettingsList().Count(), 2);
  EXPECT_EQ(s->UploadSettingsList().Items(0).UploadName, "A");
  EXPECT_EQ(s->UploadSettingsList().Items(1).UploadName, "B");
  ASSERT_EQ(s->AuthorSettingsList().Count(), 1);
  EXPECT_EQ(s->AuthorSettingsList().Items(0).DailyCounter, 1);
}

// Today is pinned to 15.12.2026. Only a valid date of another day, past or future, sets the
// counter back to 1; a date that is missing or cannot be read keeps it. In all cases the counter
// is dated today afterwards, so a second load would no longer see the old date.
TEST_F(ConfigFileTest, DailyCounterRuleOnLoading) {
  const struct {
    const char* date_element;
    std::int32_t counter;
  } cases[] = {
      {"<CounterDate>14.12.2026</CounterDate>", 1},   // yesterday: starts again
      {"<CounterDate>15.12.2026</CounterDate>", 17},  // today: kept
      {"<CounterDate>16.12.2026</CounterDate>", 1},   // a future day counts as another day
      {"", 17},                                       // missing: kept and dated today
      {"<CounterDate>31.02.2026</CounterDate>", 17},  // not a date: as missing
      {"<CounterDate>15/12/2026</CounterDate>", 17},  // another separator: as missing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date_element);
    const std::string inner =
        std::string("<EncryptedSettings><AuthorSettingsList><AuthorSettings>") + c.date_element +
        "<DailyCounter>17</DailyCounter></AuthorSettings></AuthorSettingsList>"
        "</EncryptedSettings>";
    WriteText(path_, ConfigV(3, "<EncyptedSettings>" + EncryptedSection(inner, 3) +
                                    "</EncyptedSettings>"));
    const auto s = Load();
    ASSERT_EQ(s->AuthorSettingsList().Count(), 1);
    EXPECT_EQ(s->AuthorSettingsList().Items(0).DailyCounter, c.counter);
    EXPECT_EQ(s->AuthorSettingsList().Items(0).CounterDate, kToday);
  }
}

// The number handed out and the counter left behind, in memory: a counter
// of another day starts again at 1 dated today.
TEST_F(ConfigFileTest, DailyNumbersFollowTheDay) {
  // A call hands out the current number and leaves the next one. For a counter at 5 dated
  // yesterday the day does not match, so the number is 1, dated today, and the counter left is 2.
  const struct {
    TDateTime counter_date;
    std::int32_t counter;
    TDateTime now;
    TDateTime date;  // of the number and of the counter left
    std::int32_t number;
  } cases[] = {
      {kToday, 5, kToday + 0.9, kToday, 5},
      {kToday - 1, 5, kToday + 0.1, kToday, 1},
      {kToday + 0.3, 5, kToday + 0.99, kToday, 5},  // same day, other time
      {kToday, 5, kToday + 1.001, kToday + 1, 1},   // past midnight
      {0, 0, kToday, kToday, 1},                    // a new author
  };
  for (const auto& c : cases) {
    // Overrides the time pinned by SetUp. In the case past midnight 0.001 of a day is about 86
    // seconds, just enough to make it the next day.
    SetClock(c.now);
    TKovraAuthorSettings a;
    a.CounterDate = c.counter_date;
    a.DailyCounter = c.counter;
    const TDailyNumber number = NextDailyNumber(a);
    EXPECT_EQ(number.Number, c.number) << c.counter_date << " " << c.now;
    EXPECT_EQ(number.Date, c.date);
    // Holds after a restart as well, because the number handed out is then 1 and the counter left
    // 2.
    EXPECT_EQ(a.DailyCounter, c.number + 1);
    EXPECT_EQ(a.CounterDate, c.date);
  }
  // At its largest value the counter would give the same number again.
  SetClock(kToday + 0.5);
  TKovraAuthorSettings full;
  full.CounterDate = kToday;
  // The largest 32-bit signed value. It cannot be followed by a higher one, so the call throws
  // before changing the counter instead of giving out a number that would be repeated.
  full.DailyCounter = 2147483647;
  EXPECT_THROW(NextDailyNumber(full), EKovraError);
  EXPECT_EQ(full.DailyCounter, 2147483647);

  TKovraAuthorSettings a;
  // Same day, other time: the given counter is kept and the date is cut to the day.
  InitDailyCounter(a, kToday + 0.7, 9);
  EXPECT_EQ(a.CounterDate, kToday);
  EXPECT_EQ(a.DailyCounter, 9);
  // A date three days back is another day, so the 9 is dropped for 1 and the date becomes today,
  // not the date passed in.
  InitDailyCounter(a, kToday - 3, 9);
  EXPECT_EQ(a.CounterDate, kToday);
  EXPECT_EQ(a.DailyCounter, 1);
}

// Only the separator follows the locale. The order stays day, month, year even when the locale's
// own order is month first, as 15/12/2026 shows.
TEST_F(ConfigFileTest, CounterDateFollowsTheLocaleSeparator) {
  process::OverrideShortDateFormat(process::TShortDateFormat{'/', "mdy"});
  TKovraSettings s("en");
  s.LoadEmptyItemsFromDefaults();
  s.AuthorSettingsList().Items(0).DailyCounter = 8;
  s.AuthorSettingsList().Items(0).CounterDate = kToday;
  SaveSettings(s, path_);
  EXPECT_NE(DecryptedInner(path_).find("<CounterDate>15/12/2026</CounterDate>"), std::string::npos);
  EXPECT_EQ(Load()->AuthorSettingsList().Items(0).DailyCounter, 8);
}

// The account name is part of the version 3 key. Under another name, or without one, the section
// does not decrypt, but the outer keys are in clear and still apply.
TEST_F(ConfigFileTest, SectionWrittenUnderAnotherAccountIsNotRead) {
  TKovraSettings s("en");
  s.SetColCount(6);
  // A target of the user's own, so that finding the built-in one after loading proves that the
  // section was not read.
  s.UploadSettingsList().Add(
      TKovraSiteSettings{true, "Mine", "pw", "21", "other", "ftp.mine.test", "me"});
  s.LoadEmptyItemsFromDefaults();
  SaveSettings(s, path_);
  const std::string original = ReadText(path_);

  const struct {
    const char* variable;
    std::optional<std::string> value;
  } changes[] = {{"USER", "boris"}, {"USER", std::nullopt}};
  for (const auto& change : changes) {
    SCOPED_TRACE(change.variable);
    // File and environment are put back before the one change is applied, so that a case does not
    // depend on what the previous one left.
    WriteText(path_, original);
    process::OverrideEnv("USER", "anna");
    process::OverrideEnv("TMPDIR", "/tmp/");
    process::OverrideEnv(change.variable, change.value);
    TLoadSettingsReport report;
    const auto r = Load(&report);
    EXPECT_EQ(r->ColCount(), 6);  // the outer keys are still read
    ASSERT_EQ(r->UploadSettingsList().Count(), 1);
    EXPECT_EQ(r->UploadSettingsList().Items(0).UploadName, "Halvane");
    ASSERT_FALSE(report.backup_path.empty());
    // The copy has the original bytes, so the section can be read again once the right account
    // loads it.
    EXPECT_EQ(ReadText(report.backup_path), original);
    EXPECT_EQ(fs::status(report.backup_path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // A copy with the same bytes would be used again by the next case; without it that case has to
    // make its own.
    fs::remove(report.backup_path);
  }
}

// A terminal and the desktop often differ in TMPDIR. What this version
// writes does not depend on it; a file an earlier version wrote with TMPDIR
// in the key is still read while TMPDIR is what it was then (also one so long
// that the pass phrase fell out of the 56 bytes of the key), and is written
// back with the key that does not depend on it.
TEST_F(ConfigFileTest, ChangingTmpdirNeverMakesTheFileUnreadable) {
  // The password is checked only after a second save and load, which shows that the section was
  // really read and written again, not just accepted.
  const std::string inner =
      "<EncryptedSettings><UploadSettingsList><UploadSettings><UploadName>Mine</UploadName>"
      "<UploadPassword>" +
      GoIn("pw") + "</UploadPassword></UploadSettings></UploadSettingsList></EncryptedSettings>";
  const std::string pass = build::kShortPassphrase;
  // 72 characters, more than the 56 bytes that a Blowfish key can have. With this prefix the
  // account name and the pass phrase have no part in the effective key.
  const std::string long_tmpdir = "/" + std::string(70, 't') + "/";
  const struct {
    const char* what;
    std::string key;     // the key the section was written with
    std::string tmpdir;  // TMPDIR when the file is read
    bool read;
  } cases[] = {
      {"an earlier version's file", "/tmp/anna" + pass, "/tmp/", true},
      {"an earlier version's file, long TMPDIR", long_tmpdir + "anna" + pass, long_tmpdir, true},
      {"an earlier version's file, TMPDIR changed since", "/tmp/anna" + pass, "/var/tmp/", false},
      {"this version's file", "anna" + pass, "/var/tmp/", true},
      {"this version's file, long TMPDIR", "anna" + pass, long_tmpdir, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the copies of unreadable files as well, so that cases do not see each other's.
    fs::remove_all(path_.parent_path());
    WriteText(path_, ConfigV(3, "<EncyptedSettings>" + EncryptedSectionWithKey(inner, c.key) +
                                    "</EncyptedSettings>"));
    process::OverrideEnv("TMPDIR", c.tmpdir);
    TLoadSettingsReport report;
    auto s = Load(&report);
    EXPECT_EQ(report.unreadable, !c.read);
    ASSERT_EQ(s->UploadSettingsList().Count(), 1);
    EXPECT_EQ(s->UploadSettingsList().Items(0).UploadName, c.read ? "Mine" : "Halvane");
    // In this case the object holds the built-in target in place of the stored one, so there is no
    // password whose survival could be checked.
    if (!c.read)
      continue;
    // Saved once, the file reads under any TMPDIR, and unset too.
    SaveSettings(*s, path_);
    for (const std::optional<std::string>& later :
         {std::optional<std::string>("/run/user/1000/"), std::optional<std::string>()}) {
      // An empty optional removes the variable, which is the situation of a process started
      // without TMPDIR.
      process::OverrideEnv("TMPDIR", later);
      TLoadSettingsReport again;
      const auto r = Load(&again);
      EXPECT_FALSE(again.unreadable);
      EXPECT_EQ(r->UploadSettingsList().Items(0).UploadPassword, "pw");
    }
  }
}

// Only a regular file is read as the configuration. A FIFO or a device in its
// place is refused at once (a read would wait for a writer, or never end), so
// is a file far above any real configuration; the reason names the file.
// kovra-cli leaves such a file where it is, the window moves it aside.
TEST_F(ConfigFileTest, OnlyRegularFilesOfSensibleSizeAreRead) {
  fs::create_directories(path_.parent_path());
  const struct {
    const char* what;
    // The steps run inside the loop, once for each mode, because a case that was moved aside has
    // to be created again.
    std::function<void()> make;
    const char* says;
  } cases[] = {
      {"FIFO", [&] { ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0); }, "is not a regular file"},
      {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", path_); },
       "is not a regular file"},
      {"folder", [&] { fs::create_directory(path_); }, "is not a regular file"},
      {"17 MiB",
       [&] {
         WriteText(path_, "");
         // Extends the empty file to 17 * 1048576 = 17825792 bytes, just past the limit of
         // 16777216. No data has to be written for that.
         fs::resize_file(path_, 17u << 20);
       },
       "is larger than 16 MiB, far more than any configuration file holds"},
  };
  for (const auto& c : cases) {
    for (const TUnopenedConfig mode : {TUnopenedConfig::LeaveInPlace, TUnopenedConfig::MoveAside}) {
      const bool leave = mode == TUnopenedConfig::LeaveInPlace;
      SCOPED_TRACE(std::string(c.what) + (leave ? ", left in place" : ", moved aside"));
      // The loop starts from an empty folder, so the kept copy can take the first name. Removing a
      // link leaves its target alone, which matters for the one to /dev/zero.
      for (const auto& entry : fs::directory_iterator(path_.parent_path()))
        fs::remove_all(entry.path());
      c.make();
      // Were the FIFO read, a writer would end the wait with an empty file.
      std::optional<test::TWatchedFifo> fifo;
      // The plain FIFO makes way for a watched one at the same path, which records whether it was
      // opened. Without the watcher a regression would leave the test hanging instead of failing.
      if (fs::is_fifo(path_)) {
        fs::remove(path_);
        fifo.emplace(path_);
      }
      TKovraSettings s("en");
      // The empty path stands for no older file, so the takeover of one cannot interfere.
      const TLoadSettingsReport r = LoadSettings(s, path_, {}, mode);
      EXPECT_TRUE(r.unreadable);
      EXPECT_NE(r.error.find("\"" + path_.string() + "\" " + c.says), std::string::npos) << r.error;
      // For a file left in place the report names the file itself as the place where it is kept;
      // no copy is made of something that was not read.
      EXPECT_EQ(r.backup_path, leave ? path_ : Kept(path_));
      EXPECT_EQ(s.UploadSettingsList().Count(), 1);
      if (fifo) {
        EXPECT_FALSE(fifo->WasOpened()) << "the FIFO was read";
      }
      // What stands there is never replaced by a save.
      if (leave) {
        // The two modes differ in what a later save finds: left in place, the path is occupied and
        // the save must refuse; moved aside, the path is free and a new file can be made.
        EXPECT_THROW(SaveSettings(s, path_), EFileError);
      } else {
        EXPECT_NO_THROW(SaveSettings(s, path_));
      }
    }
  }
}

// Two kinds of damage are told apart. If the document, its element names or its version cannot be
// accepted, nothing is taken from the file and the column count is the default 3. If only the
// encrypted section is bad, the outer keys apply and it is 6. Either way the bytes are kept.
TEST_F(ConfigFileTest, UnreadableFilesAreKeptBeforeDefaultsApply) {
  const std::string valid_inner =
      "<EncryptedSettings><UploadSettingsList><UploadSettings><UploadName>Kept</UploadName>"
      "</UploadSettings></UploadSettingsList></EncryptedSettings>";
  const struct {
    std::string content;
    int col_count;  // 6 when the outer keys are read
  } cases[] = {
      {"not xml at all", 3},
      {"<Kovra><Config ver=\"3\"><ColCount>6</ColCount>", 3},  // truncated
      {ConfigV(4, "<ColCount>6</ColCount>"), 3},
      {ConfigV(0, "<ColCount>6</ColCount>"), 3},
      {"<Kovra><Settings ver=\"3\"><ColCount>6</ColCount></Settings></Kovra>", 3},
      {"<Kovra><Config ver=\"three\"><ColCount>6</ColCount></Config></Kovra>", 3},
      {"<Kovra><Config><ColCount>6</ColCount></Config></Kovra>", 3},
      // Padding in the first place of a group: the decoder refuses the section.
      {ConfigV(3, "<EncyptedSettings>=AAA</EncyptedSettings><ColCount>6</ColCount>"), 6},
      // Decodes, but does not decrypt to a document.
      {ConfigV(3, "<EncyptedSettings>AAAAAAAAAAA=</EncyptedSettings><ColCount>6</ColCount>"), 6},
  };
  // Counts the cases to predict the copy's name: 0, 1 and 2 take .unreadable, .unreadable.1 and
  // .unreadable.2, and case 3 gets .unreadable again because three copies is the limit.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    WriteText(path_, c.content);
    TLoadSettingsReport report;
    const auto s = Load(&report);
    EXPECT_EQ(s->ColCount(), c.col_count);
    ASSERT_EQ(s->UploadSettingsList().Count(), 1);
    EXPECT_EQ(s->UploadSettingsList().Items(0).UploadName, "Halvane");
    // Each copy takes a free name while there is one, then the oldest copy's.
    fs::path expected = path_;
    expected += n % 3 == 0 ? ".unreadable" : ".unreadable." + std::to_string(n % 3);
    EXPECT_EQ(report.backup_path, expected);
    EXPECT_EQ(ReadText(report.backup_path), c.content);
    EXPECT_EQ(ReadText(path_), c.content);  // nothing is written until the next save
    ++n;
  }
  // The nine cases with different contents have left three copies, so old ones were replaced and
  // not piled up.
  int copies = 0;
  for (const auto& entry : fs::directory_iterator(path_.parent_path()))
    copies += entry.path().filename().string().starts_with("kovra.cfg.unreadable");
  EXPECT_EQ(copies, 3);

  // A readable file with an empty or absent section is not unreadable.
  for (const std::string& content :
       {ConfigV(3, "<ColCount>6</ColCount>"),
        ConfigV(3, "<EncyptedSettings>" + EncryptedSection(valid_inner, 3) + "</EncyptedSettings>"),
        ConfigV(1, "")}) {
    WriteText(path_, content);
    TLoadSettingsReport report;
    Load(&report);
    EXPECT_TRUE(report.backup_path.empty()) << content;
  }
}

// An interrupted write can leave a file of any length. Each cut, including length 0, must load
// with defaults and be reported, without an exception.
TEST_F(ConfigFileTest, TruncatedFilesNeverStopTheProgram) {
  TKovraSettings s("en");
  s.SetColCount(6);
  s.LoadEmptyItemsFromDefaults();
  SaveSettings(s, path_);
  const std::string whole = ReadText(path_);
  // Cut anywhere before the closing tag's end (the last byte is a line feed).
  for (std::size_t length = 0; length + 1 < whole.size(); length += 37) {
    WriteText(path_, whole.substr(0, length));
    fs::remove_all(path_.parent_path() / "kovra.cfg.unreadable");
    TLoadSettingsReport report;
    const auto r = Load(&report);
    EXPECT_EQ(r->UploadSettingsList().Count(), 1) << length;
    EXPECT_FALSE(report.backup_path.empty()) << length;
    // Clears the copies so that the next cut is judged with none beside it; the file itself is
    // overwritten anyway.
    for (const auto& entry : fs::directory_iterator(path_.parent_path()))
      if (entry.path() != path_)
        fs::remove(entry.path());
  }
}

// With no current file the older one is read, its settings are written to the current place and
// only then is it removed. A broken older file goes the same way, except that its bytes survive as
// an unreadable copy.
TEST_F(ConfigFileTest, OldFileIsTakenOver) {
  const struct {
    std::string content;
    int col_count;
    bool kept_as_unreadable;
  } cases[] = {{ConfigV(1, "<COL_COUNT>5</COL_COUNT>"), 5, false},
               {ConfigV(2, "<COL_COUNT>5</COL_COUNT>"), 5, false},
               {"<Kovra><Config ver=\"1\">", 3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    // The takeover only happens while there is no current file, so the result of the previous case
    // has to go.
    fs::remove_all(path_.parent_path());
    WriteText(old_path_, c.content);
    TLoadSettingsReport report;
    const auto s = Load(&report);
    EXPECT_EQ(s->ColCount(), c.col_count);
    EXPECT_FALSE(fs::exists(old_path_));
    ASSERT_TRUE(fs::exists(path_));
    // The older file is gone by now, so this load can only be answered by the file written in the
    // takeover.
    EXPECT_EQ(Load()->ColCount(), c.col_count);
    EXPECT_EQ(!report.backup_path.empty(), c.kept_as_unreadable);
    if (c.kept_as_unreadable) {
      EXPECT_EQ(ReadText(report.backup_path), c.content);
    }
  }
}

// The current file has priority, 7 columns and not 5. The older one is removed all the same, so it
// cannot return if the current file is deleted later.
TEST_F(ConfigFileTest, OldFileBesideCurrentIsDeletedUnread) {
  WriteText(old_path_, ConfigV(1, "<COL_COUNT>5</COL_COUNT>"));
  WriteText(path_, ConfigV(3, "<ColCount>7</ColCount>"));
  EXPECT_EQ(Load()->ColCount(), 7);
  EXPECT_FALSE(fs::exists(old_path_));
}

// The older file is the only copy on disk when the new one cannot be written, so it must not be
// removed. The settings read from it are still used for this run, and the report names the folder
// that failed.
TEST_F(ConfigFileTest, OldFileStaysWhenItsTakeoverCannotBeWritten) {
  WriteText(old_path_, ConfigV(1, "<COL_COUNT>5</COL_COUNT>"));
  // The configuration folder's parent is a file: no folder can be created.
  WriteText(root_ / "xdg", "a file");
  TLoadSettingsReport report;
  const auto s = Load(&report);
  EXPECT_EQ(s->ColCount(), 5);
  EXPECT_TRUE(fs::exists(old_path_));
  EXPECT_NE(report.error.find((root_ / "xdg" / "kovra").string()), std::string::npos)
      << report.error;
}

TEST_F(ConfigFileTest, FailedWriteNamesThePathAndKeepsThePreviousFile) {
  TKovraSettings s("en");
  s.LoadEmptyItemsFromDefaults();
  // The folder cannot be created.
  WriteText(root_ / "blocked", "a file");
  const fs::path below_file = root_ / "blocked" / "kovra" / "kovra.cfg";
  // EXPECT_THROW would discard the exception; here its text matters, as it has to name the folder
  // that could not be created.
  try {
    SaveSettings(s, below_file);
    FAIL() << "no exception";
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find((root_ / "blocked" / "kovra").string()), std::string::npos)
        << e.what();
  }
  // The file cannot be replaced: a folder stands in its place.
  fs::create_directories(path_ / "inside");
  EXPECT_THROW(SaveSettings(s, path_), EFileError);
  EXPECT_TRUE(fs::is_directory(path_ / "inside"));
  // An existing file is untouched when the write fails.
  const fs::path readonly_dir = root_ / "ro" / "kovra";
  WriteText(readonly_dir / "kovra.cfg", "previous");
  if (geteuid() != 0) {  // root writes through permissions
    // Read and enter, but not write: no file can be created or renamed in the folder, although
    // kovra.cfg itself is writable. The rights are given back right after the attempt, as TearDown
    // repairs only the top folder.
    fs::permissions(readonly_dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(SaveSettings(s, readonly_dir / "kovra.cfg"), EFileError);
    fs::permissions(readonly_dir, fs::perms::owner_all);
    EXPECT_EQ(ReadText(readonly_dir / "kovra.cfg"), "previous");
  }
}

// Runs check as the account "nobody" when the tests run as root (to whom no
// file is closed), so that a file of root's is one the process cannot open;
// otherwise in this process. The check reports through its result: 0 for
// success, the number of the failed step otherwise.
int AsAnotherUser(const std::function<int()>& check) {
  if (geteuid() != 0)
    return check();
  // The child gets a copy of the output buffers. Flushing them first keeps pending text from being
  // printed twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // The group has to change first: once the user ID is no longer root's, the process may not
    // change its group.
    if (setgid(65534) != 0 || setuid(65534) != 0)
      _exit(90);
    // Leaves without running exit handlers or the rest of the test program, which belong to the
    // parent. Only eight bits of the result get through, so the checks use small numbers and stay
    // clear of 90 and 99.
    _exit(check());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit code and is reported as 99, which counts as a failure
  // and not as success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

// Covers a file that exists but is closed to the process. It must not be taken for a missing file,
// as the defaults would then be saved over the user's settings.
TEST_F(ConfigFileTest, AFileThatCannotBeOpenedIsNeverReplaced) {
  const std::string content = ConfigV(3, "<ColCount>6</ColCount>");
  for (const TUnopenedConfig mode : {TUnopenedConfig::LeaveInPlace, TUnopenedConfig::MoveAside}) {
    const bool leave = mode == TUnopenedConfig::LeaveInPlace;
    SCOPED_TRACE(leave ? "left in place" : "moved aside");
    fs::remove_all(path_.parent_path());
    WriteText(path_, content);
    // As after a run under sudo: the file is root's (or, for a user, closed).
    fs::permissions(
        path_, geteuid() == 0 ? fs::perms::owner_read | fs::perms::owner_write : fs::perms::none);
    // mkdtemp creates a folder for its owner only. The other account has to be able to pass
    // through both levels, or the whole path and not just the file would be closed to it.
    for (const fs::path& folder : {root_, root_ / "xdg"})
      fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    // Moving the file aside and creating a new one need write access to the folder, not to the
    // file.
    fs::permissions(path_.parent_path(), fs::perms::all);
    // The check may run in a child process, where failed expectations would not reach the parent's
    // test result. So it reports the failed step by number.
    const int failed = AsAnotherUser([&] {
      TKovraSettings s("en");
      const TLoadSettingsReport r = LoadSettings(s, path_, {}, mode);
      if (!r.unreadable || r.config_path != path_)
        return 1;
      if (s.ColCount() != 3 || s.UploadSettingsList().Count() != 1)
        return 2;  // the defaults stand in
      if (r.error.find(path_.string()) == std::string::npos)
        return 3;  // the reason names the file
      if (r.backup_path != (leave ? path_ : Kept(path_)))
        return 4;
      if (UnreadableConfigMessage(r).find(r.backup_path.string()) == std::string::npos)
        return 5;
      try {
        // Returning 6 is reached only when no exception comes, so the empty handler is the
        // expected way on.
        RequireReadableConfiguration(r);
        return 6;
      } catch (const EConfigUnreadable&) {
      }
      // The save that follows: a new file beside the moved one, or nothing at
      // all over the file left in place.
      try {
        // The expected result depends on the mode: left in place the save has to throw, moved
        // aside it has to succeed.
        SaveSettings(s, path_);
      } catch (const EFileError&) {
        return leave ? 0 : 7;
      }
      return leave ? 8 : 0;
    });
    EXPECT_EQ(failed, 0);
    fs::permissions(path_.parent_path(), fs::perms::owner_all);
    const fs::path kept = leave ? path_ : Kept(path_);
    // For an ordinary user the file had no access rights at all, and a rename keeps them, so it is
    // opened up before its content is compared.
    fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadText(kept), content);
    if (!leave) {
      EXPECT_EQ(Load()->ColCount(), 3) << "the program saved its defaults beside the kept file";
    }
  }
}

TEST_F(ConfigFileTest, AProgramThatNeverSavesKeepsOneCopyOfTheSameBytes) {
  const auto load = [&] {
    TKovraSettings s("en");
    // A file that opens but does not parse is copied in this mode too; the mode only decides about
    // a file that cannot be opened.
    return LoadSettings(s, path_, {}, TUnopenedConfig::LeaveInPlace);
  };
  WriteText(path_, "not xml");
  // A command run again and again over the same broken file must not use up the three places.
  // Equal bytes are recognised and the existing copy is reported.
  for (int run = 0; run < 3; ++run)
    EXPECT_EQ(load().backup_path, Kept(path_));
  WriteText(path_, "other bytes, not xml either");
  EXPECT_EQ(load().backup_path, Kept(path_, ".unreadable.1"));
  // The first copy is found again although a newer one exists, so copies are compared by content
  // and not just with the latest.
  WriteText(path_, "not xml");
  EXPECT_EQ(load().backup_path, Kept(path_)) << "the earlier copy of these bytes";
  int copies = 0;
  for (const auto& entry : fs::directory_iterator(path_.parent_path()))
    copies += entry.path().filename().string().starts_with("kovra.cfg.unreadable");
  EXPECT_EQ(copies, 2);
  EXPECT_EQ(ReadText(Kept(path_)), "not xml");
}

// Working on with the default author is allowed when there was no file, but not when there is one
// that could not be read; otherwise pictures could be sent under wrong names or to wrong targets.
TEST_F(ConfigFileTest, WorkWithTheConfiguredAuthorIsRefusedWhileTheFileIsUnreadable) {
  TLoadSettingsReport report;
  Load(&report);
  EXPECT_NO_THROW(RequireReadableConfiguration(report)) << "no file: nothing was lost";
  EXPECT_EQ(UnreadableConfigMessage(report), "");
  WriteText(path_, ConfigV(3, "<ColCount>6</ColCount>"));
  Load(&report);
  EXPECT_NO_THROW(RequireReadableConfiguration(report));
  WriteText(path_, "not xml");
  Load(&report);
  // The text is compared whole because users see it. It names the copy, while the exception below
  // names the configuration file that needs repair.
  EXPECT_EQ(UnreadableConfigMessage(report),
            "The configuration file could not be read whole; it was kept as " +
                Kept(path_).string() +
                "\nAt most 3 such copies are kept beside it (kovra.cfg.unreadable*); the oldest "
                "is replaced.");
  try {
    RequireReadableConfiguration(report);
    FAIL() << "no exception";
  } catch (const EConfigUnreadable& e) {
    EXPECT_EQ(std::string(e.what()),
              "Nothing is saved or sent with the default author and targets while the "
              "configuration file cannot be read; repair or remove it first: \"" +
                  path_.string() + "\"");
  }
}

// Users may keep the file elsewhere and link to it. A save that renames a new file over the path
// would replace the link and leave the linked file outdated, so it has to write to the link's
// target.
TEST_F(ConfigFileTest, ALinkToAKeptConfigurationStaysALink) {
  const fs::path kept = root_ / "dotfiles" / "kovra.cfg";
  WriteText(kept, ConfigV(3, "<ColCount>6</ColCount>"));
  fs::create_directories(path_.parent_path());
  fs::create_symlink(kept, path_);
  auto s = Load();
  EXPECT_EQ(s->ColCount(), 6);
  s->SetColCount(7);
  SaveSettings(*s, path_);
  EXPECT_TRUE(fs::is_symlink(path_));
  EXPECT_EQ(Load()->ColCount(), 7);
  // Reads the target directly: loading through the path would also succeed if the link had been
  // replaced by a file.
  EXPECT_NE(ReadText(kept).find("<ColCount>7</ColCount>"), std::string::npos);
}

// The folder is still writable, so a rename over the file would work in spite of its rights. The
// save therefore has to respect the rights of the file itself, with an error type of its own.
TEST_F(ConfigFileTest, AReadOnlyConfigurationIsNotReplaced) {
  TKovraSettings s("en");
  s.LoadEmptyItemsFromDefaults();
  WriteText(path_, "previous");
  fs::permissions(path_, fs::perms::owner_read);
  EXPECT_THROW(SaveSettings(s, path_), EFileNotWritable);
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadText(path_), "previous");
}

// XML 1.0 cannot hold most control characters, not even as character references, and a parser
// turns a carriage return with line feed into a line feed alone. Such texts need a special form in
// the file to come back exactly.
TEST_F(ConfigFileTest, TextsWithControlCharactersComeBackByteForByte) {
  TKovraSettings s("en");
  s.LoadEmptyItemsFromDefaults();
  auto& author = s.AuthorSettingsList().Items(0);
  author.ZentaroPassword = "pa\x01ss\x1B[0m";
  // The length is given because construction from a plain literal would end at the zero byte and
  // store only "Iv".
  author.AuthorNameEng = std::string("Iv\0an", 5);
  author.Photocode = "P\x02";
  auto& target = s.UploadSettingsList().Items(0);
  target.UploadPassword = "secret\x7F\x03";
  target.UploadUser = "user\xFF";  // not UTF-8
  s.SetDefaultInstructionsEng("line\x0Bbreak\r\n");
  SaveSettings(s, path_);
  // These three bytes are U+FFFD in UTF-8, the character that commonly stands in for input that
  // cannot be encoded.
  EXPECT_EQ(ReadText(path_).find("\xEF\xBF\xBD"), std::string::npos) << "nothing replaced";
  const auto back = Load();
  // The expected values are read through references into the saved object, which the load into a
  // new object does not touch.
  EXPECT_EQ(back->AuthorSettingsList().Items(0).ZentaroPassword, author.ZentaroPassword);
  EXPECT_EQ(back->AuthorSettingsList().Items(0).AuthorNameEng, author.AuthorNameEng);
  EXPECT_EQ(back->AuthorSettingsList().Items(0).Photocode, author.Photocode);
  EXPECT_EQ(back->UploadSettingsList().Items(0).UploadPassword, target.UploadPassword);
  EXPECT_EQ(back->UploadSettingsList().Items(0).UploadUser, target.UploadUser);
  EXPECT_EQ(back->DefaultInstructionsEng(), "line\x0Bbreak\r\n");
}

}  // namespace
}  // namespace kovra
