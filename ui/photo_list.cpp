/*
 * Answers questions about the whole list from the Facts of each position; an empty list gives 0 or
 * false.
 */
#include "ui/photo_list.h"

namespace kovra::ui {

int IPhotoList::CheckedCount() const {
  int checked = 0;
  for (int index = 0; index < Count(); ++index)
    checked += Facts(index).IsChecked ? 1 : 0;
  return checked;
}

bool IPhotoList::IsModified() const {
  for (int index = 0; index < Count(); ++index)
    if (Facts(index).IsModified)
      return true;
  return false;
}

bool IPhotoList::IsCheckedModified() const {
  for (int index = 0; index < Count(); ++index) {
    // Taken once, so both flags come from one call.
    const TPhotoFacts facts = Facts(index);
    if (facts.IsChecked && facts.IsModified)
      return true;
  }
  return false;
}

}  // namespace kovra::ui
