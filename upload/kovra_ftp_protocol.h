// The FTP protocol parts that one store (FtpPutFile) and the outbox's kept
// sessions share: the address of a file, what the control connection showed
// of a session, and how a store's outcome is read from it. Internal to
// upload/.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "settings/kovra_upload_protocol.h"
#include "upload/kovra_curl.h"
#include "upload/kovra_curl_watch.h"
#include "upload/kovra_server_identity.h"
#include "upload/kovra_web_mac.h"

namespace kovra::ftp {

// This host's name for the anonymous password; empty when unknown.
std::string LocalHostName();

// The URL scheme of an FTP target's protocol: explicit TLS starts as "ftp".
const char* SchemeOf(TUploadProtocol protocol);

// scheme "://host:port/" + the name percent-encoded (curl::PercentEncode);
// nothing when host or port is not usable. An empty port means the
// protocol's own.
std::optional<std::string> FileUrl(TUploadProtocol protocol, const std::string& host,
                                   const std::string& port, const std::string& fileName);

// What the control connection showed of one transfer. Only the server's
// replies are kept; of the lines sent only the command words "STOR" and
// "APPE" are looked at, because the others carry the password.
struct TSession {
  curl::TTransferWatch* watch = nullptr;
  bool greeted = false;         // the first reply of this transfer came
  bool logged_in = false;       // a 230 reply came
  bool stor_sent = false;       // "STOR" or "APPE" went out
  bool store_accepted = false;  // and the server answered it with a 1xx reply
  int final_reply = 0;          // the first later reply that is not 1xx
  // Replies after the final one: the answer to "SIZE", or an error the
  // server sent after it had confirmed the store.
  std::vector<std::string> later_replies;
  std::string last_reply;  // the last reply line, without its line end
};

// The code of a reply line, 0 for a line that is not the last of a reply.
int ReplyCode(const std::string& line);

// libcurl's debug callback that fills a TSession (userdata).
int WatchSession(CURL*, curl_infotype type, char* data, size_t size, void* userdata);

// The URL, TLS for both connections where the protocol asks for it (never a
// quiet fall back to the clear), the login, no proxy, no CWD, the waits and
// the session watch.
void SetConnection(CURL* h, TUploadProtocol protocol, const std::string& url,
                   const std::string& user, const std::string& password, const curl::TWaits& waits,
                   TSession* session);

TFtpOutcome Failed(TFtpFailure failure, std::string detail);

// What the replies after the confirmed store say. An error reply there (the
// server found out late that the file is not whole) is a failure; so is a
// SIZE answer that differs from size. A server that does not answer SIZE is
// trusted on its confirmation.
std::optional<TFtpOutcome> CheckAfterStore(const TSession& session, std::uint64_t size);

// Why the store failed, from the session and libcurl's result; certificate
// is the FTPS transfer's check (nullptr for plain FTP).
TFtpOutcome Classify(const TSession& session, const curl::TTransferWatch& watch, CURLcode code,
                     const char* reason, const curl::TCertificateCheck* certificate);

}  // namespace kovra::ftp
