// One SFTP store of an in-memory copy over libcurl (libssh2 underneath).
// Before anything else the server's key is checked against Kovra's
// known-hosts file; only then does the login go out, with the key file when
// the target names one, else with the password. The file is written into the
// folder the server starts the user in ("/~/" for libcurl). Every write is
// answered by the server, so a store that libcurl finished without error
// holds every byte; one that failed after bytes went out is removed again.
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/kovra_errors.h"
#include "settings/kovra_known_hosts.h"
#include "upload/kovra_curl.h"
#include "upload/kovra_curl_watch.h"
#include "upload/kovra_redact.h"
#include "upload/kovra_remote_url.h"
#include "upload/kovra_server_identity.h"
#include "upload/kovra_sftp.h"

namespace kovra {

namespace {

TFtpOutcome Failed(TFtpFailure failure, std::string detail) {
  TFtpOutcome outcome;
  outcome.Failure = failure;
  outcome.Detail = std::move(detail);
  return outcome;
}

bool Readable(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return file.good();
}

// libcurl's quote commands take a name in double quotes with \" and \\.
std::string QuotedName(const std::string& name) {
  std::string quoted = "\"";
  for (const char c : name) {
    if (c == '"' || c == '\\')
      quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

void SetLogin(CURL* h, const TRemoteTarget& target) {
  curl_easy_setopt(h, CURLOPT_USERNAME, target.User.c_str());
  if (target.KeyFile.empty()) {
    curl_easy_setopt(h, CURLOPT_SSH_AUTH_TYPES,
                     static_cast<long>(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
    curl_easy_setopt(h, CURLOPT_PASSWORD, target.Password.c_str());
    return;
  }
  curl_easy_setopt(h, CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_PUBLICKEY));
  curl_easy_setopt(h, CURLOPT_SSH_PRIVATE_KEYFILE, target.KeyFile.c_str());
  // Empty: the public key is taken from the private one, never from a file
  // of the user's own ~/.ssh.
  curl_easy_setopt(h, CURLOPT_SSH_PUBLIC_KEYFILE, "");
  curl_easy_setopt(h, CURLOPT_KEYPASSWD, target.KeyPassphrase.c_str());
}

TFtpOutcome Classify(const curl::THostKeyCheck& key, const curl::TTransferWatch& watch,
                     CURLcode code, const std::string& why) {
  if (watch.Cancelled())
    return Failed(TFtpFailure::Cancelled, {});
  if (!key.FileError().empty())
    return Failed(TFtpFailure::SecureFailed, key.FileError());
  if (!key.Passed() && key.Seen()) {
    TFtpOutcome outcome =
        Failed(key.Trusted() ? TFtpFailure::HostKeyChanged : TFtpFailure::HostKeyUnknown, {});
    outcome.Fingerprint = FingerprintBase64(*key.Seen());
    if (key.Trusted())
      outcome.TrustedFingerprint = FingerprintBase64(*key.Trusted());
    return outcome;
  }
  if (watch.Stalled() || code == CURLE_OPERATION_TIMEDOUT)
    return Failed(TFtpFailure::TimedOut, {});
  if (!key.Passed()) {
    // No key came: nothing answered, or it spoke no SSH.
    if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST)
      return Failed(TFtpFailure::NotReachable, why);
    return Failed(TFtpFailure::SecureFailed, why);
  }
  switch (code) {
    case CURLE_LOGIN_DENIED:
      return Failed(TFtpFailure::LoginRefused, why);
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_REMOTE_DISK_FULL:
    case CURLE_UPLOAD_FAILED:
    case CURLE_QUOTE_ERROR:
      return Failed(TFtpFailure::ServerReply, why);
    default:
      break;
  }
  return Failed(TFtpFailure::BrokeOff, why);
}

}  // namespace

TFtpOutcome SftpPutFile(const TBodyParts& body, const TRemoteTarget& target,
                        const std::string& fileName, const TTransferControl& control,
                        const TWebTestOptions& options) {
  const std::vector<std::string> secrets = {target.Password, target.KeyPassphrase};
  if (target.User.empty())
    return Failed(TFtpFailure::LoginRefused, {});
  if (!target.KeyFile.empty() && !Readable(target.KeyFile))
    return Failed(TFtpFailure::KeyFile, {});
  try {
    const std::optional<std::string> url =
        curl::RemoteUrl("sftp", target.Host, target.Port, "/~/" + curl::PercentEncode(fileName));
    const std::optional<std::string> directoryUrl =
        curl::RemoteUrl("sftp", target.Host, target.Port, "/~/");
    if (!url || !directoryUrl)
      return Failed(TFtpFailure::NotReachable, msg::kFtpBadAddress);
    const curl::TWaits waits = curl::WaitsWith(options.Timeout, options.MaxSendSpeed);
    const std::uint64_t size = BodySize(body);
    // Declared before the handle, which calls back into them until its
    // cleanup.
    curl::TTransferWatch watch(control, waits.stall, size, true);
    curl::THostKeyCheck key(target.KnownHostsFile, KnownHostName(target.Host, target.Port));
    char reason[CURL_ERROR_SIZE] = {};
    curl::TBodyReader reader{&body, 0};
    curl::TEasy easy = curl::NewEasy();
    if (!easy)
      return Failed(TFtpFailure::BrokeOff, curl_easy_strerror(CURLE_FAILED_INIT));
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, url->c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "sftp");
    // No proxy, not even one the environment names (see the FTP transfer).
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, reason);
    curl::SetWaits(h, waits);
    key.Attach(h);
    SetLogin(h, target);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl::SetBodyReader(h, reader);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    watch.Attach(h);

    const CURLcode code = curl_easy_perform(h);
    curl_off_t sent = 0;
    curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &sent);
    if (code == CURLE_OK && static_cast<std::uint64_t>(sent) == size && key.Passed()) {
      TFtpOutcome stored;
      stored.Stored = true;
      return stored;
    }
    const std::string why = reason[0] != '\0' ? std::string(reason) : curl_easy_strerror(code);
    TFtpOutcome outcome =
        code == CURLE_OK ? Failed(TFtpFailure::BrokeOff, {}) : Classify(key, watch, code, why);
    if (key.Passed() && sent > 0)
      // A name without a folder is taken in the folder the server started
      // the session in, where the store put it.
      curl::RemovePartialFile(h, watch, *directoryUrl, "*rm " + QuotedName(fileName));
    outcome.Detail = RedactSecrets(outcome.Detail, secrets);
    return outcome;
  } catch (const std::exception& e) {
    return Failed(TFtpFailure::BrokeOff, RedactSecrets(e.what(), secrets));
  }
}

}  // namespace kovra
