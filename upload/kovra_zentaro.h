// The state of one upload run against the Zentaro DAM service, and the plain
// inputs the service requests read. The requests themselves live in
// kovra_web_mac.h; this unit only holds what they record, so that the report
// window can read a run without knowing how it was made.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/kovra_dates.h"

namespace kovra {

// What the service needs of the author: the account and the name printed as
// the asset's creator (see kovra_zentaro_fields.h for how it is filled).
struct TZentaroAuthorFields {
  std::string ZentaroAddress;  // as typed; see ZentaroCorrectServiceAddress
  std::string ZentaroLogin;
  std::string ZentaroPassword;
  std::string AuthorNameEng;
  std::string AuthorFamilyEng;
  std::string AuthorNameNat;
  std::string AuthorFamilyNat;
  // The proxy every request goes through (the setting ZentaroProxy, in
  // ProxyAddress's form); empty: directly to the service.
  std::string ZentaroProxy;
};

// What the service is told about one photo, filled from a loaded photo
// (kovra_zentaro_fields.h); every text is UTF-8 and "Nat" is the national language, sent
// under the member "ru" whatever that language is.
struct TZentaroAssetFields {
  std::string FileName;      // full path; the service gets the name without the folder
  std::string FileNameHash;  // the photo's file-name hash (MD5 of FileName, lower-case hex)
  std::string HeadlineEng, HeadlineNat;
  std::string CaptionEng, CaptionNat;
  // Already split into single keywords by the photo model's keyword rules
  // (";" and ",", plus the space when the settings ask for it).
  std::vector<std::string> KeywordsEng, KeywordsNat;
  std::string CopyrightEng, CopyrightNat;
  std::string InstructionsEng, InstructionsNat;
  std::string CityEng, CityNat;
  std::string StateEng, StateNat;
  std::string Country;
  TDateTime DateCreated = 0;  // whole days; below 1 means not set
};

// One photo on the service.
struct TKovraZentaroAsset {
  std::string PhotoFileName;  // full path of the photo it stands for (the report names it)
  bool Created = false;
  bool Uploaded = false;
  std::string ExternalId;  // the photo's file-name hash
  std::int32_t Id = 0;     // "pk" of the create answer
  std::string CreateError;
  std::string UploadError;
  std::int32_t UploadedId = 0;  // "pk" of the upload answer
};

// The state of one run. Every request records its outcome here instead of
// raising; the token lives only as long as this object.
struct TKovraZentaroUpload {
  std::vector<std::unique_ptr<TKovraZentaroAsset>> Assets;  // in upload order
  std::string CollectionName;
  std::string Token;
  bool LoggedIn = false;
  std::string LoginError;
  bool Embedded = false;
  std::int32_t CollectionId = 0;
  std::int32_t CountBeforeAdd = 0;
  std::int32_t CountAfterAdd = 0;
  std::string CollectionError;
};

// The base address of the service from the address the user typed: "https://"
// is put in front when the text holds no "://", and one trailing "/" is
// removed (so "host//" keeps one slash). Never throws.
std::string ZentaroCorrectServiceAddress(const std::string& address);

}  // namespace kovra
