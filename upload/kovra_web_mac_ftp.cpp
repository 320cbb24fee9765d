// One FTP or FTPS store of an in-memory copy over libcurl. libcurl does the
// TLS handshake (the certificate check is kovra_server_identity.h's), the
// login, "TYPE I", the passive data connection and "QUIT"; this file adds
// what the transfer asks for beyond that: the anonymous password, "STRU F"
// and "MODE S", the file name sent verbatim without any "CWD", the check that
// the server itself confirmed the whole file (its replies, and "SIZE" after
// the store), and the "DELE" of a partial file when a store the server had
// accepted fails. TTransferWatch keeps the stall rule and the Cancel. SFTP
// targets are handed to kovra_web_mac_sftp.cpp.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/kovra_errors.h"
#include "upload/kovra_curl.h"
#include "upload/kovra_curl_watch.h"
#include "upload/kovra_redact.h"
#include "upload/kovra_remote_url.h"
#include "upload/kovra_server_identity.h"
#include "upload/kovra_sftp.h"
#include "upload/kovra_web_mac.h"

namespace kovra {

namespace {

std::string LocalHostName() {
  std::array<char, 256> name{};
  if (gethostname(name.data(), name.size() - 1) != 0) {
    return {};
  }
  return std::string(name.data());
}

// The scheme of an FTP target's protocol: explicit TLS starts as "ftp".
const char* SchemeOf(TUploadProtocol protocol) {
  return protocol == TUploadProtocol::FtpsImplicit ? "ftps" : "ftp";
}

// What the control connection showed of the session. Only the server's
// replies are kept; of the lines sent only the command word "STOR" is looked
// at, because the others carry the password.
struct TSession {
  curl::TTransferWatch* watch = nullptr;
  bool greeted = false;         // the first reply came
  bool logged_in = false;       // a 230 reply came
  bool stor_sent = false;       // "STOR" went out
  bool store_accepted = false;  // and the server answered it with a 1xx reply
  int final_reply = 0;          // the first later reply that is not 1xx
  // Replies after the final one: the answer to "SIZE", or an error the
  // server sent after it had confirmed the store.
  std::vector<std::string> later_replies;
  std::string last_reply;  // the last reply line, without its line end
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
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
  curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, WatchSession);
  curl_easy_setopt(h, CURLOPT_DEBUGDATA, session);
  curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
}

TFtpOutcome Failed(TFtpFailure failure, std::string detail) {
  TFtpOutcome outcome;
  outcome.Failure = failure;
  outcome.Detail = std::move(detail);
  return outcome;
}

// What the replies after the confirmed store say. An error reply there (the
// server found out late that the file is not whole) is a failure; so is a
// SIZE answer that differs from what was sent. A server that does not answer
// SIZE is trusted on its confirmation.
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

// Why the store failed, from the session and libcurl's result.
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
                       const std::string& password, const TTransferControl& control,
                       const TWebTestOptions& options) {
  TRemoteTarget target;
  target.Host = host;
  target.Port = port;
  target.User = user;
  target.Password = password;
  return RemotePutFile(body, target, fileName, control, options);
}

TFtpOutcome RemotePutFile(const TBodyParts& body, const TRemoteTarget& target,
                          const std::string& fileName, const TTransferControl& control,
                          const TWebTestOptions& options) {
  const std::string& user = target.User;
  const std::string& password = target.Password;
  if (fileName.empty() || curl::HasLineBreak(fileName)) {
    return Failed(TFtpFailure::BadName, {});
  }
  if (curl::HasLineBreak(user) || curl::HasLineBreak(password) ||
      curl::HasLineBreak(target.KeyPassphrase)) {
    return Failed(TFtpFailure::LoginRefused, msg::kFtpLoginLineBreak);
  }
  if (target.Protocol == TUploadProtocol::Sftp)
    return SftpPutFile(body, target, fileName, control, options);
  try {
    const char* scheme = SchemeOf(target.Protocol);
    const std::optional<std::string> url =
        curl::RemoteUrl(scheme, target.Host, target.Port, "/" + curl::PercentEncode(fileName));
    const std::optional<std::string> directoryUrl =
        curl::RemoteUrl(scheme, target.Host, target.Port, "/");
    if (!url || !directoryUrl) {
      return Failed(TFtpFailure::NotReachable, msg::kFtpBadAddress);
    }
    const curl::TWaits waits = curl::WaitsWith(options.Timeout, options.MaxSendSpeed);
    const std::uint64_t size = BodySize(body);
    const bool anonymous = user.empty();
    const std::string login = anonymous ? "anonymous" : user;
    const std::string secret = anonymous ? "anonymous@" + LocalHostName() : password;
    // Everything libcurl calls back into or writes to is declared before the
    // handle: its cleanup still closes sockets through the watch, reads the
    // reply to QUIT into the session and may write the error buffer.
    curl::TTransferWatch watch(control, waits.stall, size, false);
    TSession session;
    session.watch = &watch;
    char reason[CURL_ERROR_SIZE] = {};
    curl::TBodyReader reader{&body, 0};
    std::unique_ptr<curl::TCertificateCheck> certificate;
    if (UsesTls(target.Protocol))
      certificate = std::make_unique<curl::TCertificateCheck>(target.TrustedCertificate);
    // The server's answers to these are not examined by libcurl ("*"); the
    // answer to SIZE is read from the session.
    const curl::TList settings = curl::MakeList({"*STRU F", "*MODE S"});
    const curl::TList check = curl::MakeList({"*SIZE " + fileName});
    curl::TEasy easy = curl::NewEasy();
    if (!easy) {
      return Failed(TFtpFailure::BrokeOff, curl_easy_strerror(CURLE_FAILED_INIT));
    }
    CURL* h = easy.get();
    SetConnection(h, target.Protocol, *url, login, secret, waits, &session);
    if (certificate)
      certificate->Attach(h, options.CaFile);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, reason);
    curl_easy_setopt(h, CURLOPT_PREQUOTE, settings.get());
    curl_easy_setopt(h, CURLOPT_POSTQUOTE, check.get());
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl::SetBodyReader(h, reader);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    watch.Attach(h);

    const CURLcode code = curl_easy_perform(h);
    curl_easy_setopt(h, CURLOPT_PREQUOTE, nullptr);
    curl_easy_setopt(h, CURLOPT_POSTQUOTE, nullptr);
    curl_off_t sent = 0;
    curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &sent);
    // Stored only on the server's word: it took the store, then confirmed it
    // after every byte had reached it, and said nothing against it later. A
    // Cancel that came after the confirmation leaves the file stored.
    std::optional<TFtpOutcome> failed;
    if (session.store_accepted && session.final_reply / 100 == 2 &&
        static_cast<std::uint64_t>(sent) == size && !watch.BodyBroken()) {
      failed = CheckAfterStore(session, size);
      if (!failed) {
        TFtpOutcome stored;
        stored.Stored = true;
        return stored;
      }
    }
    TFtpOutcome outcome =
        failed ? *failed : Classify(session, watch, code, reason, certificate.get());
    if (session.store_accepted) {
      curl::RemovePartialFile(h, watch, *directoryUrl, "*DELE " + fileName);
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
