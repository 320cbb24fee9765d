// The rules the main window follows, tested without a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/kovra_card_caption.h"
#include "model/kovra_command_rules.h"
#include "model/kovra_keyword_break.h"
#include "model/kovra_mnemonics.h"
#include "model/kovra_photo.h"
#include "model/kovra_photo_fields.h"
#include "model/kovra_photo_properties.h"
#include "model/kovra_photos.h"
#include "model/kovra_tick_rule.h"
#include "model/kovra_upright.h"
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

// Select all, Select none and Invert selection as steps, on lists that are
// all, some or none ticked.
TEST(TickRule, CommandSteps) {
  struct TCase {
    const char* before;
    TTickStep step;
    const char* after;
  };
  const TCase cases[] = {
      {"x.x..", TickAll(), "xxxxx"},
      {"xxxxx", TickAll(), "xxxxx"},
      {"", TickAll(), ""},
      {"x.x..", TickNone(), "....."},
      {".....", TickNone(), "....."},
      {"x.x..", TickInverted(), ".x.xx"},
      {"xxxxx", TickInverted(), "....."},
  };
  for (const TCase& c : cases) {
    auto settings = test::DefaultSettings();
    TPhotosList list(true, *settings);
    for (const char tick : std::string(c.before)) {
      const int index = list.Add(std::make_unique<TPhoto>(*settings));
      list.ChangeChecked(index, tick == 'x');
    }
    ApplyTickStep(list, c.step);
    EXPECT_EQ(Ticks(list), c.after) << c.before << " step " << static_cast<int>(c.step.Kind);
  }
}

TEST(CommandRules, OnlyTheTextCommandsLeaveTheTypedTextUncommitted) {
  using C = TCommand;
  for (int i = 0; i <= static_cast<int>(C::Outbox); ++i) {
    const auto command = static_cast<C>(i);
    const bool in_field =
        command == C::DataCopy || command == C::DataCut || command == C::DataPaste;
    EXPECT_EQ(CommitsEditsFirst(command), !in_field) << "command " << i;
  }
}

