/*
 * Prepares a libcurl handle for an FTP or FTPS transfer, records the server's replies while it
 * runs, and reads an outcome from them afterwards. SetConnection hands the handle a TSession,
 * which WatchSession fills line by line from libcurl's debug output. After the transfer
 * CheckAfterStore judges the replies that followed a confirmed store, and Classify names the cause
 * of a failure. Each transfer needs a freshly reset session, since nothing here clears its flags.
 */
#include "upload/kovra_ftp_protocol.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>

#include "upload/kovra_remote_url.h"

namespace kovra::ftp {

std::string LocalHostName() {
  std::array<char, 256> name{};
  if (gethostname(name.data(), name.size() - 1) != 0) {
    return {};
  }
  return std::string(name.data());
}

const char* SchemeOf(TUploadProtocol protocol) {
  return protocol == TUploadProtocol::FtpsImplicit ? "ftps" : "ftp";
}

std::optional<std::string> FileUrl(TUploadProtocol protocol, const std::string& host,
                                   const std::string& port, const std::string& fileName) {
  return curl::RemoteUrl(SchemeOf(protocol), host, port, "/" + curl::PercentEncode(fileName));
}

// "226 Done" and a bare "226" give 226; "226-Done" and "22" give 0, which callers take as nothing
// to act on yet.
int ReplyCode(const std::string& line) {
  if (line.size() < 3 ||
      !std::all_of(line.begin(), line.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  // "xyz-" opens a reply of several lines; only its last line ("xyz ") counts.
  if (line.size() > 3 && line[3] != ' ')
    return 0;
  return std::stoi(line.substr(0, 3));
}

// Follows a store through the session's flags: STOR going out sets stor_sent, "150 Ok" sets
// store_accepted, "226 Done" becomes final_reply, and "213 1000" then lands in later_replies. A
// STOR refused with "550 No" gets no 1xx reply, so final_reply stays 0 and only last_reply tells
// of it.
int WatchSession(CURL*, curl_infotype type, char* data, size_t size, void* userdata) {
  auto* session = static_cast<TSession*>(userdata);
  if (type == CURLINFO_HEADER_OUT) {
    if (size >= 5 && (std::memcmp(data, "STOR ", 5) == 0 || std::memcmp(data, "APPE ", 5) == 0))
      session->stor_sent = true;
    return 0;
  }
  if (type != CURLINFO_HEADER_IN)
    return 0;
  // The first reply comes before libcurl opens the data connection, so announcing it here makes
  // the watch count the data socket as a body socket.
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

void SetConnection(CURL* h, TUploadProtocol protocol, const std::string& url,
                   const std::string& user, const std::string& password, const curl::TWaits& waits,
                   TSession* session) {
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, SchemeOf(protocol));
  if (UsesTls(protocol)) {
    // The control and the data connection are protected, and a server that
    // does not take AUTH TLS ends the transfer before the login: never a
    // quiet fall back to the clear.
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(h, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
  }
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
  // The stall is rounded up to whole seconds, at least 1, and 5 are added: 1500 ms gives 2 + 5 = 7
  // s, and 0 ms gives 6 s.
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
  curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, WatchSession);
  // libcurl keeps just this pointer, so the session must stay alive as long as the handle may call
  // back. WatchSession is called only while VERBOSE is on.
  curl_easy_setopt(h, CURLOPT_DEBUGDATA, session);
  curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
}

TFtpOutcome Failed(TFtpFailure failure, std::string detail) {
  TFtpOutcome outcome;
  outcome.Failure = failure;
  outcome.Detail = std::move(detail);
  return outcome;
}

// nullopt means that no reply speaks against the store. With size 1000, "213 1000" ends the search
// with nullopt, while "213 400" gives Incomplete with Held 400.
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
    // These codes can be a plain refusal of SIZE and say nothing about the file. Others, such as
    // "451 Error" or "552 Quota exceeded", fail the store.
    const bool no_size = code == 500 || code == 501 || code == 502 || code == 504 || code == 550;
    if (code / 100 == 4 || (code / 100 == 5 && !no_size))
      return Failed(TFtpFailure::ServerReply, reply);
  }
  return std::nullopt;
}

// The order of the checks decides the answer. A Cancel also makes libcurl end with an error, so it
// is asked first; TLS failures can leave logged_in false, so they come before the login check.
TFtpOutcome Classify(const TSession& session, const curl::TTransferWatch& watch, CURLcode code,
                     const char* reason, const curl::TCertificateCheck* certificate) {
  if (watch.Cancelled())
    return Failed(TFtpFailure::Cancelled, {});
  const std::string why = reason[0] != '\0' ? std::string(reason) : curl_easy_strerror(code);
  if (code == CURLE_USE_SSL_FAILED)
    return Failed(TFtpFailure::NotSecure, session.last_reply);
  if (certificate != nullptr && code == CURLE_PEER_FAILED_VERIFICATION) {
    TFtpOutcome outcome = Failed(TFtpFailure::CertificateNotTrusted, {});
    if (certificate->Seen())
      outcome.Fingerprint = FingerprintHex(*certificate->Seen());
    if (certificate->Pinned())
      outcome.TrustedFingerprint = FingerprintHex(*certificate->Pinned());
    return outcome;
  }
  if (certificate != nullptr && code == CURLE_SSL_CONNECT_ERROR)
    return Failed(TFtpFailure::SecureFailed, why);
  // What is left before a 230 reply counts as not reachable, a stall included, unless libcurl says
  // that the login was denied.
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
