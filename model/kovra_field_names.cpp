/*
 * Builds the names the checks show to the user. A field's tag picks its row caption, which is
 * translated first and then placed as the argument of a translated phrase naming the language.
 */
#include "model/kovra_field_names.h"

#include <filesystem>

#include "model/kovra_photo.h"
#include "settings/kovra_strings.h"

namespace kovra {

namespace {

// The editor's caption of the row a field is in (tags come in pairs for the
// fourteen bilingual fields).
const TResString& RowCaption(const TPhotoField& field) {
  switch (field.Tag) {
    case 1:
    case 2:
      return rs::FieldHeadline;
    case 3:
    case 4:
      return rs::FieldCaption;
    case 5:
    case 6:
      return rs::FieldKeywords;
    case 7:
    case 8:
      return rs::FieldState;
    case 9:
    case 10:
      return rs::FieldCity;
    case 11:
    case 12:
      return rs::FieldInstructions;
    case 13:
    case 14:
      return rs::FieldCopyright;
    case 15:
      return rs::FieldCountry;
    case 16:
      return rs::FieldDateCreated;
    // Any tag without a case of its own lands here, so a new field needs a case above or it is
    // shown as the category.
    default:
      return rs::FieldCategory;
  }
}

}  // namespace

std::string FieldDisplayName(const TPhotoField& field) {
  const std::string caption = Tr(RowCaption(field));
  // These kinds have no language twin, so the bare caption already names them.
  if (field.Kind == TFieldKind::Choice || field.Kind == TFieldKind::Date)
    return caption;
  return Tr(field.English ? rs::FieldInEnglish : rs::FieldInNational, {caption});
}

std::string PhotoDisplayName(const TPhoto& photo) {
  return std::filesystem::path(photo.FileName()).filename().string();
}

}  // namespace kovra
