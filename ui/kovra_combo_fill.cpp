/*
 * Puts the item lists built in the outer kovra namespace into Qt combo boxes and reads the user's
 * choice back. The Fill functions all end in ApplyComboList, while the Chosen functions work from
 * the shown text.
 */
#include "ui/kovra_combo_fill.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "ui/kovra_toolkit.h"

namespace kovra::ui {

void ApplyComboList(QComboBox& combo, const TComboList& list) {
  // Filling is not a choice of the user: the change handlers stay quiet.
  const QSignalBlocker blocker(combo);
  combo.clear();
  for (const std::string& item : list.Items)
    combo.addItem(ToQString(item));
  // Comes after the loop because adding the first item to an empty combo box makes that item
  // current, which would override a selection of -1.
  combo.setCurrentIndex(list.Selected);
}

void FillComboBox(QComboBox& combo, std::span<const TCodeAndNameRecord> table) {
  ApplyComboList(combo, kovra::FillComboBox(table));
}

void FillCategoryList(const TKovraSettings& settings, QComboBox& combo) {
  ApplyComboList(combo, kovra::FillCategoryList(settings.DefaultCategory()));
}

void FillCountryList(const TKovraSettings& settings, QComboBox& combo) {
  ApplyComboList(combo, kovra::FillCountryList(settings.Language(), settings.DefaultCountry()));
}

void FillThumbSizesList(QComboBox& combo, int height, int width) {
  // The kovra:: prefix is needed, as this namespace's function of the same name hides the outer
  // one.
  ApplyComboList(combo, kovra::FillThumbSizesList(height, width));
}

std::string ChosenCountry(const QComboBox& combo) {
  return combo.currentIndex() < 0 ? std::string() : ToStdString(combo.currentText());
}

std::string ChosenCategoryCode(const QComboBox& combo) {
  return combo.currentIndex() < 0 ? std::string()
                                  : CategoryCodeOfName(ToStdString(combo.currentText()));
}

}  // namespace kovra::ui
