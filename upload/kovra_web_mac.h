// The network side of an upload: one FTP transfer of an in-memory copy, and
// the four requests of the Zentaro DAM service (login, asset creation, file
// upload, collection). Both run synchronously on the caller's thread and never
// raise: the FTP transfer answers with its outcome, the service requests
// record their error text in the run's TKovraZentaroUpload.
//
// Waits: connecting (for FTP also the greeting and the login) gives up after
// 30 s; after that a transfer fails only when nothing moved for 60 s (bytes
// still leaving our socket for the server count as moving), however long a
// slow link takes. A service request also ends after 30 s plus the time its
// body needs at a slow but working line, so that an answer trickling in a
// few bytes a second cannot hold the run for hours. Every transfer takes a
// TTransferControl: its Cancel ends the transfer under way within about a
// second, and its Progress is told the stage and the bytes the server took.
// Secrets (passwords, the service token) are never written into an error
// text, in any form.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/kovra_stream.h"
#include "settings/kovra_fingerprint.h"
#include "settings/kovra_upload_protocol.h"
#include "upload/kovra_body_parts.h"
#include "upload/kovra_transfer_control.h"
#include "upload/kovra_zentaro.h"

namespace kovra {

// Knobs the program itself never sets; tests use them to talk to their own
// loopback servers. Certificate and host-name checks stay on whatever is set.
struct TWebTestOptions {
  // PEM file of CA certificates trusted instead of the system store (HTTPS
  // and FTPS).
  std::string CaFile;
  // Replaces the waits (30 s to connect, 60 s without anything moving, 30 s
  // of a service request besides its body's time) when above zero.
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
  // The server refused a command or the stored file, also with a reply that
  // came after it had confirmed the store; Detail holds its reply.
  ServerReply,
  // Nothing moved for the whole stall time.
  TimedOut,
  // The connection broke off during the store, or the server reset the data
  // connection before it had taken every byte.
  BrokeOff,
  // The server confirmed the store but holds fewer (or more) bytes than were
  // sent (Held and Size).
  Incomplete,
  // The caller's Cancel ended the store.
  Cancelled,
  // The remote name is empty or holds CR, LF or NUL; nothing was sent.
  BadName,
  // FTPS: the server does not take AUTH TLS, so nothing (not the user name,
  // not the password) was sent in the clear.
  NotSecure,
  // The TLS or SSH handshake failed for another reason than the server's
  // identity.
  SecureFailed,
  // FTPS: the certificate is not trusted (Fingerprint; TrustedFingerprint
  // when another one is pinned for the target).
  CertificateNotTrusted,
  // SFTP: the server's key is not in the known-hosts file (Fingerprint).
  HostKeyUnknown,
  // SFTP: the known-hosts file trusts another key for the server
  // (Fingerprint, TrustedFingerprint), or the file cannot be read.
  HostKeyChanged,
  // SFTP: the key file cannot be read.
  KeyFile,
};

struct TFtpOutcome {
  // The server accepted the store, received every byte and confirmed it,
  // and, where it answers SIZE, holds exactly that many bytes.
  bool Stored = false;
  TFtpFailure Failure = TFtpFailure::None;
  // The server's last reply or the client's reason, one line, secrets removed.
  std::string Detail;
  // For Incomplete: what the server holds and what was sent.
  std::uint64_t Held = 0;
  std::uint64_t Size = 0;
  // For a refused identity: what the server showed and what is trusted for
  // it, in the form the user compares ("SHA256:..." for a host key, hex pairs
  // for a certificate); empty when not known.
  std::string Fingerprint;
  std::string TrustedFingerprint;
};

// One upload target's connection.
struct TRemoteTarget {
  TUploadProtocol Protocol = TUploadProtocol::Ftp;
  // A bare host name or address, and the port's decimal number (empty: the
  // protocol's own, 21, 990 or 22).
  std::string Host;
  std::string Port;
  std::string User;
  std::string Password;
  // SFTP: a private key file to log in with (empty: the password), and its
  // passphrase (empty when it has none).
  std::string KeyFile;
  std::string KeyPassphrase;
  // FTPS: the one certificate trusted in place of the system's store.
  std::optional<TFingerprint> TrustedCertificate;
  // SFTP: Kovra's known-hosts file (kovra_known_hosts.h).
  std::filesystem::path KnownHostsFile;
};

// Stores the body as fileName in the folder the server puts the user in
// after login, replacing a file of that name. Passive, binary, no TLS, never
// through a proxy (not even one named in the environment). An empty user
// logs in as "anonymous" with the password "anonymous@" + this host's name.
// host is a bare host name or address and port its decimal number (empty:
// 21), both used as given: a host with a scheme, user part or path does not
// connect.
//
// The file counts as stored only on the server's word: it took the store,
// every byte reached it, it confirmed the store, no error reply followed, and
// asked for the file's size (SIZE) afterwards it tells the size sent. A
// server that does not answer SIZE (500, 501, 502, 504, or 550 for a file
// that was taken away at once) is trusted on its confirmation.
//
// When the server accepted the store and it then failed (also when cancelled
// or incomplete), "DELE fileName" removes the partial file; a store refused
// up front deletes nothing, so an earlier good copy of that name stays.
// Nothing is sent for an empty file name or a file name, user or password
// holding CR, LF or NUL (they would smuggle in FTP commands).
TFtpOutcome FtpPutFile(const TBodyParts& body, const std::string& host, const std::string& port,
                       const std::string& fileName, const std::string& user,
                       const std::string& password, const TTransferControl& control = {},
                       const TWebTestOptions& options = {});

// FtpPutFile for the whole stream (from its first byte, whatever its
// position); true only when the server confirmed the whole file.
// The same store over the target's protocol. FTPS (explicit or implicit)
// protects the control and the data connection and never falls back to the
// clear: a server that does not take AUTH TLS is refused before the user
// name goes out. Its certificate must verify against the system's store and
// name the host, or be exactly the pinned one. SFTP checks the server's key
// against the known-hosts file before it logs in (with the key file when one
// is given, else the password), stores the file in the folder the server
// starts the user in, and removes a partial file when the store fails; its
// server confirms every write, so there is no SIZE to ask. A secret never
// reaches Detail.
TFtpOutcome RemotePutFile(const TBodyParts& body, const TRemoteTarget& target,
                          const std::string& fileName, const TTransferControl& control = {},
                          const TWebTestOptions& options = {});

bool FtpPutFileFromStream(const TByteStream& stream, const std::string& host,
                          const std::string& port, const std::string& fileName,
                          const std::string& user, const std::string& password,
                          const TWebTestOptions& options = {});

// A host the FTP transfer can connect to as given: a name or an address
// (IPv6 in brackets), without scheme, user part, port, path or blanks.
bool IsBareFtpHost(const std::string& host);

// How the service requests read an answer. No answer: the reason in words
// ("The service cannot be reached", "The service did not answer in time",
// ...). An answer starting with "<" is an HTML page: the page itself, after
// "The service answered N: " when its status is not 2xx. Otherwise the
// answer is read as JSON and the expected members are taken from it, whatever
// the status; when they are not there, the error text is the answer, a line
// feed and what went wrong in words ("The service answered 500: Internal
// failure in login" with the server's own message for a status that is not
// 2xx, "The service's answer lacks "pk"" otherwise); the login gives the words
// alone. The words are in the interface language; no library's own message
// ever reaches them.

// Logs in with the author's account: clears the token, and on success stores
// the new one and sets LoggedIn. Returns LoggedIn; a failure fills LoginError.
bool ZentaroLogin(TKovraZentaroUpload& state, const TZentaroAuthorFields& author,
                  const TTransferControl& control = {}, const TWebTestOptions& options = {});

// Creates the asset of one photo and appends it to state.Assets, successful or
// not (Created, or CreateError). Returns the appended asset, owned by state.
TKovraZentaroAsset& ZentaroCreateAsset(TKovraZentaroUpload& state,
                                       const TZentaroAuthorFields& author,
                                       const TZentaroAssetFields& photo,
                                       const TTransferControl& control = {},
                                       const TWebTestOptions& options = {});

// Uploads the body into a created asset. Returns Uploaded; a failure fills
// UploadError.
bool ZentaroUploadFile(TKovraZentaroUpload& state, const TZentaroAuthorFields& author,
                       TKovraZentaroAsset& asset, const TBodyParts& body,
                       const TTransferControl& control = {}, const TWebTestOptions& options = {});
// The same for the whole stream (from its first byte).
bool ZentaroUploadFileFromStream(TKovraZentaroUpload& state, const TZentaroAuthorFields& author,
                                 TKovraZentaroAsset& asset, const TByteStream& stream,
                                 const TWebTestOptions& options = {});

// Creates the photo's asset and, only when that succeeded, uploads the body
// into it. Returns whether the file was uploaded.
bool ZentaroPutFile(TKovraZentaroUpload& state, const TZentaroAuthorFields& author,
                    const TZentaroAssetFields& photo, const TBodyParts& body,
                    const TTransferControl& control = {}, const TWebTestOptions& options = {});
bool ZentaroPutFileFromStream(TKovraZentaroUpload& state, const TZentaroAuthorFields& author,
                              const TZentaroAssetFields& photo, const TByteStream& stream,
                              const TWebTestOptions& options = {});

// Gathers every uploaded asset into a new collection titled
// state.CollectionName. The outcome is recorded in state (Embedded and the
// counts, or CollectionError).
void ZentaroEmbedIntoCollection(TKovraZentaroUpload& state, const TZentaroAuthorFields& author,
                                const TTransferControl& control = {},
                                const TWebTestOptions& options = {});

}  // namespace kovra
