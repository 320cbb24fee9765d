// Filling a photo's fields from the blocks read from its file. XMP wins over
// Exif, which wins over IPTC for the date; IPTC fills only what XMP did not
// hold (the copyright included), except the keywords, which merge from
// dc:keywords, dc:subject and IPTC. The settings' defaults come last. Fields
// are assigned directly: reading never marks a photo modified.
#include "model/kovra_read_mapping.h"

#include "base/kovra_errors.h"
#include "metadata/kovra_xmp.h"
#include "model/kovra_photo.h"
#include "model/kovra_utils.h"
#include "settings/kovra_strings.h"

namespace kovra {

namespace {

using namespace readmark;

// A value found in a block that holds one value per field: English-only text
// is English, anything else national.
void SortByScript(const std::string& value, std::string& eng, std::string& nat) {
  if (CheckEngOnly(value))
    eng = value;
  else
    nat = value;
}

// The property of that name when it exists in the given kind(s).
TXMPProperty* FindOfKind(TXMPSchema* schema, std::string_view name,
                         std::initializer_list<TXMPPropertyKind> kinds) {
  TXMPProperty* property = nullptr;
  if (!schema || !schema->FindProperty(name, property) || !property)
    return nullptr;
  for (const TXMPPropertyKind kind : kinds)
    if (property->Kind() == kind)
      return property;
  return nullptr;
}

constexpr std::string_view kDefaultLanguage = "x-default";

}  // namespace

void TPhoto::FillPropertiesFromFileData() {
  std::uint32_t marks = 0;
  FillFromXMP(marks);
  FillFromExif(marks);
  FillFromIPTC(marks);
  FillHeadlineFromXMPCopy(marks);
  FillDefaults(marks);
  file_date_created_ = date_created_;
}

void TPhoto::FillFromXMP(std::uint32_t& marks) {
  TXMPPacket* readable = nullptr;
  try {
    readable = &metadata_.XMP.Packet();
  } catch (const EXMLParseError& e) {
    // One damaged packet must not lock the photo out: its fields come from
    // the other blocks, and the user is told why the XMP values are missing.
    note_ = Tr(rs::XMPPacketUnreadable) + " " + e.what() + "\n" + Tr(rs::XMPPacketReplaced);
    return;
  }
  if (!metadata_.XMP.RepairReason().empty())
    note_ = Tr(rs::XMPPacketRepaired) + " " + metadata_.XMP.RepairReason() + "\n" +
            Tr(rs::XMPPacketRepairedSaved);
  TXMPPacket& packet = *readable;
  TXMPSchema* xmp = nullptr;
  TXMPSchema* dc = nullptr;
  TXMPSchema* photoshop = nullptr;
  packet.FindSchema(TXMPKnownNamespace::XMPBasic, xmp);
  packet.FindSchema(TXMPKnownNamespace::DublinCore, dc);
  packet.FindSchema(TXMPKnownNamespace::Photoshop, photoshop);

  if (TXMPProperty* date = FindOfKind(xmp, "CreateDate", {TXMPPropertyKind::Simple})) {
    TDateTime value = 0;
    if (TryXMLStringToDateTime(date->ReadValue(""), value) && value >= 1) {
      date_created_ = DateOf(value);
      marks |= Bit(kDateCreated);
    }
  }

  struct TPair {
    TXMPSchema* schema;
    std::string_view name;
    std::string* eng;
    std::string* nat;
    int eng_bit;
  };
  const TPair pairs[] = {
      {dc, "title", &headline_eng_, &headline_nat_, kHeadlineEng},
      {dc, "description", &caption_eng_, &caption_nat_, kCaptionEng},
      {dc, "rights", &copyright_eng_, &copyright_nat_, kCopyrightEng},
      {photoshop, "State", &state_eng_, &state_nat_, kStateEng},
      {photoshop, "City", &city_eng_, &city_nat_, kCityEng},
      {photoshop, "Instructions", &instructions_eng_, &instructions_nat_, kInstructionsEng},
  };
  // A copyright read from IPTC is the English one whatever its script (a "©"
  // is not Russian), and so is the default item that repeats it.
  const std::string iptc_copyright = metadata_.IPTC.GetApplicationString(iptc::kCopyrightNotice);
  for (const TPair& pair : pairs) {
    TXMPProperty* alt = FindOfKind(pair.schema, pair.name, {TXMPPropertyKind::AltArray});
    if (!alt)
      continue;
    for (TXMPProperty& item : *alt) {
      const std::string value = item.ReadValue("");
      if (item.Name() == kDefaultLanguage) {
        if (pair.eng == &copyright_eng_ && !value.empty() && value == iptc_copyright)
          *pair.eng = value;
        else
          SortByScript(value, *pair.eng, *pair.nat);
      } else {
        *pair.nat = value;  // every other language counts as the national one
      }
    }
    marks |= Bit(pair.eng_bit) | Bit(pair.eng_bit + 1);
  }

  if (TXMPProperty* keywords =
          FindOfKind(dc, "keywords",
                     {TXMPPropertyKind::UnorderedArray, TXMPPropertyKind::AltArray,
                      TXMPPropertyKind::OrderedArray})) {
    const auto delimiters = KeywordDelimiters();
    for (TXMPProperty& item : *keywords) {
      if (FillKeywords(StrToKeywords(item.ReadValue(""), delimiters), keywords_eng_, keywords_nat_))
        is_zadvisory_ = true;
    }
    marks |= Bit(kKeywordsEng) | Bit(kKeywordsNat);
  }
  // dc:subject, the keyword list other programs write, merges in like the
  // IPTC keywords: the save keeps it in step with the keywords, so what it
  // holds must be among them.
  if (TXMPProperty* subject =
          FindOfKind(dc, "subject",
                     {TXMPPropertyKind::UnorderedArray, TXMPPropertyKind::AltArray,
                      TXMPPropertyKind::OrderedArray})) {
    const auto delimiters = KeywordDelimiters();
    for (TXMPProperty& item : *subject) {
      if (FillKeywords(StrToKeywords(item.ReadValue(""), delimiters), keywords_eng_, keywords_nat_))
        is_zadvisory_ = true;
    }
  }

  struct TSingle {
    std::string_view name;
    std::string* field;
    int bit;
  };
  for (const TSingle& single :
       {TSingle{"Country", &country_, kCountry}, TSingle{"Category", &category_, kCategory}}) {
    TXMPProperty* alt = FindOfKind(photoshop, single.name, {TXMPPropertyKind::AltArray});
    if (!alt)
      continue;
    TXMPProperty* item = nullptr;
    if (alt->FindSubProperty(kDefaultLanguage, item) && item) {
      const std::string value = item->ReadValue("");
      if (CheckEngOnly(value))
        *single.field = value;
    }
    marks |= Bit(single.bit);
  }
}

void TPhoto::FillFromExif(std::uint32_t& marks) {
  if (metadata_.Exif.Empty() || !CheckNeedFillProp(kDateCreated, marks))
    return;
  const TDateTime value = metadata_.Exif.GetDetailsDateTime(0x9003);
  if (value >= 1) {
    date_created_ = DateOf(value);
    marks |= Bit(kDateCreated);
  }
}

void TPhoto::FillFromIPTC(std::uint32_t marks) {
  if (metadata_.IPTC.GetEmpty())
    return;
  if (CheckNeedFillProp(kHeadlineEng, marks)) {
    std::string value = metadata_.IPTC.GetApplicationString(iptc::kHeadline);
    if (value.empty())
      value = metadata_.IPTC.GetApplicationString(iptc::kObjectName);
    if (!value.empty())
      SortByScript(value, headline_eng_, headline_nat_);
  }
  if (CheckNeedFillProp(kCaptionEng, marks))
    SortByScript(metadata_.IPTC.GetApplicationString(iptc::kCaption), caption_eng_, caption_nat_);
  if (CheckNeedFillProp(kCountry, marks)) {
    const std::string value = metadata_.IPTC.GetApplicationString(iptc::kCountryName);
    if (CheckEngOnly(value))
      country_ = value;
  }
  if (CheckNeedFillProp(kCategory, marks))
    category_ = metadata_.IPTC.GetApplicationString(iptc::kCategory);
  if (CheckNeedFillProp(kStateEng, marks))
    SortByScript(metadata_.IPTC.GetApplicationString(iptc::kProvinceState), state_eng_, state_nat_);
  if (CheckNeedFillProp(kCityEng, marks))
    SortByScript(metadata_.IPTC.GetApplicationString(iptc::kCity), city_eng_, city_nat_);
  if (CheckNeedFillProp(kInstructionsEng, marks))
    SortByScript(metadata_.IPTC.GetApplicationString(iptc::kSpecialInstructions), instructions_eng_,
                 instructions_nat_);
  // Other programs keep the copyright in IPTC only; without dc:rights it
  // would be lost at the first save.
  if (CheckNeedFillProp(kCopyrightEng, marks))
    copyright_eng_ = metadata_.IPTC.GetApplicationString(iptc::kCopyrightNotice);

  // Keywords merge with those from XMP whatever the marks say.
  const auto delimiters = KeywordDelimiters();
  for (const std::string& value : metadata_.IPTC.GetApplicationStrings(iptc::kKeywords)) {
    if (FillKeywords(StrToKeywords(value, delimiters), keywords_eng_, keywords_nat_))
      is_zadvisory_ = true;
  }

  if (CheckNeedFillProp(kDateCreated, marks)) {
    TDateTime value = metadata_.IPTC.GetDate(kIPTCDateCreatedIndex);
    if (value < 1)
      value = metadata_.IPTC.GetDate(kIPTCDigitalCreationDateIndex);
    if (value >= 1)
      date_created_ = DateOf(value);
  }
}

void TPhoto::FillHeadlineFromXMPCopy(std::uint32_t marks) {
  // photoshop:Headline, which the save keeps equal to the English headline,
  // is the last place a headline is found (a file whose only headline is
  // there would otherwise lose it at the first save).
  if (!CheckNeedFillProp(kHeadlineEng, marks) || !headline_eng_.empty() || !headline_nat_.empty() ||
      metadata_.XMP.HasUnparsed())
    return;
  TXMPSchema* photoshop = nullptr;
  metadata_.XMP.Packet().FindSchema(TXMPKnownNamespace::Photoshop, photoshop);
  if (TXMPProperty* copy = FindOfKind(photoshop, "Headline", {TXMPPropertyKind::Simple}))
    SortByScript(copy->Value(), headline_eng_, headline_nat_);
}

void TPhoto::FillDefaults(std::uint32_t marks) {
  if (CheckNeedFillProp(kHeadlineEng, marks) && CheckNeedFillProp(kCaptionEng, marks) &&
      CheckNeedFillProp(kKeywordsEng, marks)) {
    if (country_.empty())
      country_ = settings_.DefaultCountry();
    if (category_.empty())
      category_ = settings_.DefaultCategory();
  }
  if (CheckNeedFillProp(kInstructionsEng, marks) && CheckNeedFillProp(kInstructionsNat, marks) &&
      settings_.UseDefaultInstructions()) {
    if (instructions_eng_.empty())
      instructions_eng_ = settings_.DefaultInstructionsEng();
    if (instructions_nat_.empty())
      instructions_nat_ = settings_.DefaultInstructionsNat();
  }
}

}  // namespace kovra
