// The check before saving and uploading: photos whose text fields still
// hold a code, one that the code files do not have (it stayed as typed and
// was marked) or one that was never expanded (pasted, set from outside, or
// typed before the files were loaded).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "model/kovra_code_table.h"
#include "model/kovra_photo_fields.h"

namespace kovra {

class TPhoto;

struct TCodeLeft {
  const TPhoto* photo = nullptr;
  const TPhotoField* field = nullptr;
  std::string written;  // the code as it stands in the text, delimiters included
  bool known = false;   // the table could replace it in this field
};

// Every code left in the fourteen text fields (keywords as their text) of
// the photos, photo by photo in the given order, field by field in tag
// order, left to right. The photos and the table must outlive the result.
// Never throws (apart from running out of memory).
std::vector<TCodeLeft> FindCodesLeft(std::span<const TPhoto* const> photos,
                                     const TCodeTable& table);

// The lines the check shows, one per entry, translated: 'IMG_1.jpg,
// Caption in English: "\xx\" is not a known code'. Empty for no entries.
std::string CodesLeftMessage(std::span<const TCodeLeft> entries);

}  // namespace kovra
