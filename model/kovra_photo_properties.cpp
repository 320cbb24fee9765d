/*
 * Moves field values from a photo into a property set, between two sets, and back into a photo as
 * edits. The loops reach text members through the field table's member pointers; the date has a
 * null pointer there and is handled apart.
 */
#include "model/kovra_photo_properties.h"

#include "model/kovra_photo.h"
#include "model/kovra_photo_fields.h"
#include "model/kovra_utils.h"

namespace kovra {

void TPhotoProperties::ClearProperties() {
  for (const TPhotoField& field : PhotoFields())
    if (field.TextMember != nullptr)
      (this->*field.TextMember).Clear();
  DateCreated.Clear();
}

bool TPhotoProperties::IsCombo() const {
  for (const TPhotoField& field : PhotoFields())
    if (field.TextMember != nullptr && (this->*field.TextMember).IsNull &&
        (this->*field.TextMember).IsMulti)
      return true;
  return DateCreated.IsNull && DateCreated.IsMulti;
}

void TPhotoProperties::FillFromPhoto(const TPhoto& photo) {
  for (const TPhotoField& field : PhotoFields()) {
    if (field.TextMember != nullptr)
      (this->*field.TextMember).Fill(field.GetText(photo));
    else
      DateCreated.Fill(photo.DateCreated());
  }
}

// English keywords are set before national ones: an English-only word from the national field then
// joins the list already replaced, instead of being wiped by that replacement.
void TPhotoProperties::UpdatePhoto(TPhoto& photo) const {
  // The table's order is fixed: it decides how keywords typed into the wrong
  // language field end up when both keyword fields were edited.
  for (const TPhotoField& field : PhotoFields()) {
    if (field.TextMember == nullptr) {
      if (DateCreated.IsEdited())
        photo.SetDateCreated(DateCreated.NewValue);
      continue;
    }
    const TStringProperty& member = this->*field.TextMember;
    if (!member.IsEdited())
      continue;
    if (field.English)
      field.SetText(photo, GetEngOnly(member.NewValue));
    else
      field.SetText(photo, member.NewValue);
  }
}

// With as_edit the source's OldValue becomes the NewValue here, while this set's OldValue and
// flags stay; otherwise whole properties are copied.
void TPhotoProperties::CopyFrom(const TPhotoProperties& source, bool as_edit) {
  for (const TPhotoField& field : PhotoFields()) {
    if (field.TextMember == nullptr)
      continue;
    if (as_edit)
      (this->*field.TextMember).NewValue = (source.*field.TextMember).OldValue;
    else
      this->*field.TextMember = source.*field.TextMember;
  }
  if (!as_edit)
    DateCreated = source.DateCreated;
  else if (settings_.ReplaceDate() && CheckCanChangeDate())
    DateCreated.NewValue = source.DateCreated.OldValue;
}

bool CommitFieldText(TStringProperty& field, std::string_view text, bool typed) {
  // Empty text here leaves the mixed values alone and reports no commit. Once "Oslo" has been
  // committed both flags are false, so a later empty text is accepted as a value.
  if (field.IsNull && field.IsMulti && text.empty())
    return false;
  if (typed)
    field.NewValue = std::string(text);
  field.IsNull = false;
  field.IsMulti = false;
  return true;
}

}  // namespace kovra
