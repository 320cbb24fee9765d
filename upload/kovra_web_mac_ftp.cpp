// One FTP or FTPS store of an in-memory copy over libcurl. libcurl does the
// TLS handshake (the certificate check is kovra_server_identity.h's), the
// login, "TYPE I", the passive data connection and "QUIT"; this file adds
// what the transfer asks for beyond that: the anonymous password, "STRU F"
// and "MODE S", the file name sent verbatim without any "CWD", the check that
// the server itself confirmed the whole file (its replies, and "SIZE" after
// the store), and the "DELE" of a partial file when a store the server had
// accepted fails. TTransferWatch keeps the stall rule and the Cancel. SFTP
// targets are handed to kovra_web_mac_sftp.cpp.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "base/kovra_errors.h"
#include "upload/kovra_curl.h"
#include "upload/kovra_curl_watch.h"
#include "upload/kovra_ftp_protocol.h"
#include "upload/kovra_redact.h"
#include "upload/kovra_remote_url.h"
#include "upload/kovra_server_identity.h"
#include "upload/kovra_sftp.h"
#include "upload/kovra_web_mac.h"

namespace kovra {

// The protocol parts shared with the outbox's FTP sessions.
using namespace ftp;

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
        FileUrl(target.Protocol, target.Host, target.Port, fileName);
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
