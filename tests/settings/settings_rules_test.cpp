// The settings dialog's and kovra-cli's rules that need no window.
#include "settings/kovra_settings_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/kovra_catalogue.h"
#include "settings/kovra_strings.h"

namespace kovra {
namespace {

// Sets only the name and source, which together with the position decide whether a target may be
// removed; "hlv" is the agency's source.
TKovraSiteSettings Target(const std::string& name, const std::string& source) {
  TKovraSiteSettings t;
  t.UploadName = name;
  t.UploadSource = source;
  return t;
}

TEST(SettingsRules, TheAgencyTargetIsTheFirst) {
  EXPECT_TRUE(IsAgencyTargetIndex(0));
  EXPECT_FALSE(IsAgencyTargetIndex(1));
  EXPECT_FALSE(IsAgencyTargetIndex(-1));
}

// The built-in list gives the agency target back to a configuration without
// targets, and entry 0 is the agency's: a removal that would end in either
// is refused with its reason.
TEST(SettingsRules, WhichTargetsMayBeRemoved) {
  const TKovraSiteSettings halvane = Target("Halvane", "hlv");
  // The answer depends on what would be left. Without "Halvane" the first list is empty, the
  // second starts with another "hlv" target and is fine, and the third would start with "shutter"
  // and is refused. A name stands for every target that bears it, so removing "Two" from two such
  // targets would leave none and is refused like a single target.
  const struct {
    std::vector<TKovraSiteSettings> targets;
    std::string name;
    std::string refusal;  // empty: removed
  } cases[] = {
      {{halvane},
       "Halvane",
       "\"Halvane\" is the only upload target and is not removed: a configuration without "
       "targets gets the built-in agency target back. Add another target first."},
      {{halvane, Target("Agency", "hlv")}, "Halvane", ""},
      {{halvane, Target("Stock", "shutter")},
       "Halvane",
       "\"Halvane\" is not removed: the first target is the agency's, and \"Stock\" after it is "
       "not an agency target."},
      {{halvane, Target("Stock", "shutter")}, "Stock", ""},
      {{halvane, Target("Stock", "shutter"), Target("Stock", "other")}, "Stock", ""},
      {{halvane, Target("Stock", "shutter")}, "Nobody", "no target named \"Nobody\""},
      {{Target("Two", "other"), Target("Two", "other")},
       "Two",
       "\"Two\" is the only upload target and is not removed: a configuration without targets "
       "gets the built-in agency target back. Add another target first."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " of " + std::to_string(c.targets.size()));
    // No refusal comes back as nullopt and is turned into "" to match the table.
    EXPECT_EQ(TargetRemovalRefusal(c.targets, c.name).value_or(""), c.refusal);
  }
}

TEST(SettingsRules, LanguageFallbacks) {
  const struct {
    std::string code;
    int index;
  } by_code[] = {{"en", 0}, {"ru", 1}, {"", 0}, {"de", 0}, {" RU ", 1}};
  // Blanks and case are ignored, so " RU " gives 1; an empty or unknown code falls back to 0,
  // English.
  for (const auto& c : by_code)
    EXPECT_EQ(LanguageIndexOfCode(c.code), c.index) << c.code;

  const struct {
    std::string name;
    std::string code;
  } by_name[] = {
      {"English", "en"}, {"Russian", "ru"}, {"russian", "ru"}, {"", "en"}, {"Klingon", "en"}};
  for (const auto& c : by_name)
    EXPECT_EQ(LanguageCodeOfName(c.name), c.code) << c.name;

  // Names are compared as shown, in the interface language.
  SetTranslator([](std::string_view english) -> std::optional<std::string> {
    if (english == rs::LanguageRussian.english)
      return "Русский";
    return std::nullopt;
  });
  EXPECT_EQ(LanguageCodeOfName("Русский"), "ru");
  // While the translator is set, the shown name is the Russian one, so the English word matches
  // nothing and falls back to "en".
  EXPECT_EQ(LanguageCodeOfName("Russian"), "en");
  // The translator is shared by the whole process; left in place, it would change the names later
  // tests compare.
  SetTranslator(nullptr);
}

TEST(SettingsRules, ThumbnailSizeFallsBackToTheFirst) {
  // Index and text must agree, and the text gives height before width. Index 2 with "480 x 640" is
  // taken, but 2 with "100 x 100", or 5 with the text that belongs to 4, gives 120 by 160.
  const struct {
    int index;
    std::string shown;
    int height, width;
  } cases[] = {
      {2, "480 x 640", 480, 640}, {4, "960 x 1280", 960, 1280}, {2, "100 x 100", 120, 160},
      {-1, "", 120, 160},         {5, "960 x 1280", 120, 160},  {0, "120 x 160", 120, 160},
  };
  for (const auto& c : cases) {
    const TThumbSize size = ChosenThumbSize(c.index, c.shown);
    EXPECT_EQ(size.Height, c.height) << c.index << " " << c.shown;
    EXPECT_EQ(size.Width, c.width) << c.index << " " << c.shown;
  }
}

TEST(SettingsRules, DailyCounterTyped) {
  // The 7 passed below is the counter to keep when the text is not a whole 32-bit number: "12a"
  // gives 7, not 12, and "99999999999" is too large and is not clamped.
  const struct {
    std::string text;
    std::int32_t counter;
  } cases[] = {{"42", 42}, {" 5 ", 5}, {"+8", 8},          {"-3", -3},
               {"12a", 7}, {"", 7},    {"99999999999", 7}, {"0x10", 7}};
  for (const auto& c : cases)
    EXPECT_EQ(DailyCounterFromText(c.text, 7), c.counter) << c.text;
}

}  // namespace
}  // namespace kovra
