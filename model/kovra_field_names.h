// How the checks name a field and a photo to the user.
#pragma once

#include <string>

#include "model/kovra_photo_fields.h"

namespace kovra {

class TPhoto;

// The field's caption in the editor with its language, translated:
// "Headline in English", "City in the national language", "Country".
std::string FieldDisplayName(const TPhotoField& field);

// The photo's file name without its folder.
std::string PhotoDisplayName(const TPhoto& photo);

}  // namespace kovra
