// One FTP store of an in-memory copy over libcurl. libcurl does the login,
// "TYPE I", the passive data connection and "QUIT"; this file adds what the
// transfer asks for beyond that: the anonymous password, "STRU F" and
// "MODE S", the file name sent verbatim without any "CWD", the check that the
// server itself confirmed the whole file, and the "DELE" of a partial file
// when a store the server had accepted fails.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/kovra_errors.h"
#include "upload/kovra_curl.h"
#include "upload/kovra_redact.h"
#include "upload/kovra_web_mac.h"

namespace kovra {

namespace {

struct TUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TCurlStringDeleter {
  void operator()(char* text) const { curl_free(text); }
};

std::string LocalHostName() {
  std::array<char, 256> name{};
  if (gethostname(name.data(), name.size() - 1) != 0) {
    return {};
  }
  return std::string(name.data());
}

// Every byte but the unreserved ones is percent-encoded, "/" included, so
// libcurl hands the name back whole in "STOR" and "DELE".
std::string PercentEncode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

// "ftp://host:port/" + the encoded name; nothing when host or port is not
// usable. An empty port means the FTP default, 21.
std::optional<std::string> FtpUrl(const std::string& host, const std::string& port,
                                  const std::string& fileName) {
  if (!IsBareFtpHost(host)) {
    return std::nullopt;
  }
  if (!port.empty() &&
      !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::unique_ptr<CURLU, TUrlDeleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_SCHEME, "ftp", 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
      (!port.empty() && curl_url_set(url.get(), CURLUPART_PORT, port.c_str(), 0) != CURLUE_OK)) {
    return std::nullopt;
  }
  const std::string path = "/" + PercentEncode(fileName);
  if (curl_url_set(url.get(), CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  char* text = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) {
    return std::nullopt;
  }
  std::unique_ptr<char, TCurlStringDeleter> owned(text);
  return std::string(owned.get());
}

// What the control connection showed of the session. Only the server's
// replies are kept; of the lines sent only the command word "STOR" is looked
// at, because the others carry the password.
struct TSession {
  bool logged_in = false;       // a 230 reply came
  bool stor_sent = false;       // "STOR" went out
  bool store_accepted = false;  // and the server answered it with a 1xx reply
  int final_reply = 0;          // the first later reply that is not 1xx
  std::string last_reply;       // the last reply line, without its line end
};

int ReplyCode(const std::string& line) {
  if (line.size() < 3 ||
      !std::all_of(line.begin(), line.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  // "xyz-" opens a reply of several lines; only its last line ("xyz ") counts.
  if (line.size() > 3 && line[3] != ' ')
    return 0;
  return std::stoi(line.substr(0, 3));
}

int WatchSession(CURL*, curl_infotype type, char* data, size_t size, void* userdata) {
  auto* session = static_cast<TSession*>(userdata);
  if (type == CURLINFO_HEADER_OUT) {
    if (size >= 5 && std::memcmp(data, "STOR ", 5) == 0)
      session->stor_sent = true;
    return 0;
  }
  if (type != CURLINFO_HEADER_IN)
    return 0;
  std::string line(data, size);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.pop_back();
  session->last_reply = line;
  const int code = ReplyCode(line);
  if (code == 0)
    return 0;
  if (code == 230)
    session->logged_in = true;
  if (session->stor_sent && !session->store_accepted && code / 100 == 1)
    session->store_accepted = true;
  else if (session->store_accepted && session->final_reply == 0 && code / 100 != 1)
    session->final_reply = code;
  return 0;
}

void SetConnection(CURL* h, const std::string& url, const std::string& user,
                   const std::string& password, const curl::TWaits& waits, TSession* session) {
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
  // An empty proxy switches off every proxy, also those the environment
  // names (ftp_proxy, all_proxy): through an HTTP proxy the file and the
  // password would travel as an HTTP request, and the proxy's answer would
  // pass for the server's.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_USERNAME, user.c_str());
  curl_easy_setopt(h, CURLOPT_PASSWORD, password.c_str());
  curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  curl::SetWaits(h, waits);
  // Every later reply may take as long as a transfer may stall.
  const long seconds =
      static_cast<long>(std::max<long long>(1, (waits.stall.count() + 999) / 1000));
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
  curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, WatchSession);
  curl_easy_setopt(h, CURLOPT_DEBUGDATA, session);
  curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
}

// Best effort: the outcome is ignored. libcurl reuses the control connection
// when it is still open and logs in again otherwise.
void DeletePartialFile(CURL* h, const std::string& directoryUrl, const std::string& fileName) {
  curl::TList commands = curl::MakeList({"*DELE " + fileName});
  curl_easy_setopt(h, CURLOPT_URL, directoryUrl.c_str());
  curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(h, CURLOPT_QUOTE, commands.get());
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 1L);
  curl_easy_perform(h);
  curl_easy_setopt(h, CURLOPT_QUOTE, nullptr);
}

TFtpOutcome Failed(TFtpFailure failure, std::string detail) {
  TFtpOutcome outcome;
  outcome.Failure = failure;
  outcome.Detail = std::move(detail);
  return outcome;
}

// Why the store failed, from the session and libcurl's result.
TFtpOutcome Classify(const TSession& session, CURLcode code, const char* reason) {
  const std::string why = reason[0] != '\0' ? std::string(reason) : curl_easy_strerror(code);
  if (!session.logged_in) {
    if (code == CURLE_LOGIN_DENIED)
      return Failed(TFtpFailure::LoginRefused, session.last_reply);
    return Failed(TFtpFailure::NotReachable, why);
  }
  if (code == CURLE_OPERATION_TIMEDOUT)
    return Failed(TFtpFailure::TimedOut, why);
  const int last = ReplyCode(session.last_reply);
  if (last / 100 == 4 || last / 100 == 5 ||
      (session.final_reply != 0 && session.final_reply / 100 != 2))
    return Failed(TFtpFailure::ServerReply, session.last_reply);
  return Failed(TFtpFailure::BrokeOff, why);
}

}  // namespace

bool IsBareFtpHost(const std::string& host) {
  if (host.empty()) {
    return false;
  }
  const bool bracketed = host.front() == '[' && host.back() == ']';
  return std::none_of(host.begin(), host.end(), [bracketed](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F || std::strchr("/\\@?#%", c) != nullptr ||
           (c == ':' && !bracketed);
  });
}

TFtpOutcome FtpPutFile(const TBodyParts& body, const std::string& host, const std::string& port,
                       const std::string& fileName, const std::string& user,
                       const std::string& password, const TSendProgress& progress,
                       const TWebTestOptions& options) {
  if (fileName.empty() || curl::HasLineBreak(fileName)) {
    return Failed(TFtpFailure::BadName, {});
  }
  if (curl::HasLineBreak(user) || curl::HasLineBreak(password)) {
    return Failed(TFtpFailure::LoginRefused, msg::kFtpLoginLineBreak);
  }
  try {
    const std::optional<std::string> url = FtpUrl(host, port, fileName);
    const std::optional<std::string> directoryUrl = FtpUrl(host, port, "");
    if (!url || !directoryUrl) {
      return Failed(TFtpFailure::NotReachable, msg::kFtpBadAddress);
    }
    curl::TEasy easy = curl::NewEasy();
    if (!easy) {
      return Failed(TFtpFailure::BrokeOff, curl_easy_strerror(CURLE_FAILED_INIT));
    }
    CURL* h = easy.get();
    const bool anonymous = user.empty();
    const std::string login = anonymous ? "anonymous" : user;
    const std::string secret = anonymous ? "anonymous@" + LocalHostName() : password;
    TSession session;
    SetConnection(h, *url, login, secret, curl::WaitsWith(options.Timeout, options.MaxSendSpeed),
                  &session);
    char reason[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, reason);

    // The server's answers to these are not examined ("*").
    curl::TList settings = curl::MakeList({"*STRU F", "*MODE S"});
    curl_easy_setopt(h, CURLOPT_PREQUOTE, settings.get());
    const std::uint64_t size = BodySize(body);
    curl::TBodyReader reader{&body, 0};
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl::SetBodyReader(h, reader);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    curl::SetSendProgress(h, progress);

    const CURLcode code = curl_easy_perform(h);
    curl_easy_setopt(h, CURLOPT_PREQUOTE, nullptr);
    curl_off_t sent = 0;
    curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &sent);
    // Stored only on the server's word: it took the store, then confirmed it
    // after every byte had gone out.
    if (session.store_accepted && session.final_reply / 100 == 2 &&
        static_cast<std::uint64_t>(sent) == size) {
      TFtpOutcome stored;
      stored.Stored = true;
      return stored;
    }
    TFtpOutcome outcome = Classify(session, code, reason);
    if (session.store_accepted) {
      DeletePartialFile(h, *directoryUrl, fileName);
    }
    outcome.Detail = RedactSecrets(outcome.Detail, {password});
    return outcome;
  } catch (const std::exception& e) {
    return Failed(TFtpFailure::BrokeOff, RedactSecrets(e.what(), {password}));
  }
}

bool FtpPutFileFromStream(const TByteStream& stream, const std::string& host,
                          const std::string& port, const std::string& fileName,
                          const std::string& user, const std::string& password,
                          const TWebTestOptions& options) {
  return FtpPutFile({stream.Bytes()}, host, port, fileName, user, password, {}, options).Stored;
}

}  // namespace kovra
