// The reading half of the field mapping: which metadata block fills which
// field of a photo. TPhoto::FillPropertiesFromFileData runs it; this header
// names the marks it keeps, one bit per field found in the XMP packet, which
// keep the IPTC block from overriding what XMP already said.
#pragma once

#include <cstdint>

namespace kovra::readmark {
inline constexpr int kHeadlineEng = 0, kHeadlineNat = 1;
inline constexpr int kCaptionEng = 2, kCaptionNat = 3;
inline constexpr int kKeywordsEng = 4, kKeywordsNat = 5;
inline constexpr int kStateEng = 6, kStateNat = 7;
inline constexpr int kCityEng = 8, kCityNat = 9;
inline constexpr int kInstructionsEng = 10, kInstructionsNat = 11;
inline constexpr int kCopyrightEng = 12, kCopyrightNat = 13;
inline constexpr int kCountry = 14;
inline constexpr int kDateCreated = 15;
inline constexpr int kCategory = 16;

constexpr std::uint32_t Bit(int field) {
  return std::uint32_t{1} << field;
}
// True when the field was not found in XMP, so a later stage may fill it.
constexpr bool CheckNeedFillProp(int field, std::uint32_t marks) {
  return (marks & Bit(field)) == 0;
}
}  // namespace kovra::readmark
