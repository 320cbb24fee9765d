// The one description of the settings: the model's defaults come from it,
// a typed value is parsed and checked by it, and a value's stored form reads
// back as the value.
#include "settings/kovra_settings_description.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/kovra_process.h"
#include "settings/kovra_settings_items.h"

namespace kovra {
namespace {

TEST(SettingsDescription, OneRowPerSettingWithUniqueNames) {
  // Ends the test on a mismatch, since SettingIdAt and the loops below treat kSettingCount as the
  // number of rows.
  ASSERT_EQ(SettingRows().size(), kSettingCount);
  std::set<std::string_view> names;
  for (const TSettingDescription& row : SettingRows())
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
  // The author fields go into the same set, so a name may not occur in both groups either.
  for (const auto& field : AuthorFields())
    EXPECT_TRUE(names.insert(field.setting.name).second) << field.setting.name;
  EXPECT_EQ(Describe(TSettingId::ReplaceDate).name, "ReplaceDate");
  EXPECT_EQ(Describe(TSettingId::Language).name, "Language");
  // A row's position and its identifier have to agree, so moving rows without the enumeration, or
  // the other way round, fails here.
  EXPECT_EQ(SettingIdAt(10), TSettingId::ColCount);
  // kSettingCount is the first index past the end; the last valid one is kSettingCount - 1.
  EXPECT_THROW(SettingIdAt(kSettingCount), std::out_of_range);
}

// Every holder of the model gets the row's default, of the row's kind.
TEST(SettingsDescription, TheModelTakesItsDefaultsFromTheRows) {
  // The language is handed to the constructor and is still "ru" after the defaults are filled in.
  TKovraSettings s("ru");
  s.LoadEmptyItemsFromDefaults();
  for (std::size_t i = 0; i < kSettingCount; ++i) {
    const TSettingDescription& row = SettingRows()[i];
    SCOPED_TRACE(row.name);
    // Only rows with a fixed default have a default_value to compare with; the others get theirs
    // in another way.
    if (row.default_from == TDefaultFrom::Value) {
      EXPECT_EQ(s.Value(SettingIdAt(i)), row.default_value);
    }
  }
  EXPECT_EQ(s.Language(), "ru");
  // English although the model's language is "ru": the language alone applies no catalogue, and
  // this test sets no translator.
  EXPECT_EQ(s.DefaultInstructionsNat(), "Editorial usage only");
  EXPECT_EQ(s.CheckedColor(), 0xC0C0C0);
  EXPECT_EQ(s.ThumbWidth(), 160);
  // The national language cannot be set at all, so even a value of the right kind is refused.
  EXPECT_THROW(s.SetValue(TSettingId::NationalLanguage, std::string("en")), std::logic_error);
  // SetValue does not convert: the text "5" is not taken for a number setting, while the int 5
  // below is. Typed text has to go through ParseTypedValue first.
  EXPECT_THROW(s.SetValue(TSettingId::ColCount, std::string("5")), std::bad_variant_access);
  s.SetValue(TSettingId::ColCount, 5);
  EXPECT_EQ(s.ColCount(), 5);
}

TEST(SettingsDescription, TypedValues) {
  // CounterDate is an author field, so Describe does not reach it and it is taken by position. The
  // check of its name below stops the test if the order changes.
  const auto& counter_date = AuthorFields()[1].setting;
  ASSERT_EQ(counter_date.name, "CounterDate");
  // Limits are tested on both sides: 0 and 1000 retries pass, -1 and 1001 do not, and 99999999999
  // is refused, not wrapped, because it does not fit an int. The text with a zero byte is built
  // with its length, 3, since a std::string made from the bare literal would end at "a". Quoted
  // code files are kept as paths joined by line breaks, which is why a typed line break is
  // refused.
  const struct {
    const TSettingDescription& row;
    std::string typed;
    // The value after tidying, which can differ from what was typed: "sent/" becomes "sent", and
    // the proxy loses its outer blanks and final slash.
    std::optional<TSettingValue> value;  // nullopt: refused
    // Part of the expected message, empty for accepted rows. An empty text would be found in any
    // message, so each refused row gives one.
    std::string says;
  } cases[] = {
      {Describe(TSettingId::ConfirmUploading), "true", true, ""},
      {Describe(TSettingId::ConfirmUploading), "off", false, ""},
      {Describe(TSettingId::ConfirmUploading), "1", true, ""},
      {Describe(TSettingId::ConfirmUploading), "maybe", std::nullopt,
       "ConfirmUploading takes true or false: maybe"},
      {Describe(TSettingId::ColCount), "-4", -4, ""},
      {Describe(TSettingId::ColCount), "4x", std::nullopt, "ColCount takes a whole number: 4x"},
      {Describe(TSettingId::ColCount), "99999999999", std::nullopt, "whole number"},
      {Describe(TSettingId::ColCount), "", std::nullopt, "whole number"},
      {Describe(TSettingId::CheckedColor), "255", 255, ""},
      {Describe(TSettingId::UploadRetryLimit), "0", 0, ""},
      {Describe(TSettingId::UploadRetryLimit), "1000", 1000, ""},
      {Describe(TSettingId::UploadRetryLimit), "1001", std::nullopt, "from 0 to 1000"},
      {Describe(TSettingId::UploadRetryLimit), "-1", std::nullopt, "from 0 to 1000"},
      {Describe(TSettingId::WindowState), "Minimized", TWindowState::Minimized, ""},
      {Describe(TSettingId::WindowState), "maximized", std::nullopt,
       "Normal, Minimized, Maximized or FullScreen"},
      {Describe(TSettingId::DefaultCountry), "Côte d'Ivoire", std::string("Côte d'Ivoire"), ""},
      {Describe(TSettingId::DefaultCountry), "", std::string(), ""},
      {Describe(TSettingId::DefaultCountry), "a\nb", std::nullopt,
       "DefaultCountry cannot hold a line break"},
      {Describe(TSettingId::DefaultCountry), std::string("a\0b", 3), std::nullopt, "line break"},
      {counter_date, "2026-12-14", EncodeDate(2026, 12, 14), ""},
      {counter_date, "14.12.2026", std::nullopt, "CounterDate takes YYYY-MM-DD: 14.12.2026"},
      {Describe(TSettingId::FolderToSaveUploadedFile), "sent/", std::string("sent"), ""},
      {Describe(TSettingId::FolderToSaveUploadedFile), "..", std::nullopt, "one folder name"},
      // The code delimiter: one ASCII punctuation character other than "#".
      {Describe(TSettingId::CodeDelimiter), "/", std::string("/"), ""},
      {Describe(TSettingId::CodeDelimiter), "\\", std::string("\\"), ""},
      {Describe(TSettingId::CodeDelimiter), "#", std::nullopt, "punctuation character"},
      {Describe(TSettingId::CodeDelimiter), "a", std::nullopt, "punctuation character"},
      {Describe(TSettingId::CodeDelimiter), "", std::nullopt, "punctuation character"},
      {Describe(TSettingId::CodeDelimiter), "//", std::nullopt, "punctuation character"},
      {Describe(TSettingId::CodeDelimiter), "№", std::nullopt, "punctuation character"},
      {Describe(TSettingId::CodesCaseSensitive), "off", false, ""},
      // Code files: one path as it is, or every path quoted, commas between.
      {Describe(TSettingId::CodeFiles), "", std::string(), ""},
      {Describe(TSettingId::CodeFiles), "/home/me/My codes, 2026.txt",
       std::string("/home/me/My codes, 2026.txt"), ""},
      {Describe(TSettingId::CodeFiles), R"("/ev ent.txt", "/a,b/team.txt" ,"/me.txt")",
       std::string("/ev ent.txt\n/a,b/team.txt\n/me.txt"), ""},
      {Describe(TSettingId::CodeFiles), R"("/say \"hi\".txt","C:\\codes.txt")",
       std::string("/say \"hi\".txt\nC:\\codes.txt"), ""},
      {Describe(TSettingId::CodeFiles), R"("/a.txt" "/b.txt")", std::nullopt,
       "paths each in double quotes"},
      {Describe(TSettingId::CodeFiles), R"("/a.txt)", std::nullopt, "paths each in double quotes"},
      {Describe(TSettingId::CodeFiles), R"("/a.txt",)", std::nullopt,
       "paths each in double quotes"},
      {Describe(TSettingId::CodeFiles), R"("")", std::nullopt, "paths each in double quotes"},
      {Describe(TSettingId::CodeFiles), R"("/a\x.txt")", std::nullopt,
       "paths each in double quotes"},
      {Describe(TSettingId::CodeFiles), "/a\n/b", std::nullopt,
       "CodeFiles cannot hold a line break"},
      {Describe(TSettingId::LastTemplate), "Derby 1/2", std::string("Derby 1/2"), ""},
      // The service's proxy: empty for none, host:port with a scheme libcurl
      // takes; never a user part (it would be stored and shown in the clear).
      {Describe(TSettingId::ZentaroProxy), "", std::string(), ""},
      {Describe(TSettingId::ZentaroProxy), " proxy.lan:3128/ ", std::string("proxy.lan:3128"), ""},
      {Describe(TSettingId::ZentaroProxy), "SOCKS5h://[fd00::1]:1080",
       std::string("SOCKS5h://[fd00::1]:1080"), ""},
      {Describe(TSettingId::ZentaroProxy), "http://me:pw@proxy.lan:3128", std::nullopt,
       "without a user name, password or path"},
      {Describe(TSettingId::ZentaroProxy), "ftp://proxy.lan:21", std::nullopt,
       "without a user name, password or path"},
      {Describe(TSettingId::ZentaroProxy), "proxy.lan:3128/path", std::nullopt,
       "without a user name, password or path"},
      {Describe(TSettingId::ZentaroProxy), "proxy.lan:99999", std::nullopt,
       "without a user name, password or path"},
      {Describe(TSettingId::ZentaroProxy), "proxy lan", std::nullopt,
       "without a user name, password or path"},
      {Describe(TSettingId::ZentaroProxy), "http://", std::nullopt,
       "without a user name, password or path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.row.name) + "=" + c.typed);
    if (c.value) {
      const TSettingValue value = ParseTypedValue(c.row, c.typed);
      EXPECT_EQ(value, *c.value);
      // For rows without a check, the text that TypedText writes for a value must parse to that
      // value again: "1" is read as true, and whatever is written for true must give true once
      // more.
      if (c.row.check == nullptr) {
        EXPECT_EQ(ParseTypedValue(c.row, TypedText(c.row.kind, value)), value);
      }
    } else {
      // A try block instead of EXPECT_THROW, because the message is examined too. ADD_FAILURE is
      // reached only when nothing was thrown; an exception of another type passes the handler and
      // fails the test through the framework.
      try {
        ParseTypedValue(c.row, c.typed);
        ADD_FAILURE() << "accepted";
      } catch (const ESettingValue& e) {
        EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      }
    }
  }
}

// The sub-folder for local copies of agency uploads names one folder inside
// the photo's folder; the dialog and kovra-cli refuse anything else, without
// repeating what was typed (it may hold control characters).
TEST(SettingsDescription, UploadFolderIsOnePlainSubFolder) {
  // An empty name is accepted and stays empty. A slash is tolerated only at the end of a name:
  // "sent/" passes, but "/" alone, "/sent" and "a/b" do not. Letters outside ASCII are allowed,
  // control characters such as a tab are not.
  const struct {
    std::string typed;
    std::optional<std::string> used;  // nullopt: refused
  } cases[] = {
      {"", ""},
      {"sent", "sent"},
      {"sent/", "sent"},
      {"Отправлено", "Отправлено"},
      {"..", std::nullopt},
      {"../outside", std::nullopt},
      {"/", std::nullopt},
      {"/tmp", std::nullopt},
      {"/sent", std::nullopt},
      {"a/b", std::nullopt},
      {"sent\x1b[0m", std::nullopt},
      {"sent\t", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // A variable of its own, because the check may rewrite the value it is given: "sent/" has
    // become "sent" when it is compared below.
    TSettingValue value = c.typed;
    const std::optional<std::string> refusal = CheckUploadFolderSetting(value);
    // The check returns the reason for a refusal, so nullopt means accepted, the reverse of used.
    EXPECT_EQ(!refusal, c.used.has_value());
    if (c.used) {
      EXPECT_EQ(std::get<std::string>(value), *c.used);
    } else {
      // Comparing with the whole fixed text also shows that nothing of the typed name was added to
      // it.
      EXPECT_EQ(*refusal, Tr(rs::UploadFolderRefused));
    }
  }
}

TEST(SettingsDescription, StoredValuesReadBack) {
  // Dates are stored in the short date format, which is pinned here to day, month and year with
  // dots; otherwise the text expected for the counter date, "15.12.2026", would depend on the
  // machine's setting.
  process::OverrideShortDateFormat(process::TShortDateFormat{'.', "dmy"});
  const auto& photocode = AuthorFields()[0].setting;
  // The photocode is taken by position; this makes sure that the field with the scrambled stored
  // form is the one tested.
  ASSERT_EQ(photocode.stored, TStoredAs::Scrambled);
  // Stored forms differ from typed ones: true is written as -1 and false as 0, and dates follow
  // the short date format instead of YYYY-MM-DD. Blanks at the ends of a folder name must survive,
  // so text is not trimmed on the way back.
  const struct {
    const TSettingDescription& row;
    TSettingValue value;
    // Left empty for the photocode, whose scrambled form is only read back here and checked in
    // part after the loop.
    std::string stored;  // empty: not compared
  } cases[] = {
      {Describe(TSettingId::SaveThumb), true, "-1"},
      {Describe(TSettingId::SaveThumb), false, "0"},
      {Describe(TSettingId::FocusedColor), -1, "-1"},
      {Describe(TSettingId::WindowState), TWindowState::FullScreen, "FullScreen"},
      {Describe(TSettingId::LastLoadedFolder), std::string(" /a b "), " /a b "},
      {photocode, std::string("AP1"), ""},
      {AuthorFields()[1].setting, EncodeDate(2026, 12, 15), "15.12.2026"},
      // One path a line: blanks and commas in a path survive.
      {Describe(TSettingId::CodeFiles), std::string("/ev ent.txt\n/a,b/team.txt"),
       "/ev ent.txt\n/a,b/team.txt"},
      {Describe(TSettingId::CodeDelimiter), std::string("/"), "/"},
      {Describe(TSettingId::LastTemplate), std::string("Derby, 1/2"), "Derby, 1/2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row.name);
    const std::string stored = StoredText(c.row, c.value);
    if (!c.stored.empty()) {
      EXPECT_EQ(stored, c.stored);
    }
    // Starts from the text just written, so both directions are held together even where the
    // stored form is not compared.
    EXPECT_EQ(ParseStoredText(c.row, stored), c.value);
  }
  EXPECT_NE(StoredText(photocode, std::string("AP1")).find("FA"), std::string::npos);
  // Unlike typed input, a bad stored value raises no exception: a number that cannot be read gives
  // nullopt, and an unknown window state gives Normal.
  EXPECT_EQ(ParseStoredText(Describe(TSettingId::ColCount), "abc"), std::nullopt);
  EXPECT_EQ(ParseStoredText(Describe(TSettingId::WindowState), "odd"),
            TSettingValue(TWindowState::Normal));
  // Minimized is stored as Normal.
  EXPECT_EQ(StoredText(Describe(TSettingId::WindowState), TWindowState::Minimized), "Normal");
  // A list edited by hand with CR LF line ends and blank lines reads as its paths.
  EXPECT_EQ(ParseStoredText(Describe(TSettingId::CodeFiles), "\r\n/a b.txt\r\n\r\n/c.txt\r\n"),
            TSettingValue(std::string("/a b.txt\n/c.txt")));
  // A carriage return inside a line (a character reference in the file)
  // never makes a value that cannot be written back.
  EXPECT_EQ(ParseStoredText(Describe(TSettingId::CodeFiles), "/a\rb.txt"),
            TSettingValue(std::string("/a\nb.txt")));
  // Drops the pinned format, so that later tests in the same process do not inherit it.
  process::OverrideShortDateFormat(std::nullopt);
}

}  // namespace
}  // namespace kovra
