// The Zentaro REST requests. Each one is a POST with a fixed set of header
// lines; the answer is read by one rule (see ReadAnswer) and the outcome is
// recorded in the run's state, never raised. What went wrong is told in the
// photographer's words: the HTTP status and the server's own message, never
// a library's exception text or an errno.
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/kovra_errors.h"
#include "base/kovra_process.h"
#include "settings/kovra_strings.h"
#include "upload/kovra_curl.h"
#include "upload/kovra_redact.h"
#include "upload/kovra_web_mac.h"

namespace kovra {

namespace {

using TOrderedJson = nlohmann::ordered_json;

constexpr const char* kUserAgent = "Mozilla 5.0 (compatible ct)";
constexpr const char* kContentType = "application/json; charset=UTF-8";
constexpr const char* kLoginPath = "/api-token-auth/";
constexpr const char* kCreatePath = "/api/v1/content_import/assets/create";
constexpr const char* kUploadPath = "/api/v1/content_import/assets/upload/";
constexpr const char* kCollectionPath = "/api/v1/content/assets/create_collection/";

// A server echoing the request back in its error page must not put a
// password or the token into the report.
std::string SafeError(const std::string& text, const TKovraZentaroUpload& state,
                      const TZentaroAuthorFields& author) {
  return RedactSecrets(text, {author.ZentaroPassword, state.Token});
}

// The JSON text of a request body: two-space indentation, members in the
// order they were added. Bytes that are not UTF-8 become U+FFFD instead of
// failing the request.
std::string BodyText(const TOrderedJson& body) {
  return body.dump(2, ' ', false, TOrderedJson::error_handler_t::replace);
}

std::span<const std::uint8_t> AsBytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::vector<curl::THttpHeader> CommonHeaders() {
  return {{"User-Agent", kUserAgent}, {"Content-Type", kContentType}};
}

curl::THttpHeader AuthorizationHeader(const TKovraZentaroUpload& state) {
  return {"Authorization", "Token " + state.Token};
}

curl::THttpAnswer Post(const TZentaroAuthorFields& author, const std::string& path,
                       std::vector<curl::THttpHeader> headers, TBodyParts body,
                       const TTransferControl& control, const TWebTestOptions& options) {
  curl::THttpPost request;
  request.url = ZentaroCorrectServiceAddress(author.ZentaroAddress) + path;
  request.headers = std::move(headers);
  request.body = std::move(body);
  request.waits = curl::WaitsWith(options.Timeout, options.MaxSendSpeed);
  request.caFile = options.CaFile;
  request.proxy = author.ZentaroProxy;
  request.control = control;
  return curl::HttpPost(request);
}

// Why no answer arrived, in words.
std::string NoAnswerText(curl::THttpFailure failure) {
  using F = curl::THttpFailure;
  switch (failure) {
    case F::BadAddress:
      return Tr(rs::ServiceBadAddress);
    case F::NotReachable:
      return Tr(rs::ServiceNotReachable);
    case F::TimedOut:
      return Tr(rs::ServiceTimedOut);
    case F::Cancelled:
      return Tr(rs::FailCancelled);
    case F::Certificate:
      return Tr(rs::ServiceCertificate);
    case F::SecureFailed:
      return Tr(rs::ServiceSecureFailed);
    case F::AnswerTooLarge:
      return Tr(rs::ServiceAnswerTooLarge);
    case F::HeaderLineBreak:
      return Tr(rs::ServiceHeaderLineBreak);
    case F::None:
    case F::BrokeOff:
      break;
  }
  return Tr(rs::ServiceBrokeOff);
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The server's own message in an error answer: the usual members of a JSON
// error ("detail", "message", "error", ..., or the list a form check gives),
// else the answer's text as it is.
std::string ServerMessage(const std::string& body) {
  const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_object()) {
    for (const char* name :
         {"detail", "message", "error_description", "error", "msg", "non_field_errors"}) {
      const auto found = json.find(name);
      if (found == json.end())
        continue;
      if (found->is_string())
        return found->get<std::string>();
      if (found->is_array()) {
        std::string joined;
        for (const auto& item : *found) {
          if (!item.is_string())
            continue;
          joined += (joined.empty() ? "" : "; ") + item.get<std::string>();
        }
        if (!joined.empty())
          return joined;
      }
    }
  }
  return Trimmed(body);
}

// "The service answered 500: Internal failure in login".
std::string StatusText(long status, const std::string& message) {
  const std::string code = std::to_string(status);
  if (message.empty())
    return Tr(rs::ServiceAnsweredNoMessage, {code});
  return Tr(rs::ServiceAnswered, {code, message});
}

bool IsSuccess(long status) {
  return status >= 200 && status < 300;
}

// A member the answer must hold, of the kind the request needs.
class EMissingMember : public std::runtime_error {
 public:
  explicit EMissingMember(const char* name) : std::runtime_error(name) {}
};

const nlohmann::json& Member(const nlohmann::json& answer, const char* name) {
  if (!answer.is_object())
    throw EMissingMember(name);
  const auto found = answer.find(name);
  if (found == answer.end())
    throw EMissingMember(name);
  return *found;
}

enum class EJsonErrorForm { kBodyAndMessage, kMessageOnly };

// The one rule for every answer: no answer gives the reason in words; an
// answer starting with "<" is an HTML page and is the reason as a whole
// (after the status when that is not a success); otherwise it is JSON and
// take() pulls the expected members out of it, raising EMissingMember for
// one that is missing or of the wrong kind. Returns the reason, or nothing on
// success.
std::optional<std::string> ReadAnswer(const curl::THttpAnswer& answer, EJsonErrorForm form,
                                      const std::function<void(const nlohmann::json&)>& take) {
  if (!answer.arrived) {
    return NoAnswerText(answer.failure);
  }
  if (!answer.body.empty() && answer.body.front() == '<') {
    return IsSuccess(answer.status) ? answer.body : StatusText(answer.status, answer.body);
  }
  std::string words;
  const nlohmann::json json = nlohmann::json::parse(answer.body, nullptr, false);
  if (!json.is_discarded()) {
    try {
      take(json);
      return std::nullopt;
    } catch (const EMissingMember& missing) {
      words = Tr(rs::ServiceAnswerLacks, {missing.what()});
    }
  } else {
    words = Tr(rs::ServiceAnswerUnreadable);
  }
  if (!IsSuccess(answer.status))
    words = StatusText(answer.status, ServerMessage(answer.body));
  if (form == EJsonErrorForm::kMessageOnly)
    return words;
  return answer.body + "\n" + words;
}

std::string MemberString(const nlohmann::json& answer, const char* name) {
  const nlohmann::json& value = Member(answer, name);
  if (!value.is_string())
    throw EMissingMember(name);
  return value.get<std::string>();
}

std::int32_t MemberInt32(const nlohmann::json& answer, const char* name) {
  const nlohmann::json& value = Member(answer, name);
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      return static_cast<std::int32_t>(number);
    }
  } else if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number >= std::numeric_limits<std::int32_t>::min() &&
        number <= std::numeric_limits<std::int32_t>::max()) {
      return static_cast<std::int32_t>(number);
    }
  }
  throw EMissingMember(name);
}

