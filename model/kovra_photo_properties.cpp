#include "model/kovra_photo_properties.h"

#include "model/kovra_photo.h"
#include "model/kovra_utils.h"

namespace kovra {

namespace {

// The sixteen text members (all but the date), for the operations that treat
// them alike.
constexpr TStringProperty TPhotoProperties::*kTextMembers[] = {
    &TPhotoProperties::CaptionEng,      &TPhotoProperties::CaptionNat,
    &TPhotoProperties::HeadlineEng,     &TPhotoProperties::HeadlineNat,
    &TPhotoProperties::KeywordsEng,     &TPhotoProperties::KeywordsNat,
    &TPhotoProperties::StateEng,        &TPhotoProperties::StateNat,
    &TPhotoProperties::CityEng,         &TPhotoProperties::CityNat,
    &TPhotoProperties::InstructionsEng, &TPhotoProperties::InstructionsNat,
    &TPhotoProperties::CopyrightEng,    &TPhotoProperties::CopyrightNat,
    &TPhotoProperties::Country,         &TPhotoProperties::Category,
};

}  // namespace

void TPhotoProperties::ClearProperties() {
  for (auto member : kTextMembers)
    (this->*member).Clear();
  DateCreated.Clear();
}

bool TPhotoProperties::IsCombo() const {
  for (auto member : kTextMembers)
    if ((this->*member).IsNull && (this->*member).IsMulti)
      return true;
  return DateCreated.IsNull && DateCreated.IsMulti;
}

void TPhotoProperties::FillFromPhoto(const TPhoto& photo) {
  CaptionEng.Fill(photo.CaptionEng());
  CaptionNat.Fill(photo.CaptionNat());
  HeadlineEng.Fill(photo.HeadlineEng());
  HeadlineNat.Fill(photo.HeadlineNat());
  KeywordsEng.Fill(photo.GetKeywordsEng());
  KeywordsNat.Fill(photo.GetKeywordsNat());
  StateEng.Fill(photo.StateEng());
  StateNat.Fill(photo.StateNat());
  CityEng.Fill(photo.CityEng());
  CityNat.Fill(photo.CityNat());
  InstructionsEng.Fill(photo.InstructionsEng());
  InstructionsNat.Fill(photo.InstructionsNat());
  CopyrightEng.Fill(photo.CopyrightEng());
  CopyrightNat.Fill(photo.CopyrightNat());
  Country.Fill(photo.Country());
  DateCreated.Fill(photo.DateCreated());
  Category.Fill(photo.Category());
}

void TPhotoProperties::UpdatePhoto(TPhoto& photo) const {
  using TSetter = void (TPhoto::*)(std::string_view);
  struct TMember {
    const TStringProperty& property;
    TSetter setter;
    bool english;
  };
  // The order is fixed: it decides how keywords typed into the wrong
  // language field end up when both keyword fields were edited.
  const TMember before_date[] = {
      {HeadlineEng, &TPhoto::SetHeadlineEng, true},
      {HeadlineNat, &TPhoto::SetHeadlineNat, false},
      {CaptionEng, &TPhoto::SetCaptionEng, true},
      {CaptionNat, &TPhoto::SetCaptionNat, false},
      {KeywordsEng, &TPhoto::SetKeywordsEng, true},
      {KeywordsNat, &TPhoto::SetKeywordsNat, false},
      {StateEng, &TPhoto::SetStateEng, true},
      {StateNat, &TPhoto::SetStateNat, false},
      {CityEng, &TPhoto::SetCityEng, true},
      {CityNat, &TPhoto::SetCityNat, false},
      {InstructionsEng, &TPhoto::SetInstructionsEng, true},
      {InstructionsNat, &TPhoto::SetInstructionsNat, false},
      {CopyrightEng, &TPhoto::SetCopyrightEng, true},
      {CopyrightNat, &TPhoto::SetCopyrightNat, false},
      {Country, &TPhoto::SetCountry, false},
  };
  for (const TMember& m : before_date) {
    if (!m.property.IsEdited())
      continue;
    if (m.english)
      (photo.*m.setter)(GetEngOnly(m.property.NewValue));
    else
      (photo.*m.setter)(m.property.NewValue);
  }
  if (DateCreated.IsEdited())
    photo.SetDateCreated(DateCreated.NewValue);
  if (Category.IsEdited())
    photo.SetCategory(Category.NewValue);
}

void TPhotoProperties::CopyFrom(const TPhotoProperties& source, bool as_edit) {
  if (!as_edit) {
    for (auto member : kTextMembers)
      this->*member = source.*member;
    DateCreated = source.DateCreated;
    return;
  }
  for (auto member : kTextMembers)
    (this->*member).NewValue = (source.*member).OldValue;
  if (settings_.ReplaceDate() && CheckCanChangeDate())
    DateCreated.NewValue = source.DateCreated.OldValue;
}

}  // namespace kovra
