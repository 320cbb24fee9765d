// Fills the program's combo boxes from the reference lists: the items in
// order and the entry the settings preselect.
#pragma once

#include <span>
#include <string>

#include "settings/kovra_lists.h"
#include "settings/kovra_settings_items.h"

class QComboBox;

namespace kovra::ui {

// Replaces the combo box's items by list.Items and selects list.Selected
// (no entry selected when it is -1).
void ApplyComboList(QComboBox& combo, const TComboList& list);

// The shown names of a table (languages, upload sources), nothing selected.
void FillComboBox(QComboBox& combo, std::span<const TCodeAndNameRecord> table);
// The category names; selects DefaultCategory by its exact code.
void FillCategoryList(const TKovraSettings& settings, QComboBox& combo);
// The countries ("Russia" first under the Russian interface); selects
// DefaultCountry, ignoring letter case.
void FillCountryList(const TKovraSettings& settings, QComboBox& combo);
// The thumbnail sizes; selects the entry of that height and width.
void FillThumbSizesList(QComboBox& combo, int height, int width);

// What a country or category list filled above stands for: the chosen
// country's name, the chosen category's code; "" when nothing is chosen.
std::string ChosenCountry(const QComboBox& combo);
std::string ChosenCategoryCode(const QComboBox& combo);

}  // namespace kovra::ui
