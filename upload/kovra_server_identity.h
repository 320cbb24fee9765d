// Checking who answers a secure transfer, from inside libcurl: the FTPS
// server's certificate and the SFTP server's host key. Each check records
// what the server showed (its SHA-256 fingerprint) so that a refusal can
// tell the user what to compare, and decides by what the user trusts.
// Internal to upload/.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <curl/curl.h>

#include "settings/kovra_fingerprint.h"

struct x509_store_ctx_st;  // OpenSSL's X509_STORE_CTX

namespace kovra::curl {

// The certificate check of an FTPS transfer. Without a pinned fingerprint the
// chain must verify against the system's store (or the test's CA file) and
// name the host, as libcurl checks it; with one, exactly the certificate of
// that fingerprint passes, whatever the store says of it and whatever name it
// holds (the user confirmed that certificate for this target), and every
// other certificate fails, also one the store would take.
class TCertificateCheck {
 public:
  explicit TCertificateCheck(std::optional<TFingerprint> pinned) : pinned_(pinned) {}
  TCertificateCheck(const TCertificateCheck&) = delete;
  TCertificateCheck& operator=(const TCertificateCheck&) = delete;

  // Sets the verification options and the check on the handle; the check
  // must outlive the handle's transfers.
  void Attach(CURL* handle, const std::string& ca_file);

  const std::optional<TFingerprint>& Pinned() const { return pinned_; }
  // The fingerprint of the certificate the server showed, once it showed one.
  const std::optional<TFingerprint>& Seen() const { return seen_; }

 private:
  static CURLcode SetUpContext(CURL* handle, void* ssl_ctx, void* self);
  static int Verify(int preverify_ok, ::x509_store_ctx_st* store);

  std::optional<TFingerprint> pinned_;
  std::optional<TFingerprint> seen_;
};

// The host key check of an SFTP transfer against Kovra's known-hosts file:
// the key passes only when the file holds its fingerprint for the server.
class THostKeyCheck {
 public:
  THostKeyCheck(std::filesystem::path known_hosts, std::string host_name)
      : known_hosts_(std::move(known_hosts)), host_name_(std::move(host_name)) {}
  THostKeyCheck(const THostKeyCheck&) = delete;
  THostKeyCheck& operator=(const THostKeyCheck&) = delete;

  // Sets the check on the handle; it must outlive the handle's transfers.
  void Attach(CURL* handle);

  // What the server showed, and what the file trusts for it (nullopt: the
  // server is not in the file).
  const std::optional<TFingerprint>& Seen() const { return seen_; }
  const std::optional<TFingerprint>& Trusted() const { return trusted_; }
  // The check ran and the key passed.
  bool Passed() const { return passed_; }
  // The known-hosts file could not be read (its reason).
  const std::string& FileError() const { return file_error_; }

 private:
  static int Check(void* self, int key_type, const char* key, size_t key_length);

  std::filesystem::path known_hosts_;
  std::string host_name_;
  std::optional<TFingerprint> seen_;
  std::optional<TFingerprint> trusted_;
  bool passed_ = false;
  std::string file_error_;
};

}  // namespace kovra::curl
