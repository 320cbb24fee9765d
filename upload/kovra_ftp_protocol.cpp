#include "upload/kovra_ftp_protocol.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>

namespace kovra::ftp {

namespace {

struct TUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TCurlStringDeleter {
  void operator()(char* text) const { curl_free(text); }
};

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

}  // namespace

std::string LocalHostName() {
  std::array<char, 256> name{};
  if (gethostname(name.data(), name.size() - 1) != 0) {
    return {};
  }
  return std::string(name.data());
}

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
    if (size >= 5 && (std::memcmp(data, "STOR ", 5) == 0 || std::memcmp(data, "APPE ", 5) == 0))
      session->stor_sent = true;
    return 0;
  }
  if (type != CURLINFO_HEADER_IN)
    return 0;
  if (session->watch != nullptr) {
    session->watch->Moved();
    if (!session->greeted)
      session->watch->ControlConnected();
  }
  session->greeted = true;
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
  else if (session->final_reply != 0)
    session->later_replies.push_back(line);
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
  // The watch ends a session in which nothing moved for the stall time; this
  // is only the backstop for a reply that never comes, a little later.
  const long seconds =
      static_cast<long>(std::max<long long>(1, (waits.stall.count() + 999) / 1000)) + 5;
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
  curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, WatchSession);
  curl_easy_setopt(h, CURLOPT_DEBUGDATA, session);
  curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
}

// How long the DELE of a partial file may take: a server that answered a
// moment ago answers at once, and after a Cancel the user is waiting.
constexpr std::chrono::seconds kDeleteLimit{10};
constexpr std::chrono::seconds kDeleteLimitAfterCancel{1};

void DeletePartialFile(CURL* h, curl::TTransferWatch& watch, const std::string& directoryUrl,
                       const std::string& fileName) {
  watch.Quiet(h);
  curl::TList commands = curl::MakeList({"*DELE " + fileName});
  curl_easy_setopt(h, CURLOPT_URL, directoryUrl.c_str());
  curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(h, CURLOPT_POSTQUOTE, nullptr);
  curl_easy_setopt(h, CURLOPT_QUOTE, commands.get());
  const auto limit = watch.Cancelled() ? kDeleteLimitAfterCancel : kDeleteLimit;
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(std::chrono::milliseconds(limit).count()));
  curl_easy_perform(h);
  curl_easy_setopt(h, CURLOPT_QUOTE, nullptr);
}

TFtpOutcome Failed(TFtpFailure failure, std::string detail) {
  TFtpOutcome outcome;
  outcome.Failure = failure;
  outcome.Detail = std::move(detail);
  return outcome;
}

std::optional<TFtpOutcome> CheckAfterStore(const TSession& session, std::uint64_t size) {
  for (const std::string& reply : session.later_replies) {
    const int code = ReplyCode(reply);
    if (code == 213) {
      std::uint64_t held = 0;
      const char* first = reply.data() + 4;
      const char* last = reply.data() + reply.size();
      const auto [end, error] = std::from_chars(first, last, held);
      if (reply.size() <= 4 || error != std::errc() || end != last)
        continue;  // not a plain number: nothing to compare
      if (held == size)
        return std::nullopt;
      TFtpOutcome outcome = Failed(TFtpFailure::Incomplete, {});
      outcome.Held = held;
      outcome.Size = size;
      return outcome;
    }
    const bool no_size = code == 500 || code == 501 || code == 502 || code == 504 || code == 550;
    if (code / 100 == 4 || (code / 100 == 5 && !no_size))
      return Failed(TFtpFailure::ServerReply, reply);
  }
  return std::nullopt;
}

TFtpOutcome Classify(const TSession& session, const curl::TTransferWatch& watch, CURLcode code,
                     const char* reason) {
  if (watch.Cancelled())
    return Failed(TFtpFailure::Cancelled, {});
  const std::string why = reason[0] != '\0' ? std::string(reason) : curl_easy_strerror(code);
  if (!session.logged_in) {
    if (code == CURLE_LOGIN_DENIED)
      return Failed(TFtpFailure::LoginRefused, session.last_reply);
    return Failed(TFtpFailure::NotReachable, why);
  }
  if (watch.Stalled() || code == CURLE_OPERATION_TIMEDOUT)
    return Failed(TFtpFailure::TimedOut, {});
  const int last = ReplyCode(session.last_reply);
  if (last / 100 == 4 || last / 100 == 5 ||
      (session.final_reply != 0 && session.final_reply / 100 != 2))
    return Failed(TFtpFailure::ServerReply, session.last_reply);
  return Failed(TFtpFailure::BrokeOff, watch.BodyBroken() ? std::string() : why);
}

}  // namespace kovra::ftp