std::string FileNameOnly(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinName(const std::string& first, const std::string& family) {
  if (first.empty() || family.empty()) {
    return first + family;
  }
  return first + " " + family;
}

// A date below 1 is "not set", and a value past the last representable day
// (the aggregate's null date) is no date either; both are sent as empty text.
std::string ShortDateOrEmpty(TDateTime date) {
  if (!(date >= 1 && IsInDateRange(date)))
    return {};
  return process::FormatShortDate(date);
}

TOrderedJson Bilingual(const std::string& eng, const std::string& nat) {
  TOrderedJson pair = TOrderedJson::object();
  pair["en"] = eng;
  pair["ru"] = nat;
  return pair;
}

TOrderedJson CreateAssetBody(const TKovraZentaroAsset& asset, const TZentaroAuthorFields& author,
                             const TZentaroAssetFields& photo) {
  TOrderedJson tags = TOrderedJson::array();
  for (const std::string& keyword : photo.KeywordsEng) {
    tags.push_back(keyword);
  }
  for (const std::string& keyword : photo.KeywordsNat) {
    tags.push_back(keyword);
  }
  TOrderedJson country = TOrderedJson::object();
  country["en"] = photo.Country;

  TOrderedJson values = TOrderedJson::object();
  values["title"] = Bilingual(photo.HeadlineEng, photo.HeadlineNat);
  values["description"] = Bilingual(photo.CaptionEng, photo.CaptionNat);
  values["tags"] = std::move(tags);
  values["creator"] = Bilingual(JoinName(author.AuthorNameEng, author.AuthorFamilyEng),
                                JoinName(author.AuthorNameNat, author.AuthorFamilyNat));
  values["copyright"] = Bilingual(photo.CopyrightEng, photo.CopyrightNat);
  values["instructions"] = Bilingual(photo.InstructionsEng, photo.InstructionsNat);
  values["City"] = Bilingual(photo.CityEng, photo.CityNat);
  values["State"] = Bilingual(photo.StateEng, photo.StateNat);
  values["Country"] = std::move(country);
  values["create_date"] = ShortDateOrEmpty(photo.DateCreated);
  values["importdate"] = process::FormatShortDate(DateOf(process::Now()));
  values["original_filename"] = FileNameOnly(photo.FileName);

  TOrderedJson body = TOrderedJson::object();
  body["content_type"] = "image";
  body["external_id"] = asset.ExternalId;
  body["values"] = std::move(values);
  return body;
}

// The file name inside a quoted header parameter: backslash and quote are
// escaped, control characters (CR and LF among them) dropped, so the name
// can neither end the parameter nor start a new header line.
std::string QuotedParameter(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      continue;
    }
    if (c == '"' || c == '\\') {
      quoted += '\\';
    }
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace

bool ZentaroLogin(TKovraZentaroUpload& state, const TZentaroAuthorFields& author,
                  const TTransferControl& control, const TWebTestOptions& options) {
  state.Token.clear();
  state.LoggedIn = false;
  state.LoginError.clear();
  try {
    TOrderedJson body = TOrderedJson::object();
    body["username"] = author.ZentaroLogin;
    body["password"] = author.ZentaroPassword;
    const std::string text = BodyText(body);
    const curl::THttpAnswer answer =
        Post(author, kLoginPath, CommonHeaders(), {AsBytes(text)}, control, options);
    std::string token;
    const auto error =
        ReadAnswer(answer, EJsonErrorForm::kMessageOnly,
                   [&](const nlohmann::json& json) { token = MemberString(json, "token"); });
    if (error) {
      state.LoginError = SafeError(*error, state, author);
      return false;
    }
    state.Token = std::move(token);
    state.LoggedIn = true;
    return true;
  } catch (const std::exception& e) {
    state.LoginError = SafeError(e.what(), state, author);
    return false;
  }
}

TKovraZentaroAsset& ZentaroCreateAsset(TKovraZentaroUpload& state,
                                       const TZentaroAuthorFields& author,
                                       const TZentaroAssetFields& photo,
                                       const TTransferControl& control,
                                       const TWebTestOptions& options) {
  TKovraZentaroAsset& asset = *state.Assets.emplace_back(std::make_unique<TKovraZentaroAsset>());
  asset.PhotoFileName = photo.FileName;
  asset.ExternalId = photo.FileNameHash;
  try {
    const std::string text = BodyText(CreateAssetBody(asset, author, photo));
    std::vector<curl::THttpHeader> headers = CommonHeaders();
    headers.push_back(AuthorizationHeader(state));
    const curl::THttpAnswer answer =
        Post(author, kCreatePath, headers, {AsBytes(text)}, control, options);
    std::int32_t id = 0;
    const auto error =
        ReadAnswer(answer, EJsonErrorForm::kBodyAndMessage,
                   [&](const nlohmann::json& json) { id = MemberInt32(json, "pk"); });
    if (error) {
      asset.CreateError = SafeError(*error, state, author);
    } else {
      asset.Id = id;
      asset.Created = true;
    }
  } catch (const std::exception& e) {
    asset.CreateError = SafeError(e.what(), state, author);
  }
  return asset;
}

bool ZentaroUploadFile(TKovraZentaroUpload& state, const TZentaroAuthorFields& author,
                       TKovraZentaroAsset& asset, const TBodyParts& body,
                       const TTransferControl& control, const TWebTestOptions& options) {
  try {
    std::vector<curl::THttpHeader> headers = CommonHeaders();
    headers.push_back(
        {"Content-Disposition",
         "attachment; filename=" + QuotedParameter(FileNameOnly(asset.PhotoFileName))});
    headers.push_back(AuthorizationHeader(state));
    const curl::THttpAnswer answer =
        Post(author, kUploadPath + std::to_string(asset.Id), headers, body, control, options);
    std::int32_t id = 0;
    const auto error =
        ReadAnswer(answer, EJsonErrorForm::kBodyAndMessage,
                   [&](const nlohmann::json& json) { id = MemberInt32(json, "pk"); });
    if (error) {
      asset.UploadError = SafeError(*error, state, author);
      return false;
    }
    asset.UploadedId = id;
    asset.Uploaded = true;
    return true;
  } catch (const std::exception& e) {
    asset.UploadError = SafeError(e.what(), state, author);
    return false;
  }
}

bool ZentaroUploadFileFromStream(TKovraZentaroUpload& state, const TZentaroAuthorFields& author,
                                 TKovraZentaroAsset& asset, const TByteStream& stream,
                                 const TWebTestOptions& options) {
  return ZentaroUploadFile(state, author, asset, {stream.Bytes()}, {}, options);
}

bool ZentaroPutFile(TKovraZentaroUpload& state, const TZentaroAuthorFields& author,
                    const TZentaroAssetFields& photo, const TBodyParts& body,
                    const TTransferControl& control, const TWebTestOptions& options) {
  // The small requests before the body are no part of its progress.
  TTransferControl quiet;
  quiet.Cancel = control.Cancel;
  TKovraZentaroAsset& asset = ZentaroCreateAsset(state, author, photo, quiet, options);
  if (!asset.Created) {
    return false;
  }
  return ZentaroUploadFile(state, author, asset, body, control, options);
}

bool ZentaroPutFileFromStream(TKovraZentaroUpload& state, const TZentaroAuthorFields& author,
                              const TZentaroAssetFields& photo, const TByteStream& stream,
                              const TWebTestOptions& options) {
  return ZentaroPutFile(state, author, photo, {stream.Bytes()}, {}, options);
}

void ZentaroEmbedIntoCollection(TKovraZentaroUpload& state, const TZentaroAuthorFields& author,
                                const TTransferControl& control, const TWebTestOptions& options) {
  state.Embedded = false;
  try {
    TOrderedJson ids = TOrderedJson::array();
    for (const auto& asset : state.Assets) {
      if (asset->Uploaded) {
        ids.push_back(asset->Id);
      }
    }
    TOrderedJson params = TOrderedJson::object();
    params["title"] = state.CollectionName;
    TOrderedJson identify = TOrderedJson::object();
    identify["id__in"] = std::move(ids);
    TOrderedJson body = TOrderedJson::object();
    body["params"] = std::move(params);
    body["identify"] = std::move(identify);

    const std::string text = BodyText(body);
    std::vector<curl::THttpHeader> headers = CommonHeaders();
    headers.push_back(AuthorizationHeader(state));
    const curl::THttpAnswer answer =
        Post(author, kCollectionPath, headers, {AsBytes(text)}, control, options);
    std::int32_t collectionId = 0, before = 0, after = 0;
    const auto error =
        ReadAnswer(answer, EJsonErrorForm::kBodyAndMessage, [&](const nlohmann::json& json) {
          collectionId = MemberInt32(json, "collection_id");
          before = MemberInt32(json, "count_before_add");
          after = MemberInt32(json, "count_after_add");
        });
    if (error) {
      state.CollectionError = SafeError(*error, state, author);
      return;
    }
    state.CollectionId = collectionId;
    state.CountBeforeAdd = before;
    state.CountAfterAdd = after;
    state.Embedded = true;
  } catch (const std::exception& e) {
    state.CollectionError = SafeError(e.what(), state, author);
  }
}

}  // namespace kovra
