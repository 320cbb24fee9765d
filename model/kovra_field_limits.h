// The lengths IPTC readers keep. The IIM gives most text datasets a maximum
// length in bytes, and agency systems that read IPTC cut a longer value there
// (a Cyrillic letter is two bytes in UTF-8). The program still writes the
// whole text (XMP has no limit); these rules let the editor show a field's
// use before it passes the limit and let the upload check name the photos
// and fields that an agency would cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/kovra_photo_fields.h"

namespace kovra {

class TPhoto;

// One record-2 dataset and its IIM maximum length in bytes.
struct TIIMDataset {
  std::uint8_t number;
  std::string_view name;  // the IIM name, as IPTC tools show it
  std::size_t max_bytes;
};

namespace iim {
inline constexpr TIIMDataset kCategory{15, "Category", 3};
inline constexpr TIIMDataset kKeywords{25, "Keywords", 64};
inline constexpr TIIMDataset kSpecialInstructions{40, "Special Instructions", 256};
inline constexpr TIIMDataset kByline{80, "By-line", 32};
inline constexpr TIIMDataset kCity{90, "City", 32};
inline constexpr TIIMDataset kProvinceState{95, "Province/State", 32};
inline constexpr TIIMDataset kCountryName{101, "Country/Primary Location Name", 64};
inline constexpr TIIMDataset kHeadline{105, "Headline", 256};
inline constexpr TIIMDataset kCopyrightNotice{116, "Copyright Notice", 128};
inline constexpr TIIMDataset kCaption{120, "Caption/Abstract", 2000};
}  // namespace iim

// The datasets whose limit a field's text is measured against, the one with
// the smallest limit first. An English field (and the country and category)
// is written to these datasets. The headline is measured against Headline
// (2:105, 256 bytes), the dataset agencies file as the headline: it is also
// copied into Object Name (2:05), whose 64 bytes would warn on nearly every
// headline although no agency takes its headline from there. A national
// field is written to XMP only, and an agency that files it through IPTC
// puts it into its English twin's dataset and cuts it there. Keyword limits
// hold for each keyword. The date has none: it is always the eight digits of
// 2:55.
std::span<const TIIMDataset* const> FieldDatasets(const TPhotoField& field);

// A field's use of its limit.
struct TFieldUse {
  std::size_t bytes = 0;  // the text's UTF-8 bytes; for keywords the longest keyword's
  std::size_t limit = 0;  // the smallest limit of the field's datasets; 0 when none
  const TIIMDataset* dataset = nullptr;  // the dataset of that limit; null when none
  std::string keyword;                   // keyword fields: the longest keyword

  bool Over() const { return limit != 0 && bytes > limit; }
  // Four fifths of the limit or more: from here on the editor shows the use.
  bool Near() const { return limit != 0 && bytes * 5 >= limit * 4; }
};

// The use of text typed into a field. Keyword text is split as the photo's
// setter splits it (keyword_delimiters: TPhoto::KeywordDelimiters()). Never
// throws (apart from running out of memory).
TFieldUse FieldByteUse(const TPhotoField& field, std::string_view text,
                       const std::vector<std::string>& keyword_delimiters);
// The use of the photo's value of the field.
TFieldUse FieldByteUse(const TPhotoField& field, const TPhoto& photo);

// "70 of 64 bytes", for the editor beside a field that nears or passes its
// limit; translated.
std::string FieldUseText(const TFieldUse& use);

// One value longer than its dataset's limit.
struct TOverLimit {
  const TPhoto* photo = nullptr;       // null for the by-line
  const TPhotoField* field = nullptr;  // null for the by-line
  const TIIMDataset* dataset = nullptr;
  std::size_t bytes = 0;
  std::string value;  // the keyword over its limit, or the by-line; empty for other fields
};

// Every field of the photos over its limit, photo by photo in the given
// order and field by field in tag order; each keyword over the limit is an
// entry of its own. The photos must outlive the result.
std::vector<TOverLimit> FieldsOverLimit(std::span<const TPhoto* const> photos);
// The by-line (BuildByline of the author the photos are written with) over
// the By-line limit, or nothing.
std::vector<TOverLimit> BylineOverLimit(std::string_view byline);

// The lines the upload check shows, one per entry, translated:
// "IMG_1.jpg, City in English: 40 bytes, City (2:90) keeps 32". Empty
// for no entries.
std::string OverLimitMessage(std::span<const TOverLimit> entries);

}  // namespace kovra
