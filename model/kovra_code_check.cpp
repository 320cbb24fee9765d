/*
 * Collects the codes still standing in the photos' text and keyword fields and words them as
 * message lines. Each entry points at its photo and field, while the code itself is copied out of
 * a text that lives for one pass of the loop.
 */
#include "model/kovra_code_check.h"

#include "model/kovra_code_expansion.h"
#include "model/kovra_field_names.h"
#include "model/kovra_photo.h"
#include "settings/kovra_strings.h"

namespace kovra {

std::vector<TCodeLeft> FindCodesLeft(std::span<const TPhoto* const> photos,
                                     const TCodeTable& table) {
  std::vector<TCodeLeft> left;
  for (const TPhoto* photo : photos) {
    for (const TPhotoField& field : PhotoFields()) {
      if (field.Kind != TFieldKind::Text && field.Kind != TFieldKind::Keywords)
        continue;
      // The language matters because a code may have a text for one language and none for another.
      const TTextLanguage language = LanguageOf(field);
      const std::string text = field.GetText(*photo);
      for (const TCodeAt& at : FindCodes(text, table.Delimiter()))
        left.push_back({photo, &field, text.substr(at.start, at.end - at.start),
                        ResolveCode(table, at, language) != nullptr});
    }
  }
  return left;
}

std::string CodesLeftMessage(std::span<const TCodeLeft> entries) {
  std::string text;
  for (const TCodeLeft& e : entries) {
    // Breaks go between entries, so the message does not end with one.
    if (!text.empty())
      text += '\n';
    text += Tr(e.known ? rs::CodeNotExpanded : rs::CodeUnknown,
               {PhotoDisplayName(*e.photo), FieldDisplayName(*e.field), e.written});
  }
  return text;
}

}  // namespace kovra
