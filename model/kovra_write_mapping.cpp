// Writing a photo's fields into its file: the English values as IPTC
// datasets, both languages in the XMP packet (whose other properties stay),
// the Exif block as loaded (with a generated thumbnail when there is one).
#include "model/kovra_write_mapping.h"

#include <algorithm>
#include <map>

#include "base/kovra_errors.h"
#include "base/kovra_textcase.h"
#include "metadata/kovra_xmp.h"
#include "model/kovra_photo.h"
#include "model/kovra_utils.h"
#include "settings/kovra_lists.h"

namespace kovra {

std::string BuildByline(const TKovraAuthorSettings& author) {
  std::string byline = author.AuthorNameEng;
  if (!author.AuthorNameEng.empty() && !author.AuthorFamilyEng.empty())
    byline += ' ';
  byline += author.AuthorFamilyEng;
  return byline;
}

void TPhoto::WritePropertiesToFileData(const TKovraSiteSettings* target,
                                       const TKovraAuthorSettings* author) {
  TJpegFile file(file_name_);
  FollowFileOnDisk(file);
  PrepareFileData(target, author);
  WriteBlocks(file, true);
  file_date_created_ = date_created_;
  is_modified_ = false;
  thumbnail_created_ = false;
  edited_ = 0;
}

void TPhoto::PrepareFileData(const TKovraSiteSettings* target, const TKovraAuthorSettings* author) {
  if (!target) {
    if (settings_.UploadSettingsList().Count() == 0)
      throw EKovraError(msg::kNoUploadTarget);
    target = &settings_.UploadSettingsList().Items(0);
  }
  if (!author) {
    if (settings_.AuthorSettingsList().Count() == 0)
      throw EKovraError(msg::kNoAuthor);
    author = &settings_.AuthorSettingsList().Items(0);
  }
  const std::string byline = BuildByline(*author);
  WriteXMP(*target, byline);
  WriteIPTC(byline);
}

namespace {

using K = TXMPKnownNamespace;

TXMPProperty* FindProperty(TXMPPacket& packet, K ns, std::string_view name) {
  TXMPSchema* schema = nullptr;
  TXMPProperty* property = nullptr;
  if (packet.FindSchema(ns, schema))
    schema->FindProperty(name, property);
  return property;
}

void RemoveEvery(TXMPPacket& packet, K ns, std::string_view name) {
  TXMPSchema* schema = nullptr;
  if (packet.FindSchema(ns, schema)) {
    while (schema->RemoveProperty(name)) {
    }
  }
}

struct TLanguageItem {
  std::string language, value;
};

// The items of an alternative in other languages than the ones the program
// writes: another program's translations, kept through the save.
std::vector<TLanguageItem> OtherLanguages(TXMPPacket& packet, K ns, std::string_view name,
                                          std::string_view national) {
  std::vector<TLanguageItem> kept;
  TXMPProperty* property = FindProperty(packet, ns, name);
  if (!property || property->Kind() != TXMPPropertyKind::AltArray)
    return kept;
  for (TXMPProperty& item : *property) {
    if (item.Kind() != TXMPPropertyKind::Simple || item.Name() == "x-default" ||
        (!national.empty() && SameTextAsciiIgnoreCase(item.Name(), national)))
      continue;
    kept.push_back({item.Name(), item.Value()});
  }
  return kept;
}

}  // namespace

void TPhoto::WriteXMP(const TKovraSiteSettings& target, const std::string& byline) {
  // A segment that still cannot be parsed (the photo was loaded with a note)
  // is replaced like every packet.
  TXMPBlock& xmp = metadata_.XMP;
  if (xmp.HasUnparsed()) {
    try {
      xmp.Packet();
    } catch (const EXMLParseError&) {
      xmp.DiscardUnparsed();
    }
  }
  // What other programs wrote into the packet stays (ratings, labels, their
  // own fields, an HDR gain map's description); the properties the program
  // writes are replaced and come after them in the mapping's order.
  TXMPPacket& packet = xmp.Packet();
  xmp.SetWritePolicy(TXMPWritePolicy::AlwaysUpdate);
  const std::string& language = settings_.NationalLanguage();

  // A date is written when the photo has one; an unset date removes the
  // file's date values only when the user cleared the date the file held,
  // so that values the program could not read stay.
  const bool write_date = date_created_ >= 1;
  const bool replace_date = write_date || file_date_created_ >= 1;
  // An empty by-line leaves the creator as the file had it.
  const bool write_creator = !byline.empty();
  const bool had_headline_copy = FindProperty(packet, K::Photoshop, "Headline") != nullptr;
  const bool had_subject = FindProperty(packet, K::DublinCore, "subject") != nullptr;

  struct TOwned {
    K ns;
    std::string_view name;
    bool replaced;
  };
  const TOwned owned[] = {
      {K::XMPBasic, "CreateDate", replace_date},
      {K::DublinCore, "format", true},
      {K::DublinCore, "title", true},
      {K::DublinCore, "creator", write_creator},
      {K::DublinCore, "description", true},
      {K::DublinCore, "rights", true},
      {K::DublinCore, "keywords", true},
      {K::DublinCore, "subject", had_subject},
      {K::Photoshop, "Country", true},
      {K::Photoshop, "City", true},
      {K::Photoshop, "DateCreated", replace_date},
      {K::Photoshop, "State", true},
      {K::Photoshop, "Instructions", true},
      {K::Photoshop, "Source", FindByCode(target.UploadSource, SourcesArray) >= 0},
      {K::Photoshop, "Category", true},
      {K::Photoshop, "Headline", had_headline_copy},
  };
  std::map<std::string, std::vector<TLanguageItem>> translations;
  for (const TOwned& o : owned) {
    if (!o.replaced)
      continue;
    translations[std::string(o.name)] = OtherLanguages(packet, o.ns, o.name, language);
    RemoveEvery(packet, o.ns, o.name);
  }

  const auto simple = [&](K ns, std::string_view name, std::string_view value) {
    packet.UpdateProperty(ns, name, TXMPPropertyKind::Simple, value);
  };
  // The English value becomes the "x-default" item and the national one an
  // item tagged with the national language, written last so that it is the
  // one read back; items in other languages stay between them. Without a
  // language code there is no way to tag the national item, so it is left
  // out rather than failing.
  const auto alternative = [&](K ns, std::string_view name, std::string_view eng,
                               const std::string* nat) {
    packet.UpdateProperty(ns, name, TXMPPropertyKind::AltArray, eng);
    TXMPProperty* property = FindProperty(packet, ns, name);
    if (!property)
      return;
    for (const TLanguageItem& item : translations[std::string(name)])
      property->AddSubProperty(item.language).WriteValue(item.value);
    if (nat && !language.empty())
      property->AddSubProperty(language).WriteValue(*nat);
  };
  const auto bilingual = [&](K ns, std::string_view name, std::string_view eng,
                             const std::string& nat) { alternative(ns, name, eng, &nat); };
  const auto sequence = [&](K ns, std::string_view name, std::string_view value) {
    packet.UpdateProperty(ns, name, TXMPPropertyKind::OrderedArray, value);
  };

  const std::string date = FormatIsoDate(date_created_);
  if (write_date)
    simple(K::XMPBasic, "CreateDate", date);
  simple(K::DublinCore, "format", "image/jpeg");
  bilingual(K::DublinCore, "title", headline_eng_, headline_nat_);
  if (write_creator)
    sequence(K::DublinCore, "creator", byline);
  bilingual(K::DublinCore, "description", caption_eng_, caption_nat_);
  bilingual(K::DublinCore, "rights", copyright_eng_, copyright_nat_);
  // An empty list is left out: other programs read an empty rdf:Seq as a
  // value or warn about it, and no list is what an empty one means.
  if (!keywords_nat_.Empty())
    sequence(K::DublinCore, "keywords", KeywordsToStr(keywords_nat_, ","));
  alternative(K::Photoshop, "Country", country_, nullptr);
  bilingual(K::Photoshop, "City", city_eng_, city_nat_);
  if (write_date)
    simple(K::Photoshop, "DateCreated", date);
  bilingual(K::Photoshop, "State", state_eng_, state_nat_);
  bilingual(K::Photoshop, "Instructions", instructions_eng_, instructions_nat_);
  const int source = FindByCode(target.UploadSource, SourcesArray);
  if (source >= 0)
    alternative(K::Photoshop, "Source", SourcesArray[static_cast<std::size_t>(source)].Name(),
                nullptr);
  alternative(K::Photoshop, "Category", category_, nullptr);

  // The standard copies of the program's fields that other programs show,
  // kept in step where the file has them.
  if (had_headline_copy && !headline_eng_.empty())
    simple(K::Photoshop, "Headline", headline_eng_);
  if (had_subject && !(keywords_eng_.Empty() && keywords_nat_.Empty())) {
    packet.UpdateProperty(K::DublinCore, "subject", TXMPPropertyKind::UnorderedArray, "");
    TXMPProperty* subject = FindProperty(packet, K::DublinCore, "subject");
    for (const TKeywordList* list : {&keywords_eng_, &keywords_nat_})
      for (const std::string& keyword : *list)
        subject->AddSubProperty("").WriteValue(keyword);
  }
}

void TPhoto::WriteIPTC(const std::string& byline) {
  TIPTCData& iptc = metadata_.IPTC;
  iptc.SetApplicationString(iptc::kHeadline, headline_eng_);
  iptc.SetApplicationString(iptc::kObjectName, headline_eng_);
  iptc.SetApplicationString(iptc::kCaption, caption_eng_);
  iptc.SetApplicationString(iptc::kCountryName, country_);
  iptc.SetApplicationString(iptc::kCity, city_eng_);
  // As in XMP: a date the program could not read stays unless the user
  // cleared the date the file held.
  if (date_created_ >= 1 || file_date_created_ >= 1)
    iptc.SetDate(kIPTCDateCreatedIndex, date_created_);
  iptc.SetApplicationString(iptc::kSpecialInstructions, instructions_eng_);
  iptc.SetApplicationString(iptc::kCategory, category_);
  iptc.SetApplicationString(iptc::kProvinceState, state_eng_);
  iptc.SetApplicationString(iptc::kCopyrightNotice, copyright_eng_);

  // The main-photo flag travels as a marker keyword in IPTC only.
  std::vector<std::string> keywords = keywords_eng_.Items();
  const auto is_marker = [](const std::string& k) {
    return SameTextIgnoreCase(k, kMainPhotoMarker);
  };
  if (is_zadvisory_) {
    if (std::none_of(keywords.begin(), keywords.end(), is_marker))
      keywords.emplace_back(kMainPhotoMarker);
  } else {
    std::erase_if(keywords, is_marker);
  }
  iptc.SetKeywords(keywords);

  // Without a configured by-line the photo keeps the one it has.
  if (!byline.empty())
    iptc.SetBylineValues({byline});
}

}  // namespace kovra
