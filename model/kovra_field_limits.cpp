/*
 * Measures field values in bytes against the limits of IIM datasets and words the results for the
 * user. FieldDatasets maps a field's tag to its dataset. FieldByteUse uses that for one field,
 * from typed text or from a photo, while FieldsOverLimit scans all fields of many photos.
 * BylineOverLimit yields the same kind of record without a photo, and OverLimitMessage picks its
 * wording by which parts of a record are filled.
 */
#include "model/kovra_field_limits.h"

#include <algorithm>
#include <array>

#include "model/kovra_field_names.h"
#include "model/kovra_keywords.h"
#include "model/kovra_photo.h"
#include "settings/kovra_strings.h"

namespace kovra {

namespace {

// Per tag: the datasets the English value is measured against (and its
// national twin with it), the smallest limit first.
constexpr std::array<const TIIMDataset*, 1> kHeadline{&iim::kHeadline};
constexpr std::array<const TIIMDataset*, 1> kCaption{&iim::kCaption};
constexpr std::array<const TIIMDataset*, 1> kKeywords{&iim::kKeywords};
constexpr std::array<const TIIMDataset*, 1> kState{&iim::kProvinceState};
constexpr std::array<const TIIMDataset*, 1> kCity{&iim::kCity};
constexpr std::array<const TIIMDataset*, 1> kInstructions{&iim::kSpecialInstructions};
constexpr std::array<const TIIMDataset*, 1> kCopyright{&iim::kCopyrightNotice};
constexpr std::array<const TIIMDataset*, 1> kCountry{&iim::kCountryName};
constexpr std::array<const TIIMDataset*, 1> kCategory{&iim::kCategory};

std::string Number(std::size_t n) {
  return std::to_string(n);
}

// A field without a dataset still gets its byte count, but dataset and limit keep their defaults.
TFieldUse UseOf(const TPhotoField& field, std::size_t bytes, std::string keyword) {
  TFieldUse use;
  use.bytes = bytes;
  use.keyword = std::move(keyword);
  const auto datasets = FieldDatasets(field);
  if (!datasets.empty()) {
    use.dataset = datasets.front();
    use.limit = use.dataset->max_bytes;
  }
  return use;
}

// The limit holds for each keyword, so the longest one decides: "ab" and "abcd" give 4 bytes and
// "abcd". Among equally long ones the first is kept; an empty list gives 0 bytes.
TFieldUse KeywordUse(const TPhotoField& field, const TKeywordList& keywords) {
  std::string longest;
  for (const std::string& keyword : keywords)
    if (keyword.size() > longest.size())
      longest = keyword;
  // Taken before the call, because arguments are evaluated in no fixed order and the move could
  // empty the string first.
  const std::size_t bytes = longest.size();
  return UseOf(field, bytes, std::move(longest));
}

// "City (2:90)", "Category (2:15)".
std::string DatasetName(const TIIMDataset& dataset) {
  // Pads to two digits, so dataset 5 reads "2:05".
  std::string number = Number(dataset.number);
  if (number.size() < 2)
    number.insert(0, "0");
  return std::string(dataset.name) + " (2:" + number + ")";
}

}  // namespace

// Mostly two neighbouring tags, a field and its twin, share a dataset; 15 and 17 stand alone.
// Other tags get an empty span, which callers take as having no limit.
std::span<const TIIMDataset* const> FieldDatasets(const TPhotoField& field) {
  switch (field.Tag) {
    case 1:
    case 2:
      return kHeadline;
    case 3:
    case 4:
      return kCaption;
    case 5:
    case 6:
      return kKeywords;
    case 7:
    case 8:
      return kState;
    case 9:
    case 10:
      return kCity;
    case 11:
    case 12:
      return kInstructions;
    case 13:
    case 14:
      return kCopyright;
    case 15:
      return kCountry;
    case 17:
      return kCategory;
    default:
      return {};
  }
}

TFieldUse FieldByteUse(const TPhotoField& field, std::string_view text,
                       const std::vector<std::string>& keyword_delimiters) {
  if (field.Kind == TFieldKind::Keywords)
    return KeywordUse(field, StrToKeywords(text, keyword_delimiters));
  if (field.Kind == TFieldKind::Date)
    return {};
  // size() counts bytes, not letters: "Москва" in UTF-8 uses 12.
  return UseOf(field, text.size(), {});
}

TFieldUse FieldByteUse(const TPhotoField& field, const TPhoto& photo) {
  if (field.Kind == TFieldKind::Keywords)
    return KeywordUse(field, field.GetKeywords(photo));
  if (field.Kind == TFieldKind::Date)
    return {};
  return UseOf(field, field.GetText(photo).size(), {});
}

std::string FieldUseText(const TFieldUse& use) {
  return Tr(rs::FieldUseBytes, {Number(use.bytes), Number(use.limit)});
}

// A value exactly at the limit passes. The results keep the photo pointers, so the photos must
// outlive them.
std::vector<TOverLimit> FieldsOverLimit(std::span<const TPhoto* const> photos) {
  std::vector<TOverLimit> found;
  for (const TPhoto* photo : photos) {
    for (const TPhotoField& field : PhotoFields()) {
      const auto datasets = FieldDatasets(field);
      if (datasets.empty())
        continue;
      const TIIMDataset* dataset = datasets.front();
      if (field.Kind == TFieldKind::Keywords) {
        // Each keyword that is too long gets its own entry, so one field may give several.
        for (const std::string& keyword : field.GetKeywords(*photo))
          if (keyword.size() > dataset->max_bytes)
            found.push_back({photo, &field, dataset, keyword.size(), keyword});
        continue;
      }
      const std::size_t bytes = field.GetText(*photo).size();
      // The value stays empty here, which tells OverLimitMessage that this is not a keyword.
      if (bytes > dataset->max_bytes)
        found.push_back({photo, &field, dataset, bytes, {}});
    }
  }
  return found;
}

std::vector<TOverLimit> BylineOverLimit(std::string_view byline) {
  if (byline.size() <= iim::kByline.max_bytes)
    return {};
  // The null photo marks the entry as a byline for OverLimitMessage.
  return {{nullptr, nullptr, &iim::kByline, byline.size(), std::string(byline)}};
}

std::string OverLimitMessage(std::span<const TOverLimit> entries) {
  std::string text;
  for (const TOverLimit& e : entries) {
    const std::string dataset = DatasetName(*e.dataset);
    const std::string bytes = Number(e.bytes);
    const std::string limit = Number(e.dataset->max_bytes);
    std::string line;
    // Must be tested before the value: a byline has a value too and would otherwise reach the
    // keyword branch, which dereferences photo and field.
    if (!e.photo)
      line = Tr(rs::OverLimitByline, {e.value, bytes, dataset, limit});
    else if (!e.value.empty())
      line = Tr(rs::OverLimitKeyword, {PhotoDisplayName(*e.photo), FieldDisplayName(*e.field),
                                       e.value, bytes, dataset, limit});
    else
      line = Tr(rs::OverLimitField,
                {PhotoDisplayName(*e.photo), FieldDisplayName(*e.field), bytes, dataset, limit});
    // Puts line breaks between entries only, so the message does not end with one; no entries give
    // an empty text.
    if (!text.empty())
      text += '\n';
    text += line;
  }
  return text;
}

}  // namespace kovra
