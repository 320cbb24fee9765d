/*
 * Checks the two phases a settings object goes through: values are given first, then
 * InitValueIfEmpty or LoadEmptyItemsFromDefaults fills in what was not given. Each setting knows
 * whether it has a value, so an empty text, zero or false that was given is kept. The list tests
 * apply the same rule to whole lists and go on to copying, Assign, Delete and index checks. The
 * translator and startup language are shared hooks read while a TKovraSettings is constructed, so
 * the tests set them just before and reset them just after.
 */
#include "settings/kovra_settings_items.h"

#include <gtest/gtest.h>

#include "settings/kovra_strings.h"

namespace kovra {
namespace {

TKovraSiteSettings Target(std::string name, bool active) {
  TKovraSiteSettings t;
  t.UploadName = std::move(name);
  t.UploadActive = active;
  return t;
}

TEST(SimpleSetting, DefaultAppliesOnlyWhileNoValueWasGiven) {
  TKovraSimpleSetting<std::string> unset("Russia");
  // Before InitValueIfEmpty runs, Value() gives the empty text and not the default, so a reader
  // that skips that step sees "" where "Russia" is expected.
  EXPECT_EQ(unset.Value(), "");
  EXPECT_FALSE(unset.HasValue());
  unset.InitValueIfEmpty();
  EXPECT_EQ(unset.Value(), "Russia");

  TKovraSimpleSetting<std::string> given("Russia");
  given.SetValue("");  // an empty text read from the file is a value
  given.InitValueIfEmpty();
  EXPECT_EQ(given.Value(), "");
  EXPECT_TRUE(given.HasValue());
}

TEST(Settings, PropertiesReadZeroUntilDefaultsAreLoaded) {
  // The constructor argument only becomes the default of Language: it reads "" until the defaults
  // are loaded and "ru" afterwards.
  TKovraSettings s("ru");
  EXPECT_EQ(s.ColCount(), 0);
  EXPECT_EQ(s.Language(), "");
  EXPECT_EQ(s.DefaultCountry(), "");
  EXPECT_FALSE(s.SaveThumb());
  EXPECT_EQ(s.CheckedColor(), 0);
  EXPECT_EQ(s.AuthorSettingsList().Count(), 0);
  EXPECT_EQ(s.UploadSettingsList().Count(), 0);

  s.LoadEmptyItemsFromDefaults();
  EXPECT_EQ(s.Language(), "ru");
  EXPECT_EQ(s.NationalLanguage(), "ru");
  EXPECT_EQ(s.LastLoadedFolder(), "");
  EXPECT_EQ(s.DefaultCategory(), "NEW");
  EXPECT_EQ(s.DefaultCountry(), "Russia");
  EXPECT_TRUE(s.UseDefaultInstructions());
  EXPECT_EQ(s.DefaultInstructionsEng(), "Editorial usage only");
  EXPECT_EQ(s.CheckedColor(), 0xC0C0C0);
  EXPECT_EQ(s.FocusedColor(), 0x808080);
  EXPECT_EQ(s.ColCount(), 3);
  EXPECT_EQ(s.MainTop(), 0);
  EXPECT_EQ(s.MainHeight(), 0);
  EXPECT_EQ(s.SplitVert(), 0);
  EXPECT_EQ(s.WindowState(), TWindowState::Normal);
  EXPECT_FALSE(s.SpaceAsDelimiter());
  EXPECT_FALSE(s.UseTriggerSelection());
  EXPECT_TRUE(s.SaveUploadedFile());
  EXPECT_TRUE(s.ConfirmUploading());
  EXPECT_EQ(s.FolderToSaveUploadedFile(), "");
  EXPECT_EQ(s.ThumbWidth(), 160);
  EXPECT_EQ(s.ThumbHeight(), 120);
  EXPECT_TRUE(s.SaveThumb());
  EXPECT_FALSE(s.ReplaceDate());

  // ASSERT stops the test on an empty list, where Items(0) would throw.
  ASSERT_EQ(s.AuthorSettingsList().Count(), 1);
  // The whole record is compared, so apart from the counter of 1 the default author must equal a
  // freshly constructed one in the fields that take part in its comparison.
  TKovraAuthorSettings expected_author;
  expected_author.DailyCounter = 1;
  EXPECT_EQ(s.AuthorSettingsList().Items(0), expected_author);

  ASSERT_EQ(s.UploadSettingsList().Count(), 1);
  const auto& agency = s.UploadSettingsList().Items(0);
  EXPECT_TRUE(agency.UploadActive);
  EXPECT_EQ(agency.UploadName, "Halvane");
  EXPECT_EQ(agency.UploadSource, "hlv");
}

TEST(Settings, ValuesGivenBeforeDefaultsAreKept) {
  TKovraSettings s("en");
  // These four values are just what an unset property reads, so only the mark that a value was
  // given separates them from missing ones. Without it, loading would turn the column count of 0
  // into 3 and the empty country into "Russia".
  s.SetDefaultCountry("");
  s.SetLanguage("");
  s.SetColCount(0);
  s.SetSaveThumb(false);
  s.LoadEmptyItemsFromDefaults();
  EXPECT_EQ(s.DefaultCountry(), "");
  EXPECT_EQ(s.Language(), "");
  EXPECT_EQ(s.ColCount(), 0);
  EXPECT_FALSE(s.SaveThumb());
}

TEST(Settings, NationalInstructionsAreTranslatedWhenCreated) {
  SetTranslator([](std::string_view english) -> std::optional<std::string> {
    if (english == "Editorial usage only")
      return "Только для редакционного использования";
    return std::nullopt;
  });
  TKovraSettings s;
  // Cleared before the defaults are loaded, so the Russian text can only come from a lookup made
  // in the constructor. Clearing it after the load would no longer prove that.
  SetTranslator(nullptr);
  s.LoadEmptyItemsFromDefaults();
  EXPECT_EQ(s.DefaultInstructionsNat(), "Только для редакционного использования");
  EXPECT_EQ(s.DefaultInstructionsEng(), "Editorial usage only");
}

TEST(Settings, LanguageDefaultComesFromTheStartupHook) {
  SetStartupLanguage("ru");
  TKovraSettings s;
  // Reset before loading for the same reason: "ru" must already be held by the object as its
  // default.
  SetStartupLanguage("");
  s.LoadEmptyItemsFromDefaults();
  EXPECT_EQ(s.Language(), "ru");
}

TEST(Settings, TargetsFromTheFileReplaceTheDefaultsAndAuthorsStillGetTheirs) {
  TKovraSettings s;
  // Adding an entry gives the list a value, so loading leaves it at these two and mixes in no
  // built-in target. The author list is untouched and is filled on its own.
  s.UploadSettingsList().Add(Target("First", false));
  s.UploadSettingsList().Add(Target("Second", true));
  s.LoadEmptyItemsFromDefaults();
  ASSERT_EQ(s.UploadSettingsList().Count(), 2);
  EXPECT_EQ(s.UploadSettingsList().Items(0).UploadName, "First");
  EXPECT_EQ(s.UploadSettingsList().Items(1).UploadName, "Second");
  ASSERT_EQ(s.AuthorSettingsList().Count(), 1);
  EXPECT_EQ(s.AuthorSettingsList().Items(0).DailyCounter, 1);
}

TEST(SettingsList, WorkingCopyIsIndependentAndAssignWritesItBack) {
  TKovraSiteSettingsList source;
  source.Add(Target("A", true));
  source.Add(Target("B", false));

  // The source's entries become the defaults of the copy, not its value: it counts 0 until
  // InitValueIfEmpty, then 2.
  auto copy = TKovraSiteSettingsList::CreateWithDefaultsFrom(source);
  EXPECT_FALSE(copy.HasValue());
  EXPECT_EQ(copy.Count(), 0);
  copy.InitValueIfEmpty();
  ASSERT_EQ(copy.Count(), 2);
  copy.Items(0).UploadName = "Changed";
  copy.Delete(1);
  copy.Add(Target("C", false));
  // The copy now holds Changed, C and D (2 - 1 + 2 = 3), while the source still has its two
  // entries.
  copy.Add(Target("D", false));
  EXPECT_EQ(source.Items(0).UploadName, "A");
  EXPECT_EQ(source.Count(), 2);

  // Assign replaces the entries and does not append: the count becomes 3, not 5.
  source.Assign(copy);
  ASSERT_EQ(source.Count(), 3);
  EXPECT_EQ(source.Items(0).UploadName, "Changed");
  EXPECT_EQ(source.Items(1).UploadName, "C");
  EXPECT_EQ(source.Items(2).UploadName, "D");
  // The defaults travel with Assign too, as copies.
  ASSERT_EQ(source.DefaultCount(), 2);
  // "B" was deleted from the copy's entries but stays among its defaults, as Delete touches only
  // the value.
  EXPECT_EQ(source.DefaultItems(1).UploadName, "B");
  copy.Items(0).UploadName = "Later";
  EXPECT_EQ(source.Items(0).UploadName, "Changed");
}

TEST(SettingsList, AssignFromListWithoutValueLeavesNoValue) {
  TKovraSiteSettingsList target;
  target.Add(Target("A", true));
  TKovraSiteSettingsList empty;
  empty.AddDefault(Target("Default", true));
  // Assign hands over the state without a value too: "A" is dropped, and the default taken from
  // the other list is what InitValueIfEmpty then fills in.
  target.Assign(empty);
  EXPECT_FALSE(target.HasValue());
  EXPECT_EQ(target.Count(), 0);
  target.InitValueIfEmpty();
  ASSERT_EQ(target.Count(), 1);
  EXPECT_EQ(target.Items(0).UploadName, "Default");

  target.Assign(target);  // self-assignment keeps the entries
  EXPECT_EQ(target.Count(), 1);
}

TEST(SettingsList, DeleteOnListWithoutValueKeepsDefaultsAway) {
  TKovraSettings s;
  // A list without value cannot delete an entry it does not hold.
  EXPECT_THROW(s.UploadSettingsList().Delete(0), std::out_of_range);
  s.UploadSettingsList().InitValueIfEmpty();
  // The list is now empty but still has a value, so loading the defaults must not bring the
  // deleted target back.
  s.UploadSettingsList().Delete(0);
  s.LoadEmptyItemsFromDefaults();
  EXPECT_EQ(s.UploadSettingsList().Count(), 0);
}

TEST(SettingsList, HasActive) {
  // The rows include an active entry behind an inactive one, so looking at the first entry alone
  // would fail.
  const struct {
    std::vector<bool> active;
    bool expected;
  } cases[] = {{{}, false}, {{false, false}, false}, {{false, true}, true}, {{true}, true}};
  for (const auto& c : cases) {
    TKovraSiteSettingsList list;
    for (bool a : c.active)
      list.Add(Target("T", a));
    EXPECT_EQ(list.HasActive(), c.expected) << c.active.size();
  }
}

TEST(SettingsList, OutOfRangeIndexRaises) {
  TKovraAuthorSettingsList list;
  EXPECT_THROW(list.Items(0), std::out_of_range);
  list.Add(TKovraAuthorSettings());
  EXPECT_NO_THROW(list.Items(0));
  // The index is signed, and -1 must raise; with one entry, 1 is already past the end.
  EXPECT_THROW(list.Items(-1), std::out_of_range);
  EXPECT_THROW(list.Items(1), std::out_of_range);
}

}  // namespace
}  // namespace kovra
