// The rules the main window follows, tested without a window.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "model/kovra_command_rules.h"
#include "model/kovra_photo.h"
#include "model/kovra_photo_fields.h"
#include "model/kovra_photo_properties.h"
#include "model/kovra_photos.h"
#include "model/kovra_tick_rule.h"
#include "model/kovra_utils.h"
#include "settings/kovra_lists.h"
#include "tests/model/model_test_util.h"

namespace kovra {
namespace {

// Ticks of a list as "x" (ticked) and "." per photo.
std::string Ticks(const TPhotosList& list) {
  std::string ticks;
  for (int i = 0; i < list.Count(); ++i)
    ticks += list.Items(i).IsChecked() ? 'x' : '.';
  return ticks;
}

TEST(TickRule, ClicksWithTheModifierKeys) {
  struct TCase {
    const char* before;
    int index, anchor;
    bool control, shift;
    const char* after;
  };
  const TCase cases[] = {
      {"xx.x..", 4, 0, false, false, "....x."},  // a plain click ticks that photo alone
      {"......", 0, 0, false, false, "x....."},
      {"x..x..", 3, 0, true, false, "x....."},  // Control unticks a ticked photo...
      {"x.....", 2, 0, true, false, "x.x..."},  // ...and ticks an unticked one
      {"x.....", 4, 1, false, true, ".xxxx."},  // Shift: the range from the anchor
      {"x....x", 1, 4, false, true, ".xxxx."},  // in either direction
      {"..x...", 2, 2, false, true, "..x..."},  // a range of one
      {"x.....", 3, 0, true, true, "x..x.."},   // Control wins over Shift
  };
  for (const TCase& c : cases) {
    auto settings = test::DefaultSettings();
    TPhotosList list(true, *settings);
    const std::string before = c.before;
    for (char tick : before) {
      const int index = list.Add(std::make_unique<TPhoto>(*settings));
      list.ChangeChecked(index, tick == 'x');
    }
    ApplyTickStep(list, TickStepFor(c.index, c.anchor, c.control, c.shift));
    EXPECT_EQ(Ticks(list), c.after) << c.before << " click " << c.index << " anchor " << c.anchor
                                    << " control " << c.control << " shift " << c.shift;
  }
}

TEST(CommandRules, EnablingByPhotosTicksAndState) {
  using C = TCommand;
  const std::set<C> always = {C::AddFromFolder, C::AddFromFile, C::Exit,    C::Settings,
                              C::About,         C::DataCopy,    C::DataCut, C::DataPaste};
  struct TCase {
    const char* name;
    TCommandFacts facts;
    std::set<C> enabled;  // besides the ones always enabled when not busy
  };
  const TCase cases[] = {
      {"nothing loaded", {false, 0, 0, false, true}, {}},
      {"loaded, none ticked", {false, 3, 0, false, true}, {C::SelectAll, C::InvertSelection}},
      {"some ticked, alike, nothing copied",
       {false, 3, 1, false, false},
       {C::SelectAll, C::SelectNone, C::InvertSelection, C::Copy, C::Remove, C::Save, C::Upload}},
      {"some ticked, alike, copied before",
       {false, 3, 2, false, true},
       {C::SelectAll, C::SelectNone, C::InvertSelection, C::Copy, C::Paste, C::Remove, C::Save,
        C::Upload}},
      {"all ticked, differing",
       {false, 3, 3, true, true},
       {C::SelectNone, C::InvertSelection, C::Paste, C::Remove, C::Save, C::Upload}},
  };
  for (const TCase& c : cases) {
    for (int i = 0; i <= static_cast<int>(C::DataPaste); ++i) {
      const auto command = static_cast<C>(i);
      const bool expected = always.contains(command) || c.enabled.contains(command);
      EXPECT_EQ(IsCommandEnabled(command, c.facts), expected) << c.name << ", command " << i;
      TCommandFacts busy = c.facts;
      busy.Busy = true;
      EXPECT_FALSE(IsCommandEnabled(command, busy)) << c.name << " (busy), command " << i;
    }
  }
}

TEST(CommitRule, FieldTextIntoTheProperty) {
  struct TCase {
    const char* name;
    bool is_null, is_multi;  // the member's state before
    std::string text;        // what the field holds
    bool typed;
    bool committed;
    std::string new_value;  // the member's NewValue after (it held "old" before)
  };
  const TCase cases[] = {
      {"typed over one photo", false, false, "new", true, true, "new"},
      {"shown, not typed", false, false, "new", false, true, "old"},
      {"emptied over one photo", false, false, "", true, true, ""},
      {"emptied over photos that differ", true, true, "", true, false, "old"},
      {"left empty over photos that differ", true, true, "", false, false, "old"},
      {"typed over photos that differ", true, true, "new", true, true, "new"},
      {"typed over photos that share a value", false, true, "new", true, true, "new"},
  };
  for (const TCase& c : cases) {
    TStringProperty field;
    field.OldValue = "";
    field.NewValue = "old";
    field.IsNull = c.is_null;
    field.IsMulti = c.is_multi;
    EXPECT_EQ(CommitFieldText(field, c.text, c.typed), c.committed) << c.name;
    EXPECT_EQ(field.NewValue, c.new_value) << c.name;
    // Committed or not, a member that took the text no longer stands for
    // several values; one that refused it keeps its state.
    EXPECT_EQ(field.IsNull, c.committed ? false : c.is_null) << c.name;
    EXPECT_EQ(field.IsMulti, c.committed ? false : c.is_multi) << c.name;
  }
}

TEST(PhotoFields, TableMatchesThePhotoAndThePropertySet) {
  auto settings = test::DefaultSettings();
  TPhoto photo(*settings);
  TPhotoProperties properties(*settings);
  int tag = 0;
  for (const TPhotoField& field : PhotoFields()) {
    EXPECT_EQ(field.Tag, ++tag);
    EXPECT_EQ(FindPhotoField(field.Tag), &field);
    EXPECT_EQ(FindPhotoField(field.Name), &field);
    const bool eng = field.Name.ends_with("Eng");
    EXPECT_EQ(field.English, eng) << field.Name;
    if (field.Kind == TFieldKind::Date) {
      EXPECT_EQ(field.Name, "DateCreated");
      EXPECT_EQ(field.TextMember, nullptr);
      continue;
    }
    // The setter, the getter and the property member belong to one field:
    // a value set through the table reads back through it, and filling the
    // property set from the photo shows it in the table's member.
    // National keywords are filed by their script: only non-ASCII text stays
    // in the national list.
    const std::string value = (field.English ? "v" : "в") + std::to_string(tag);
    field.SetText(photo, value);
    EXPECT_EQ(field.GetText(photo), value) << field.Name;
    if (field.Kind == TFieldKind::Keywords) {
      EXPECT_EQ(field.GetKeywords(photo).Items(), std::vector<std::string>{value}) << field.Name;
    }
  }
  EXPECT_EQ(tag, 17);
  properties.ClearProperties();
  properties.FillFromPhoto(photo);
  for (const TPhotoField& field : PhotoFields())
    if (field.TextMember != nullptr) {
      EXPECT_EQ((properties.*field.TextMember).OldValue, field.GetText(photo)) << field.Name;
    }
  EXPECT_EQ(FindPhotoField(0), nullptr);
  EXPECT_EQ(FindPhotoField(18), nullptr);
  EXPECT_EQ(FindPhotoField("Headline"), nullptr);
}

TEST(PhotoFields, PushingDropsNonAsciiFromEnglishFieldsOnly) {
  auto settings = test::DefaultSettings();
  TPhoto photo(*settings);
  TPhotoProperties properties(*settings);
  properties.ClearProperties();
  properties.FillFromPhoto(photo);
  for (const TPhotoField& field : PhotoFields())
    if (field.Kind == TFieldKind::Text)
      (properties.*field.TextMember).NewValue = "Café";
  properties.UpdatePhoto(photo);
  for (const TPhotoField& field : PhotoFields())
    if (field.Kind == TFieldKind::Text) {
      EXPECT_EQ(field.GetText(photo), field.English ? "Caf" : "Café") << field.Name;
    }
}

TEST(Lists, CategoryCodeOfName) {
  const std::pair<const char*, const char*> cases[] = {
      {"News", "NEW"}, {"  sports ", "SPO"}, {"Science/Technology", "SCI"}, {"Nonsense", ""},
      {"", ""},
  };
  for (const auto& [name, code] : cases)
    EXPECT_EQ(CategoryCodeOfName(name), code) << name;
}

}  // namespace
}  // namespace kovra