TEST(CommandRules, EnablingByPhotosTicksAndState) {
  using C = TCommand;
  const std::set<C> always = {C::AddFromFolder, C::AddFromFile, C::Exit,    C::Settings,
                              C::About,         C::DataCopy,    C::DataCut, C::DataPaste,
                              C::Templates,     C::Outbox};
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
       {C::SelectAll, C::SelectNone, C::InvertSelection, C::Copy, C::Remove, C::Save, C::Upload,
        C::ApplyTemplate}},
      {"some ticked, alike, copied before",
       {false, 3, 2, false, true},
       {C::SelectAll, C::SelectNone, C::InvertSelection, C::Copy, C::Paste, C::Remove, C::Save,
        C::Upload, C::ApplyTemplate}},
      {"all ticked, differing",
       {false, 3, 3, true, true},
       {C::SelectNone, C::InvertSelection, C::Paste, C::Remove, C::Save, C::Upload,
        C::ApplyTemplate}},
  };
  for (const TCase& c : cases) {
    for (int i = 0; i <= static_cast<int>(C::Outbox); ++i) {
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

TEST(KeywordBreak, ReturnSeparatesKeywords) {
  struct TCase {
    const char* before;  // text left of the cursor
    const char* after;   // text right of it
    const char* result;  // the field's text after Return
  };
  const TCase cases[] = {
      {"storm", "", "storm, "},
      {"storm", "rain", "storm, rain"},
      {"storm", " rain", "storm, rain"},
      {"storm  ", "", "storm, "},  // blanks typed after the keyword are taken
      {"storm \t", "rain", "storm, rain"},
      {"", "", ""},  // no keyword to end
      {"   ", "storm", "   storm"},
      {"storm,", "", "storm,"},  // already separated
      {"storm; ", "", "storm; "},
      {"storm", ", rain", "storm, rain"},
      {"storm", "  ;rain", "storm  ;rain"},
      {"new york", "", "new york, "},
      {"гроза", "дождь", "гроза, дождь"},
  };
  for (const TCase& c : cases) {
    const std::string before = c.before;
    const TKeywordBreak step = KeywordBreak(before, c.after);
    ASSERT_LE(step.TrimBefore, before.size());
    const std::string result =
        before.substr(0, before.size() - step.TrimBefore) + step.Insert + c.after;
    EXPECT_EQ(result, c.result) << "'" << c.before << "|" << c.after << "'";
  }
}

TEST(CardCaptions, LongestFirst) {
  EXPECT_EQ(CardCaptions(6000, 4000),
            (std::vector<std::string>{"6000x4000 (24.0MP)", "6000x4000", "24.0MP"}));
  EXPECT_EQ(CardCaptions(4000, 6000),
            (std::vector<std::string>{"4000x6000 (24.0MP)", "4000x6000", "24.0MP"}));
  EXPECT_EQ(CardCaptions(64, 48), (std::vector<std::string>{"64x48 (0.0MP)", "64x48", "0.0MP"}));
  EXPECT_EQ(CardCaptions(1, 1), (std::vector<std::string>{"1x1 (0.0MP)", "0.0MP", "1x1"}));
  for (const auto& [width, height] : {std::pair{6000, 4000}, std::pair{1, 1}, std::pair{0, 0}}) {
    const std::vector<std::string> captions = CardCaptions(width, height);
    for (std::size_t i = 1; i < captions.size(); ++i)
      EXPECT_LE(captions[i].size(), captions[i - 1].size()) << width << "x" << height;
  }
}

TEST(Mnemonics, OneLetterPerCaptionInAnyScript) {
  struct TCase {
    std::vector<std::string> captions;
    std::vector<std::string> marked;
  };
  const TCase cases[] = {
      {{"Add folder", "Add file", "Remove", "Save", "Upload", "Exit"},
       {"&Add folder", "Add &file", "&Remove", "&Save", "&Upload", "&Exit"}},
      {{"Select all", "Select none", "Invert selection", "Copy", "Paste", "Settings"},
       {"&Select all", "Select &none", "&Invert selection", "&Copy", "&Paste", "S&ettings"}},
      // Letter case does not make a second letter: "a" after "A" is taken.
      {{"Add", "add all"}, {"&Add", "a&dd all"}},
      {{"Файл", "Правка", "Справка"}, {"&Файл", "&Правка", "&Справка"}},
      {{"Сохранить", "Снять выделение", "сброс"}, {"&Сохранить", "Снять &выделение", "с&брос"}},
      {{"Café", "Cafe"}, {"&Café", "C&afe"}},
      // Nothing free: the caption stays plain; a literal "&" is kept as one.
      {{"ab", "ba", "Ab"}, {"&ab", "&ba", "Ab"}},
      {{"Q&A", "A"}, {"&Q&&A", "&A"}},
      {{"— x", "1 2"}, {"— &x", "&1 2"}},
      {{}, {}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(WithMnemonics(c.captions), c.marked) << ::testing::PrintToString(c.captions);
}

// A picture is stored as the camera held it; the turn must bring every
// orientation's stored picture back to the scene. The stored picture of each
// orientation is built from the definition of the tag: which side of the
// scene the stored first row and first column show.
TEST(UprightTurn, BringsEveryOrientationBackUpright) {
  using TGrid = std::vector<std::string>;  // rows of one-letter pixels
  const TGrid scene{"abc", "def"};         // 3 wide, 2 high
  const int w = 3;
  const int h = 2;
  const auto at = [&](int x, int y) {
    return scene[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
  };
  // Stored pixel (column c, row r) for each orientation.
  const auto stored = [&](int orientation) {
    const bool swapped = orientation >= 5;
    const int rows = swapped ? w : h;
    const int cols = swapped ? h : w;
    TGrid grid(static_cast<std::size_t>(rows), std::string(static_cast<std::size_t>(cols), ' '));
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        char pixel = ' ';
        switch (orientation) {
          case 1:
            pixel = at(c, r);
            break;  // top, left
          case 2:
            pixel = at(w - 1 - c, r);
            break;  // top, right
          case 3:
            pixel = at(w - 1 - c, h - 1 - r);
            break;  // bottom, right
          case 4:
            pixel = at(c, h - 1 - r);
            break;  // bottom, left
          case 5:
            pixel = at(r, c);
            break;  // left, top
          case 6:
            pixel = at(w - 1 - r, c);
            break;  // right, top
          case 7:
            pixel = at(w - 1 - r, h - 1 - c);
            break;  // right, bottom
          case 8:
            pixel = at(r, h - 1 - c);
            break;  // left, bottom
        }
        grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = pixel;
      }
    return grid;
  };
  const auto mirrored = [](const TGrid& grid) {
    TGrid result = grid;
    for (std::string& row : result)
      std::reverse(row.begin(), row.end());
    return result;
  };
  const auto turned_clockwise = [](const TGrid& grid) {
    const std::size_t rows = grid.size();
    const std::size_t cols = grid.front().size();
    TGrid result(cols, std::string(rows, ' '));
    for (std::size_t r = 0; r < rows; ++r)
      for (std::size_t c = 0; c < cols; ++c)
        result[c][rows - 1 - r] = grid[r][c];
    return result;
  };
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const TUprightTurn turn = UprightTurnFor(orientation);
    ASSERT_GE(turn.QuarterTurns, 0);
    ASSERT_LE(turn.QuarterTurns, 3);
    TGrid picture = stored(orientation);
    if (turn.Mirror)
      picture = mirrored(picture);
    for (int i = 0; i < turn.QuarterTurns; ++i)
      picture = turned_clockwise(picture);
    EXPECT_EQ(picture, scene) << "orientation " << orientation;
  }
  for (const int unknown : {0, 9, -1, 255})
    EXPECT_EQ(UprightTurnFor(unknown), TUprightTurn{}) << unknown;
}

}  // namespace
}  // namespace kovra
