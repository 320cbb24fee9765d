// The network side of an upload: one FTP transfer of an in-memory copy, and
// the four requests of the Zentaro DAM service (login, asset creation, file
// upload, collection). Both run synchronously on the caller's thread and never
// raise: the FTP transfer answers with its outcome, the service requests
// record their error text in the run's TKovraZentaroUpload.
//
// Waits: connecting (for FTP also the greeting and the login) gives up after
// 30 s; after that a transfer fails only when no byte moved for 60 s, however
// long a slow link takes. Secrets (passwords, the service token) are never
// written into an error text, in any form.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "base/kovra_stream.h"
#include "upload/kovra_body_parts.h"
#include "upload/kovra_zentaro.h"

namespace kovra {

// Knobs the program itself never sets; tests use them to talk to their own
// loopback servers. Certificate and host-name checks stay on whatever is set.
struct TWebTestOptions {
  // PEM file of CA certificates trusted instead of the system store (HTTPS only).
  std::string CaFile;
  // Replaces both waits (30 s to connect, 60 s without a byte moving) when
  // above zero; the second one counts in whole seconds.
  std::chrono::milliseconds Timeout{0};
  // Sends bodies at most this many bytes a second when above zero, so that a
  // test can make a transfer outlast the waits while bytes keep moving.
  std::int64_t MaxSendSpeed = 0;
};

// Why an FTP store did not happen.
enum class TFtpFailure {
  None,
  // No usable host or port, no connection, or no greeting: trying this
  // target again in the same run would only wait again.
  NotReachable,
  // The server refused the user name or the password.
  LoginRefused,
  // The server refused a command or the stored file; Detail holds its reply.
  ServerReply,
  // No byte moved for the whole stall time.
  TimedOut,
  // The connection broke off during the store.
  BrokeOff,
  // The remote name is empty or holds CR, LF or NUL; nothing was sent.
  BadName,
};

struct TFtpOutcome {
  // The server accepted the store, received every byte and confirmed it.
  bool Stored = false;
  TFtpFailure Failure = TFtpFailure::None;
  // The server's last reply or the client's reason, one line, secrets removed.
  std::string Detail;
};

// Stores the body as fileName in the folder the server puts the user in
// after login, replacing a file of that name. Passive, binary, no TLS, never
// through a proxy (not even one named in the environment). An empty user
// logs in as "anonymous" with the password "anonymous@" + this host's name.
// host is a bare host name or address and port its decimal number (empty:
// 21), both used as given: a host with a scheme, user part or path does not
// connect. When the server accepted the store and it then failed, "DELE
// fileName" removes the partial file; a store refused up front deletes
// nothing, so an earlier good copy of that name stays. Nothing is sent for an
// empty file name or a file name, user or password holding CR, LF or NUL
// (they would smuggle in FTP commands). progress is told the bytes sent.
TFtpOutcome FtpPutFile(const TBodyParts& body, const std::string& host, const std::string& port,
                       const std::string& fileName, const std::string& user,
                       const std::string& password, const TSendProgress& progress = {},
                       const TWebTestOptions& options = {});

// FtpPutFile for the whole stream (from its first byte, whatever its
// position); true only when the server confirmed the whole file.
bool FtpPutFileFromStream(const TByteStream& stream, const std::string& host,
                          const std::string& port, const std::string& fileName,
                          const std::string& user, const std::string& password,
                          const TWebTestOptions& options = {});

// A host the FTP transfer can connect to as given: a name or an address
// (IPv6 in brackets), without scheme, user part, port, path or blanks.
bool IsBareFtpHost(const std::string& host);

// Logs in with the author's account: clears the token, and on success stores
// the new one and sets LoggedIn. Returns LoggedIn; a failure fills LoginError.
bool ZentaroLogin(TKovraZentaroUpload& state, const TZentaroAuthorFields& author,
                  const TWebTestOptions& options = {});

// Creates the asset of one photo and appends it to state.Assets, successful or
// not (Created, or CreateError). Returns the appended asset, owned by state.
TKovraZentaroAsset& ZentaroCreateAsset(TKovraZentaroUpload& state,
                                       const TZentaroAuthorFields& author,
                                       const TZentaroAssetFields& photo,
                                       const TWebTestOptions& options = {});

// Uploads the body into a created asset. Returns Uploaded; a failure fills
// UploadError. progress is told the bytes sent.
bool ZentaroUploadFile(TKovraZentaroUpload& state, const TZentaroAuthorFields& author,
                       TKovraZentaroAsset& asset, const TBodyParts& body,
                       const TSendProgress& progress = {}, const TWebTestOptions& options = {});
// The same for the whole stream (from its first byte).
bool ZentaroUploadFileFromStream(TKovraZentaroUpload& state, const TZentaroAuthorFields& author,
                                 TKovraZentaroAsset& asset, const TByteStream& stream,
                                 const TWebTestOptions& options = {});

// Creates the photo's asset and, only when that succeeded, uploads the body
// into it. Returns whether the file was uploaded.
bool ZentaroPutFile(TKovraZentaroUpload& state, const TZentaroAuthorFields& author,
                    const TZentaroAssetFields& photo, const TBodyParts& body,
                    const TSendProgress& progress = {}, const TWebTestOptions& options = {});
bool ZentaroPutFileFromStream(TKovraZentaroUpload& state, const TZentaroAuthorFields& author,
                              const TZentaroAssetFields& photo, const TByteStream& stream,
                              const TWebTestOptions& options = {});

// Gathers every uploaded asset into a new collection titled
// state.CollectionName. The outcome is recorded in state (Embedded and the
// counts, or CollectionError).
void ZentaroEmbedIntoCollection(TKovraZentaroUpload& state, const TZentaroAuthorFields& author,
                                const TWebTestOptions& options = {});

}  // namespace kovra
