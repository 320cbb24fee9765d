/*
 * Ties each editor field to its TPhoto accessors and its property-set member. Small templates take
 * a member function as a template argument and so become plain functions, whose addresses fit the
 * pointers in a table row. Callers walk the constant table or look up a row by tag or name, and
 * must test a row's pointers before using them, since the date row has none.
 */
#include "model/kovra_photo_fields.h"

#include <array>

#include "model/kovra_photo.h"

namespace kovra {

namespace {

using P = TPhotoProperties;

// Returns a copy although the getter gives a reference, so that it shares one signature with
// KeywordTextOf and both fit GetText.
template <const std::string& (TPhoto::*Get)() const>
std::string TextOf(const TPhoto& photo) {
  return (photo.*Get)();
}
template <std::string (TPhoto::*Get)() const>
std::string KeywordTextOf(const TPhoto& photo) {
  return (photo.*Get)();
}
template <void (TPhoto::*Set)(std::string_view)>
void SetTextOf(TPhoto& photo, std::string_view value) {
  (photo.*Set)(value);
}
// The reference is to the photo's own list, so it is valid only while the photo lives.
template <const TKeywordList& (TPhoto::*Get)() const>
const TKeywordList& KeywordsOf(const TPhoto& photo) {
  return (photo.*Get)();
}

// Builds a row with a null keyword getter. The braces fill TPhotoField by position, so a new
// member order there must be followed here.
constexpr TPhotoField Text(int tag, std::string_view name, bool english,
                           std::string (*get)(const TPhoto&),
                           void (*set)(TPhoto&, std::string_view), TStringProperty P::*member,
                           TFieldKind kind = TFieldKind::Text) {
  return {tag, name, kind, english, get, set, nullptr, member};
}

// The row with tag n must stand at index n - 1, because the lookup by tag indexes instead of
// searching. Keyword rows are written out because Text would leave their list getter null.
const std::array<TPhotoField, 17> kFields{{
    Text(1, "HeadlineEng", true, TextOf<&TPhoto::HeadlineEng>, SetTextOf<&TPhoto::SetHeadlineEng>,
         &P::HeadlineEng),
    Text(2, "HeadlineNat", false, TextOf<&TPhoto::HeadlineNat>, SetTextOf<&TPhoto::SetHeadlineNat>,
         &P::HeadlineNat),
    Text(3, "CaptionEng", true, TextOf<&TPhoto::CaptionEng>, SetTextOf<&TPhoto::SetCaptionEng>,
         &P::CaptionEng),
    Text(4, "CaptionNat", false, TextOf<&TPhoto::CaptionNat>, SetTextOf<&TPhoto::SetCaptionNat>,
         &P::CaptionNat),
    {5, "KeywordsEng", TFieldKind::Keywords, true, KeywordTextOf<&TPhoto::GetKeywordsEng>,
     SetTextOf<&TPhoto::SetKeywordsEng>, KeywordsOf<&TPhoto::KeywordsEng>, &P::KeywordsEng},
    {6, "KeywordsNat", TFieldKind::Keywords, false, KeywordTextOf<&TPhoto::GetKeywordsNat>,
     SetTextOf<&TPhoto::SetKeywordsNat>, KeywordsOf<&TPhoto::KeywordsNat>, &P::KeywordsNat},
    Text(7, "StateEng", true, TextOf<&TPhoto::StateEng>, SetTextOf<&TPhoto::SetStateEng>,
         &P::StateEng),
    Text(8, "StateNat", false, TextOf<&TPhoto::StateNat>, SetTextOf<&TPhoto::SetStateNat>,
         &P::StateNat),
    Text(9, "CityEng", true, TextOf<&TPhoto::CityEng>, SetTextOf<&TPhoto::SetCityEng>, &P::CityEng),
    Text(10, "CityNat", false, TextOf<&TPhoto::CityNat>, SetTextOf<&TPhoto::SetCityNat>,
         &P::CityNat),
    Text(11, "InstructionsEng", true, TextOf<&TPhoto::InstructionsEng>,
         SetTextOf<&TPhoto::SetInstructionsEng>, &P::InstructionsEng),
    Text(12, "InstructionsNat", false, TextOf<&TPhoto::InstructionsNat>,
         SetTextOf<&TPhoto::SetInstructionsNat>, &P::InstructionsNat),
    Text(13, "CopyrightEng", true, TextOf<&TPhoto::CopyrightEng>,
         SetTextOf<&TPhoto::SetCopyrightEng>, &P::CopyrightEng),
    Text(14, "CopyrightNat", false, TextOf<&TPhoto::CopyrightNat>,
         SetTextOf<&TPhoto::SetCopyrightNat>, &P::CopyrightNat),
    Text(15, "Country", false, TextOf<&TPhoto::Country>, SetTextOf<&TPhoto::SetCountry>,
         &P::Country, TFieldKind::Choice),
    {16, "DateCreated", TFieldKind::Date, false, nullptr, nullptr, nullptr, nullptr},
    Text(17, "Category", false, TextOf<&TPhoto::Category>, SetTextOf<&TPhoto::SetCategory>,
         &P::Category, TFieldKind::Choice),
}};

}  // namespace

std::span<const TPhotoField> PhotoFields() {
  return kFields;
}

// Tag 16 gives index 15, the date; 0 and 18 give null. The range is tested before the cast, so a
// negative tag never becomes a huge index.
const TPhotoField* FindPhotoField(int tag) {
  return tag >= 1 && tag <= static_cast<int>(kFields.size())
             ? &kFields[static_cast<std::size_t>(tag - 1)]
             : nullptr;
}

// Names match byte for byte, so "headlineeng" finds nothing.
const TPhotoField* FindPhotoField(std::string_view name) {
  for (const TPhotoField& field : kFields)
    if (field.Name == name)
      return &field;
  return nullptr;
}

}  // namespace kovra
