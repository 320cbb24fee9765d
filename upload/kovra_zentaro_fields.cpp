/*
 * Copies author settings and a loaded photo into the plain structs the service requests read. The
 * author overload that takes a proxy setting builds on the simpler one and adds the checked proxy;
 * the photo function works on its own. Nothing is kept between calls.
 */
#include "upload/kovra_zentaro_fields.h"

#include "model/kovra_keywords.h"
#include "settings/kovra_proxy_address.h"

namespace kovra {

// ZentaroProxy stays empty here, which means a direct connection; the overload with a proxy
// setting fills it in.
TZentaroAuthorFields ZentaroAuthorFieldsOf(const TKovraAuthorSettings& author) {
  TZentaroAuthorFields fields;
  fields.ZentaroAddress = author.ZentaroAddress;
  fields.ZentaroLogin = author.ZentaroLogin;
  fields.ZentaroPassword = author.ZentaroPassword;
  fields.AuthorNameEng = author.AuthorNameEng;
  fields.AuthorFamilyEng = author.AuthorFamilyEng;
  fields.AuthorNameNat = author.AuthorNameNat;
  fields.AuthorFamilyNat = author.AuthorFamilyNat;
  return fields;
}

TZentaroAssetFields ZentaroAssetFieldsOf(const TPhoto& photo) {
  TZentaroAssetFields fields;
  fields.FileName = photo.FileName();
  fields.FileNameHash = photo.GetFileNameHash();
  fields.HeadlineEng = photo.HeadlineEng();
  fields.HeadlineNat = photo.HeadlineNat();
  fields.CaptionEng = photo.CaptionEng();
  fields.CaptionNat = photo.CaptionNat();
  // One delimiter list serves both languages, so both keyword texts split alike: with ";" in it,
  // "sea;sky" gives two elements.
  const std::vector<std::string> delimiters = photo.KeywordDelimiters();
  fields.KeywordsEng = StrToKeywords(photo.GetKeywordsEng(), delimiters).Items();
  fields.KeywordsNat = StrToKeywords(photo.GetKeywordsNat(), delimiters).Items();
  fields.CopyrightEng = photo.CopyrightEng();
  fields.CopyrightNat = photo.CopyrightNat();
  fields.InstructionsEng = photo.InstructionsEng();
  fields.InstructionsNat = photo.InstructionsNat();
  fields.CityEng = photo.CityEng();
  fields.CityNat = photo.CityNat();
  fields.StateEng = photo.StateEng();
  fields.StateNat = photo.StateNat();
  fields.Country = photo.Country();
  fields.DateCreated = photo.DateCreated();
  return fields;
}

std::optional<TZentaroAuthorFields> ZentaroAuthorFieldsOf(const TKovraAuthorSettings& author,
                                                          const std::string& proxy_setting) {
  const std::optional<std::string> proxy = ProxyAddress(proxy_setting);
  // No value means the check failed, which must stay distinct from an empty proxy string, since
  // that would send requests directly.
  if (!proxy)
    return std::nullopt;
  TZentaroAuthorFields fields = ZentaroAuthorFieldsOf(author);
  fields.ZentaroProxy = *proxy;
  return fields;
}

}  // namespace kovra
