// The language a text field holds: English fields take a code's English
// text and a template's English city, national fields the national ones.
#pragma once

#include "model/kovra_photo_fields.h"

namespace kovra {

enum class TTextLanguage { English, National };

// English for the English fields; National for the national ones and for
// the fields without a language (country, category, date).
inline TTextLanguage LanguageOf(const TPhotoField& field) {
  return field.English ? TTextLanguage::English : TTextLanguage::National;
}

}  // namespace kovra
