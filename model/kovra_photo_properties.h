// The aggregate the editor panel works on: one member per editable field,
// holding either the value every ticked photo shares or the state that they
// differ. Pushing it back changes, in every ticked photo, exactly the fields
// that were edited.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "base/kovra_dates.h"
#include "settings/kovra_settings_items.h"

namespace kovra {

class TPhoto;

// One field. After filling:
//   IsNull  IsMulti
//   true    false    no photo contributed (just cleared)
//   false   false    one photo; OldValue is its value
//   false   true     several photos, all with OldValue
//   true    true     several photos with different values; values empty
// A member counts as edited when NewValue differs from OldValue. The empty
// value is the empty text for texts and the null date (kNullDate) for the date;
// a member that was never cleared holds "" or 0.
template <typename T>
struct TProperty {
  T OldValue{};
  T NewValue{};
  bool IsNull = false;
  bool IsMulti = false;

  bool IsEdited() const { return NewValue != OldValue; }
  // Empty values and the "no photo" state.
  void Clear() {
    OldValue = NewValue = Empty();
    IsNull = true;
    IsMulti = false;
  }
  // Adds one photo's value (the filling rule of the table above).
  void Fill(const T& value) {
    if (IsNull && !IsMulti) {
      OldValue = NewValue = value;
      IsNull = false;
    } else if (value != OldValue) {
      // Once the photos differ the member stays so: OldValue is empty now, and
      // only an empty value could match it, so the flags are kept as they are.
      OldValue = NewValue = Empty();
      IsNull = true;
      IsMulti = true;
    } else {
      IsMulti = true;
    }
  }

 private:
  static T Empty() {
    if constexpr (std::is_same_v<T, TDateTime>)
      return kNullDate;
    else
      return T{};
  }
};

using TStringProperty = TProperty<std::string>;
using TDateProperty = TProperty<TDateTime>;

class TPhotoProperties {
 public:
  // The members hold empty values (date 0) with both flags false. The
  // settings must outlive the aggregate.
  explicit TPhotoProperties(const TKovraSettings& settings) : settings_(settings) {}
  TPhotoProperties(const TPhotoProperties&) = delete;
  TPhotoProperties& operator=(const TPhotoProperties&) = delete;

  const TKovraSettings& Settings() const { return settings_; }

  TStringProperty CaptionEng, CaptionNat;
  TStringProperty HeadlineEng, HeadlineNat;
  TStringProperty KeywordsEng, KeywordsNat;  // keyword text, printed with ", "
  TStringProperty StateEng, StateNat;
  TStringProperty CityEng, CityNat;
  TStringProperty InstructionsEng, InstructionsNat;
  TStringProperty CopyrightEng, CopyrightNat;
  TStringProperty Country;
  TDateProperty DateCreated;
  TStringProperty Category;

  // Every member to the "no photo" state: empty texts, the null date.
  void ClearProperties();
  // True when the ticked photos differ in some field (some member has both
  // IsNull and IsMulti).
  bool IsCombo() const;

  // Adds one photo to every member (the photo's keyword text for keywords).
  void FillFromPhoto(const TPhoto& photo);
  // Calls the photo's setter for every edited member, in the order of the
  // field table (kovra_photo_fields.h): headline, caption, keywords, state,
  // city, instructions, copyright (each English then national), country,
  // date, category. English values first lose every character outside ASCII
  // (GetEngOnly).
  void UpdatePhoto(TPhoto& photo) const;

  // as_edit false (copy): every member takes all four values of the source.
  // as_edit true (paste): every text member's NewValue becomes the source's
  // OldValue; the date only when the setting ReplaceDate is on and the date
  // may be changed (CheckCanChangeDate).
  void CopyFrom(const TPhotoProperties& source, bool as_edit);

 private:
  const TKovraSettings& settings_;
};

// Takes what the user left in an editor field into its member: text is the
// field's text, typed whether the user changed it since it was shown (a value
// shown is never rewritten by merely entering and leaving the field). An
// emptied field of photos that differ keeps their values: false, nothing
// changes. Otherwise a typed text becomes NewValue and the member no longer
// stands for "no photo" or "several values" (IsNull and IsMulti false). Never
// throws.
bool CommitFieldText(TStringProperty& field, std::string_view text, bool typed);

}  // namespace kovra
