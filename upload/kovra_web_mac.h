// The network side of an upload: one FTP transfer of an in-memory copy, and
// the four requests of the Zentaro DAM service (login, asset creation, file
// upload, collection). Both run synchronously on the caller's thread and never
// raise: the FTP transfer answers with a boolean, the service requests record
// their error text in the run's TKovraZentaroUpload.
//
// Secrets (passwords, the service token) are never written into an error text.
#pragma once

#include <chrono>
#include <string>

#include "base/kovra_stream.h"
#include "upload/kovra_zentaro.h"

namespace kovra {

// Knobs the program itself never sets; tests use them to talk to their own
// loopback servers. Certificate and host-name checks stay on whatever is set.
struct TWebTestOptions {
  // PEM file of CA certificates trusted instead of the system store (HTTPS only).
  std::string CaFile;
  // Replaces the time-out of every network wait (300 s for FTP, 30 s per HTTP
  // request) when above zero.
  std::chrono::milliseconds Timeout{0};
};

// Stores the whole stream (from its first byte, whatever its position) as
// fileName in the folder the server puts the user in after login, replacing a
// file of that name. Passive, binary, no TLS. An empty user logs in as
// "anonymous" with the password "anonymous@" + this host's name. host is a
// bare host name or address and port its decimal number (empty: 21), both
// used as given: a host with a scheme, user part or path does not connect.
// When the store fails after it started, "DELE fileName" removes the partial
// file. Returns true only when the server confirmed the whole file. Returns
// false, sending nothing, for an empty file name and for a file name, user or
// password holding CR, LF or NUL (they would smuggle in FTP commands).
bool FtpPutFileFromStream(const TByteStream& stream, const std::string& host,
                          const std::string& port, const std::string& fileName,
                          const std::string& user, const std::string& password,
                          const TWebTestOptions& options = {});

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

// Uploads the stream's bytes (from its first byte) into a created asset.
// Returns Uploaded; a failure fills UploadError.
bool ZentaroUploadFileFromStream(TKovraZentaroUpload& state, const TZentaroAuthorFields& author,
                                 TKovraZentaroAsset& asset, const TByteStream& stream,
                                 const TWebTestOptions& options = {});

// Creates the photo's asset and, only when that succeeded, uploads the stream
// into it. Returns whether the file was uploaded.
bool ZentaroPutFileFromStream(TKovraZentaroUpload& state, const TZentaroAuthorFields& author,
                              const TZentaroAssetFields& photo, const TByteStream& stream,
                              const TWebTestOptions& options = {});

// Gathers every uploaded asset into a new collection titled
// state.CollectionName. The outcome is recorded in state (Embedded and the
// counts, or CollectionError).
void ZentaroEmbedIntoCollection(TKovraZentaroUpload& state, const TZentaroAuthorFields& author,
                                const TWebTestOptions& options = {});

}  // namespace kovra
