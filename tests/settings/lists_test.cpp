/*
 * Checks the fixed tables of categories, languages and sources, the lookups into them, and the
 * lists built for combo boxes. Lookups return an index into the table or -1; the Fill functions
 * return the items together with the selected index, again -1 for none. The plain Lists tests
 * count on no translator being set and so see English, while ListsTranslated sets one for its own
 * tests and removes it afterwards. Positions, sizes and neighbours are pinned as numbers, so a
 * change to a table must be matched here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "settings/kovra_lists.h"
#include "settings/kovra_strings.h"

namespace kovra {
namespace {

// Pins a translation for the test's duration.
class ListsTranslated : public ::testing::Test {
 protected:
  void SetUp() override {
    // Returns nullopt for texts it does not know, and those stay English, as "Shutterstock" and
    // "English" do in the tests below.
    SetTranslator([](std::string_view english) -> std::optional<std::string> {
      if (english == "Other")
        return "Другой";
      if (english == "Russian")
        return "Русский";
      if (english == "News")  // a category description; the category name must stay English
        return "Новости";
      return std::nullopt;
    });
  }
  // Runs after a failed test too, so the plain Lists tests do not meet these translations.
  void TearDown() override { SetTranslator(nullptr); }
};

TEST(Lists, CodesAreUniqueAndCategoriesInTheirPlaces) {
  std::set<std::string_view> codes;
  for (const auto& c : CategoriesArray)
    EXPECT_TRUE(codes.insert(c.Code).second) << c.Code;
  // Pins a few rows by position. A category added or removed before one of them shifts it and
  // fails the test.
  const struct {
    int index;
    std::string_view code, name, description;
  } anchors[] = {
      {0, "", "Not set", "Undefined category"},
      {1, "ANI", "Animals", "Portraits of domestic and wild animals and stories and features"},
      {14, "NEW", "News", "News"},
      {18, "SCI", "Science/Technology", "Science/Technology"},
      {20, "STO", "Stock", "Slick 'stock' images people/places/objects"},
      {24, "NAT", "Nature", "Nature"},
  };
  for (const auto& a : anchors) {
    const auto& r = CategoriesArray[a.index];
    EXPECT_EQ(r.Code, a.code);
    EXPECT_EQ(r.Name, a.name);
    EXPECT_EQ(Tr(r.Description), a.description);
  }
  // The agency's own source has to stay first in the table.
  EXPECT_EQ(SourcesArray[0].Code, kAgencySourceCode);
  EXPECT_EQ(SourcesArray[0].Name(), "Halvane");
}

// Both lookups trim the ends and ignore letter case, but blanks inside count, so "NE W" is not
// found. Empty text finds category 0 by code, since that code is empty, but nothing by name, since
// its name is "Not set".
TEST(Lists, FindCategorieByCodeAndName) {
  const struct {
    std::string text;
    int by_code, by_name;
  } cases[] = {
      {"", 0, -1},           {"   \t", 0, -1},
      {" new ", 14, -1},     {"NEW", 14, -1},
      {"\tnat\r\n", 24, -1}, {"NE W", -1, -1},
      {"news", -1, 14},      {" science/technology ", -1, 18},
      {"not set", -1, 0},    {"Not  set", -1, -1},
      {"TV STILLS", -1, 22}, {"XYZ", -1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindCategorieByCode(c.text), c.by_code) << "'" << c.text << "'";
    EXPECT_EQ(FindCategorieByName(c.text), c.by_name) << "'" << c.text << "'";
  }
}

// Unlike with categories, empty text finds nothing here. "Other" is found in both columns because
// the last source has it as its name and, apart from letter case, as its code.
TEST(Lists, FindByCodeAndNameInTables) {
  const struct {
    std::string text;
    std::span<const TCodeAndNameRecord> table;
    int by_code, by_name;
  } cases[] = {
      {"ru", LanguagesArray, 1, -1},
      {" EN ", LanguagesArray, 0, -1},
      {"russian", LanguagesArray, -1, 1},
      {"HLV", SourcesArray, 0, -1},
      {"shutterstock", SourcesArray, -1, 1},
      {"Other", SourcesArray, 3, 3},
      {"", SourcesArray, -1, -1},
      {"ftp", SourcesArray, -1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindByCode(c.text, c.table), c.by_code) << c.text;
    EXPECT_EQ(FindByName(c.text, c.table), c.by_name) << c.text;
  }
}

// Names are compared in the language shown, so the English "Other" is no longer found by name,
// while its code still is.
TEST_F(ListsTranslated, NamesAreLookedUpAsShown) {
  EXPECT_EQ(FindByName("Other", SourcesArray), -1);
  EXPECT_EQ(FindByName(" Другой ", SourcesArray), 3);
  EXPECT_EQ(FindByCode("other", SourcesArray), 3);
  EXPECT_EQ(FindByName("Русский", LanguagesArray), 1);
  // Fixed names do not go through the catalogue.
  EXPECT_EQ(FindCategorieByName("News"), 14);
  EXPECT_EQ(Tr(CategoriesArray[14].Description), "Новости");
}

TEST_F(ListsTranslated, FillComboBoxShowsTranslatedNames) {
  const TComboList sources = FillComboBox(SourcesArray);
  EXPECT_EQ(sources.Items,
            (std::vector<std::string>{"Halvane", "Shutterstock", "Zentaro", "Другой"}));
  // FillComboBox selects nothing by itself.
  EXPECT_EQ(sources.Selected, -1);
  EXPECT_EQ(FillComboBox(LanguagesArray).Items, (std::vector<std::string>{"English", "Русский"}));
}

// Stricter than FindCategorieByCode, which trims and ignores case: "new" selects nothing here,
// though the lookup by code would give 14. The empty code selects the first row, "Not set".
TEST(Lists, FillCategoryListSelectsExactCodeOnly) {
  const struct {
    std::string default_category;
    int selected;
  } cases[] = {
      {"NEW", 14}, {"new", -1}, {" NEW", -1}, {"", 0}, {"ANI", 1}, {"NAT", 24}, {"XYZ", -1},
  };
  for (const auto& c : cases) {
    const TComboList list = FillCategoryList(c.default_category);
    EXPECT_EQ(list.Selected, c.selected) << c.default_category;
    // Ends the test on a wrong size, so front and back are not called on an empty list.
    ASSERT_EQ(list.Items.size(), CategoriesArray.size());
    EXPECT_EQ(list.Items.front(), "Not set");
    EXPECT_EQ(list.Items.back(), "Nature");
  }
}

TEST(Lists, FillCountryListOrdersByLanguage) {
  const struct {
    std::string language, default_country;
    // Only the first items, compared as a prefix; {""} checks just the blank entry on top.
    std::vector<std::string> head;
    // The default country is matched without regard to letter case but is not trimmed: "russia" is
    // found, " Russia" is not. An empty default selects the blank entry at 0.
    int selected;
  } cases[] = {
      {"ru", "", {"", "Russia", "Afghanistan"}, 0},
      {"ru", "russia", {"", "Russia", "Afghanistan"}, 1},
      {"en", "", {"", "Afghanistan", "Albania"}, 0},
      {"", "Afghanistan", {"", "Afghanistan"}, 1},
      {"RU", "", {"", "Afghanistan"}, 0},  // the language code must match exactly
      {"ru_RU", "", {"", "Afghanistan"}, 0},
      {"en", "UNITED KINGDOM (UK)", {""}, 187},
      {"en", "Atlantis", {""}, -1},
      {"en", " Russia", {""}, -1},
  };
  for (const auto& c : cases) {
    const TComboList list = FillCountryList(c.language, c.default_country);
    // The blank entry and 197 countries, whatever the language: for "ru" Russia is moved to the
    // top, not repeated there.
    ASSERT_EQ(list.Items.size(), 198u) << c.language;
    EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), list.Items.begin())) << c.language;
    EXPECT_EQ(std::count(list.Items.begin(), list.Items.end(), "Russia"), 1) << c.language;
    EXPECT_EQ(list.Selected, c.selected) << c.language << "/" << c.default_country;
    EXPECT_EQ(list.Items.back(), "Zimbabwe");
  }
  // Outside Russian the country keeps its alphabetical place.
  const auto en = FillCountryList("en", "Russia");
  // Guards the neighbours read below: a selection of -1 would index outside the list.
  ASSERT_GT(en.Selected, 1);
  EXPECT_EQ(en.Items[en.Selected - 1], "Romania");
  EXPECT_EQ(en.Items[en.Selected], "Russia");
  EXPECT_EQ(en.Items[en.Selected + 1], "Rwanda");
  // With "Russia" on top, it is missing between its neighbours.
  const auto ru = FillCountryList("ru", "Romania");
  ASSERT_GT(ru.Selected, 1);
  EXPECT_EQ(ru.Items[ru.Selected + 1], "Rwanda");
}

// Height comes first and both numbers must match: 120 and 160 select "120 x 160", the same two
// swapped select nothing, and neither does a width one pixel off.
TEST(Lists, FillThumbSizesListSelectsHeightThenWidth) {
  const struct {
    int height, width, selected;
  } cases[] = {
      {120, 160, 0}, {160, 120, -1}, {960, 1280, 4}, {480, 640, 2}, {480, 641, -1}, {0, 0, -1},
  };
  for (const auto& c : cases) {
    const TComboList list = FillThumbSizesList(c.height, c.width);
    EXPECT_EQ(list.Selected, c.selected) << c.height << "x" << c.width;
    EXPECT_EQ(list.Items, (std::vector<std::string>{"120 x 160", "240 x 320", "480 x 640",
                                                    "720 x 960", "960 x 1280"}));
  }
}

}  // namespace
}  // namespace kovra
