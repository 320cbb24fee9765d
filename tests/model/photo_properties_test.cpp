/*
 * Exercises the records that stand between an edit form and the ticked photos of a list. A fill
 * reads the ticked photos into an old and a new value per property, with two flags telling whether
 * there is a common value and whether several photos were read. A push goes the other way and acts
 * on properties whose new value differs from the old one, so each test fills first and then edits
 * new values. The last test copies one record into another, both in full and as a paste.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/kovra_process.h"
#include "model/kovra_photos.h"
#include "tests/model/model_test_util.h"

namespace kovra {
namespace {

// Expected content of one string property. Null alone means no photo was read, multi alone means
// several photos agree, and both together mean they differ.
struct State {
  std::string old_value, new_value;
  bool is_null, is_multi;
};

// Callers run this in loops, so the label goes on every check to tell which case failed.
void ExpectState(const TStringProperty& p, const State& s, const std::string& where) {
  EXPECT_EQ(p.OldValue, s.old_value) << where;
  EXPECT_EQ(p.NewValue, s.new_value) << where;
  EXPECT_EQ(p.IsNull, s.is_null) << where;
  EXPECT_EQ(p.IsMulti, s.is_multi) << where;
}

TEST(PhotoProperties, CreatedAndClearedStates) {
  auto settings = test::DefaultSettings();
  TPhotoProperties props(*settings);
  // A fresh record is not null and its dates are 0; only ClearProperties sets the null flag and
  // moves dates to kNullDate.
  ExpectState(props.CaptionEng, {"", "", false, false}, "created");
  EXPECT_EQ(props.DateCreated.OldValue, 0);
  props.ClearProperties();
  ExpectState(props.Category, {"", "", true, false}, "cleared");
  EXPECT_EQ(props.DateCreated.OldValue, kNullDate);
  EXPECT_EQ(props.DateCreated.NewValue, kNullDate);
  // A combo needs null and multi together, and a cleared record has only null.
  EXPECT_FALSE(props.IsCombo());
}

TEST(PhotoProperties, FillingGivesTheFourStates) {
  struct Case {
    const char* name;
    std::vector<std::string> values;  // one per ticked photo
    State state;
  };
  // In the last case A and B already differ, which leaves the held value empty. The empty captions
  // that follow equal that held value, yet must not turn the state back to alike.
  const Case cases[] = {
      {"no photo", {}, {"", "", true, false}},
      {"one photo", {"A"}, {"A", "A", false, false}},
      {"all alike", {"A", "A", "A"}, {"A", "A", false, true}},
      {"they differ", {"A", "B", "A"}, {"", "", true, true}},
      {"empty and a value", {"", "Moscow"}, {"", "", true, true}},
      {"differing stays differing", {"A", "B", "", ""}, {"", "", true, true}},
  };
  for (const auto& c : cases) {
    auto settings = test::DefaultSettings();
    TPhotosList list(true, *settings);
    list.Add(std::make_unique<TPhoto>(*settings));  // never ticked
    // If the fill counted this photo, "one photo" would come out as differing instead of as A.
    list.Items(0).SetCaptionEng("unticked");
    for (const auto& v : c.values) {
      const int i = list.Add(std::make_unique<TPhoto>(*settings));
      list.Items(i).SetCaptionEng(v);
      list.Items(i).SetIsChecked(true);
    }
    list.FillPropertiesFromCheckedPhotos();
    ExpectState(list.Properties().CaptionEng, c.state, c.name);
    // The photos differ in nothing but the caption, so the caption alone decides whether the whole
    // record is a combo.
    EXPECT_EQ(list.Properties().IsCombo(), c.state.is_null && c.state.is_multi) << c.name;
  }
}

TEST(PhotoProperties, DatesAndKeywordsFill) {
  auto settings = test::DefaultSettings();
  TPhotosList list(true, *settings);
  for (int i = 0; i < 2; ++i) {
    list.Add(std::make_unique<TPhoto>(*settings));
    list.Items(i).SetIsChecked(true);
  }
  list.Items(0).SetDateCreated(43000);
  list.Items(1).SetDateCreated(43001);
  list.Items(0).SetKeywordsEng("a, b");
  list.Items(1).SetKeywordsEng("b, a");
  list.FillPropertiesFromCheckedPhotos();
  EXPECT_EQ(list.Properties().DateCreated.OldValue, kNullDate);
  EXPECT_EQ(list.Properties().DateCreated.NewValue, kNullDate);
  EXPECT_TRUE(list.Properties().DateCreated.IsNull && list.Properties().DateCreated.IsMulti);
  ExpectState(list.Properties().KeywordsEng, {"", "", true, true}, "other order differs");

  // The second fill has to start afresh: the differing state left by the first one must not stick.
  list.Items(1).SetDateCreated(43000);
  // The semicolon text parses to the same two keywords as "a, b", and the property shows them in
  // the printed form.
  list.Items(1).SetKeywordsEng("a;b");
  list.FillPropertiesFromCheckedPhotos();
  EXPECT_EQ(list.Properties().DateCreated.OldValue, 43000);
  EXPECT_FALSE(list.Properties().DateCreated.IsNull);
  ExpectState(list.Properties().KeywordsEng, {"a, b", "a, b", false, true}, "printed alike");
  EXPECT_FALSE(list.Properties().IsCombo());
}

TEST(PhotoProperties, PushingCallsOnlyTheEditedSetters) {
  auto settings = test::DefaultSettings();
  TPhotosList list(true, *settings);
  for (int i = 0; i < 3; ++i) {
    list.Add(std::make_unique<TPhoto>(*settings));
    // Ticks the first two photos; the third is the control that a push must not reach.
    list.Items(i).SetIsChecked(i < 2);
  }
  // Makes old and new values equal everywhere, so that only the assignments below count as edits.
  list.FillPropertiesFromCheckedPhotos();
  auto& props = list.Properties();
  props.CityNat.NewValue = "Москва";
  props.CaptionEng.NewValue = "Пожар Fire в Moscow";        // pasted Cyrillic in an English field
  props.HeadlineNat.NewValue = props.HeadlineNat.OldValue;  // not edited
  list.UpdateCheckedPhotosFromProperties();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(list.Items(i).CityNat(), "Москва");
    // Only the Cyrillic letters go, the blanks around them stay: one in front of Fire and two
    // before Moscow.
    EXPECT_EQ(list.Items(i).CaptionEng(), " Fire  Moscow");
  }
  EXPECT_EQ(list.Items(2).CityNat(), "") << "unticked photos are left alone";
  EXPECT_EQ(list.Items(2).CaptionEng(), "");
}

TEST(PhotoProperties, PushingMarksOnlyPhotosWhoseValueChanges) {
  auto settings = test::DefaultSettings();
  TPhotosList list(true, *settings);
  for (int i = 0; i < 2; ++i) {
    list.Add(std::make_unique<TPhoto>(*settings));
    list.Items(i).SetIsChecked(true);
  }
  // The reference is taken once; later fills are seen through it.
  auto& props = list.Properties();
  list.FillPropertiesFromCheckedPhotos();
  // Nothing edited: pushing changes nothing at all.
  list.UpdateCheckedPhotosFromProperties();
  EXPECT_FALSE(list.IsModified());
  // An edited empty city onto photos that hold none: still no change.
  props.CityNat.OldValue = "x";
  props.CityNat.NewValue = "";
  list.UpdateCheckedPhotosFromProperties();
  EXPECT_FALSE(list.IsModified());
  // A keyword edit in the national field files English words in English.
  list.FillPropertiesFromCheckedPhotos();
  // One word of each kind: the Cyrillic one stays national, forest moves to the English list, and
  // the marker word is dropped without setting the flag.
  props.KeywordsNat.NewValue = "лес, forest, zahvn";
  list.UpdateCheckedPhotosFromProperties();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(list.Items(i).GetKeywordsNat(), "лес");
    EXPECT_EQ(list.Items(i).GetKeywordsEng(), "forest");
    EXPECT_FALSE(list.Items(i).IsZAdvisory());
  }
  // English keyword text loses its Cyrillic characters before parsing.
  list.FillPropertiesFromCheckedPhotos();
  // What remains is "fire, " and the empty item after the comma yields no keyword. The forest
  // filed by the previous push is replaced.
  props.KeywordsEng.NewValue = "fire, пожар";
  list.UpdateCheckedPhotosFromProperties();
  EXPECT_EQ(list.Items(0).GetKeywordsEng(), "fire");
}

TEST(PhotoProperties, CopyAndPaste) {
  auto settings = test::DefaultSettings();
  TPhotoProperties source(*settings), copy(*settings), target(*settings);
  source.ClearProperties();
  source.CaptionEng = {"Old", "New", false, true};
  source.DateCreated = {43000, 43001, false, false};
  // With false the copy is complete: both values and both flags come over, including the null flag
  // that a fresh record does not have.
  copy.CopyFrom(source, false);
  EXPECT_EQ(copy.CaptionEng.OldValue, "Old");
  EXPECT_EQ(copy.CaptionEng.NewValue, "New");
  EXPECT_TRUE(copy.CaptionEng.IsMulti);
  EXPECT_EQ(copy.DateCreated.NewValue, 43001);
  EXPECT_TRUE(copy.HeadlineEng.IsNull);

  struct Case {
    const char* name;
    bool replace_date;
    bool admin;
    TDateTime expected_date;
  };
  // A paste takes the date only when the setting and the command line switch are both on.
  for (const auto& c :
       {Case{"plain", false, false, 42000}, Case{"setting only", true, false, 42000},
        Case{"admin only", false, true, 42000}, Case{"setting and admin", true, true, 43000}}) {
    // The records were built before this change, so CopyFrom has to consult the settings at the
    // time of the call.
    settings->SetReplaceDate(c.replace_date);
    process::SetArguments(c.admin ? std::vector<std::string>{"-FieldTechView"}
                                  : std::vector<std::string>{});
    // The target is shared by all cases, so each one rebuilds it to drop what the previous paste
    // left.
    target.ClearProperties();
    target.CaptionEng = {"Mine", "Mine", false, false};
    target.DateCreated = {42000, 42000, false, false};
    // A paste writes only new values. Mine stays as the old value, so the pasted Old differs from
    // it and counts as an edit.
    target.CopyFrom(copy, true);
    EXPECT_EQ(target.CaptionEng.OldValue, "Mine") << c.name;
    EXPECT_EQ(target.CaptionEng.NewValue, "Old") << c.name << ": the source's common value";
    EXPECT_FALSE(target.CaptionEng.IsMulti) << c.name << ": flags stay";
    // A replaced date is the 43000 the source held as its old value, not its edited 43001.
    EXPECT_EQ(target.DateCreated.NewValue, c.expected_date) << c.name;
    EXPECT_EQ(target.DateCreated.OldValue, 42000) << c.name;
  }
  // The arguments belong to the whole process and would otherwise carry over into later tests.
  process::SetArguments({});
}

}  // namespace
}  // namespace kovra
