// The seventeen fields a photo shows in the editor, in one table: the name
// kovra-cli prints, how the field is read from and written to a photo, its
// member of the property set, its language and the editor's tag. The editor,
// kovra-cli and the property set iterate this table, so a field is added or
// changed in one place.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/kovra_dates.h"
#include "model/kovra_photo_properties.h"

namespace kovra {

class TKeywordList;
class TPhoto;

enum class TFieldKind {
  Text,      // free text (one line or several)
  Keywords,  // keyword text, one list of keywords in the photo
  Choice,    // a name or code chosen from a reference list
  Date,      // whole days (see kovra_dates.h)
};

struct TPhotoField {
  int Tag;                // 1..17, the editor control's tag; the table is in tag order
  std::string_view Name;  // "HeadlineEng", as kovra-cli names it
  TFieldKind Kind;
  // English fields hold 7-bit ASCII only (GetEngOnly on the way in); the
  // others are national or hold no language.
  bool English;
  // Text, keyword and choice fields: the photo's value as text (keywords
  // printed with ", ") and its setter; null for the date, which is the
  // photo's DateCreated.
  std::string (*GetText)(const TPhoto& photo);
  void (*SetText)(TPhoto& photo, std::string_view value);
  // Keyword fields: the photo's list; null for the others.
  const TKeywordList& (*GetKeywords)(const TPhoto& photo);
  // The property set's member; null for the date, which is DateMember.
  TStringProperty TPhotoProperties::*TextMember;
};

inline constexpr TDateProperty TPhotoProperties::*kDateMember = &TPhotoProperties::DateCreated;

// All seventeen, in tag order: headline, caption, keywords, state, city,
// instructions, copyright (each English, then national), country, date,
// category. This order is also the order in which edits reach a photo.
std::span<const TPhotoField> PhotoFields();
// The field with that tag or name, or null.
const TPhotoField* FindPhotoField(int tag);
const TPhotoField* FindPhotoField(std::string_view name);

}  // namespace kovra
