// Writing a photo's fields into its file: the English values as IPTC
// datasets, both languages in the XMP packet (whose other properties stay),
// the Exif block as loaded (with a generated thumbnail when there is one).
#include "model/kovra_write_mapping.h"

#include <algorithm>
#include <map>

#include "base/kovra_errors.h"
#include "base/kovra_file.h"
#include "base/kovra_textcase.h"
#include "metadata/kovra_jpeg_head.h"
#include "metadata/kovra_xmp.h"
#include "model/kovra_photo.h"
#include "model/kovra_utils.h"
#include "settings/kovra_lists.h"

namespace kovra {

namespace {

// Room for the new metadata segments, so the output buffer is allocated once.
constexpr std::size_t kMetadataRoom = 256 * 1024;

void RunRewrites(TExifData& exif, TIPTCData& iptc, TByteStream& source, TByteStream& target) {
  TByteStream with_exif;
  with_exif.Buffer().reserve(source.Size() + kMetadataRoom);
  exif.WriteToStream(source, with_exif);
  with_exif.Seek(0);
  target.Buffer().reserve(with_exif.Size() + kMetadataRoom);
  iptc.WriteToStream(with_exif, target);
}

std::vector<std::uint8_t> RunRewrites(TExifData& exif, TIPTCData& iptc, TByteStream& source) {
  TByteStream result;
  RunRewrites(exif, iptc, source, result);
  return result.TakeBytes();
}

}  // namespace

std::string BuildByline(const TKovraAuthorSettings& author) {
  std::string byline = author.AuthorNameEng;
  if (!author.AuthorNameEng.empty() && !author.AuthorFamilyEng.empty())
    byline += ' ';
  byline += author.AuthorFamilyEng;
  return byline;
}

std::vector<std::uint8_t> RewriteJpegMetadataWhole(TExifData& exif, TIPTCData& iptc,
                                                   std::vector<std::uint8_t> file) {
  TByteStream source(std::move(file));
  return RunRewrites(exif, iptc, source);
}

std::vector<std::uint8_t> RewriteJpegMetadata(TExifData& exif, TIPTCData& iptc,
                                              std::vector<std::uint8_t> file) {
  const TJpegHeadScan scan = ScanJpegHead(file);
  // Without a clean head (no JPEG, headers cut short) the whole file goes
  // through the rewrites, which then report the fault as they always do.
  if (!scan.complete || scan.length == 0 || scan.length >= file.size())
    return RewriteJpegMetadataWhole(exif, iptc, std::move(file));
  const std::span<const std::uint8_t> bytes(file);
  TByteStream head(bytes.first(scan.length));
  std::vector<std::uint8_t> result;
  try {
    result = RunRewrites(exif, iptc, head);
  } catch (const EReadError&) {
    // A walk that strayed into the image data (stuffed FF bytes right after
    // the scan header) needs the whole file to end where it always ends.
    return RewriteJpegMetadataWhole(exif, iptc, std::move(file));
  }
  result.reserve(result.size() + file.size() - scan.length);
  result.insert(result.end(), file.begin() + static_cast<std::ptrdiff_t>(scan.length), file.end());
  return result;
}

void TPhoto::WritePropertiesToFileData(const TKovraSiteSettings* target,
                                       const TKovraAuthorSettings* author) {
  PrepareFileData(target, author);
  // Only the head is rebuilt in memory; the image data goes from the old
  // file to the new one inside the kernel.
  file_size_ = RewriteJpegFile(file_name_, [&](TByteStream& source, TByteStream& result) {
    RunRewrites(exif_data_, iptc_data_, source, result);
  });
  file_date_created_ = date_created_;
  exif_data_.SetModified(false);
  is_modified_ = false;
  thumbnail_created_ = false;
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
  if (exif_data_.HasUnparsedXMP()) {
    try {
      exif_data_.XMPPacket();
    } catch (const EXMLParseError&) {
      exif_data_.DiscardUnparsedXMP();
    }
  }
  // What other programs wrote into the packet stays (ratings, labels, their
  // own fields, an HDR gain map's description); the properties the program
  // writes are replaced and come after them in the mapping's order.
  TXMPPacket& packet = exif_data_.XMPPacket();
  exif_data_.SetXMPWritePolicy(TXMPWritePolicy::AlwaysUpdate);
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
  TIPTCData& iptc = iptc_data_;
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
