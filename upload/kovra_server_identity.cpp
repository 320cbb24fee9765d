#include "upload/kovra_server_identity.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdint>
#include <span>
#include <vector>

#include "settings/kovra_known_hosts.h"

namespace kovra::curl {

namespace {

// The slot of the SSL context that leads the verify callback back to its check.
int CheckIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

std::optional<TFingerprint> FingerprintOf(X509* certificate) {
  if (certificate == nullptr)
    return std::nullopt;
  const int length = i2d_X509(certificate, nullptr);
  if (length <= 0)
    return std::nullopt;
  std::vector<std::uint8_t> der(static_cast<std::size_t>(length));
  std::uint8_t* out = der.data();
  if (i2d_X509(certificate, &out) != length)
    return std::nullopt;
  return Sha256Fingerprint(der);
}

}  // namespace

void TCertificateCheck::Attach(CURL* h, const std::string& ca_file) {
  // The peer is always verified; only a pinned certificate replaces the
  // name check, since the user trusted that very certificate.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, pinned_ ? 0L : 2L);
  if (!ca_file.empty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, ca_file.c_str());
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, SetUpContext);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, this);
}

CURLcode TCertificateCheck::SetUpContext(CURL*, void* ssl_ctx, void* self) {
  auto* context = static_cast<SSL_CTX*>(ssl_ctx);
  if (CheckIndex() < 0 || SSL_CTX_set_ex_data(context, CheckIndex(), self) != 1)
    return CURLE_SSL_CERTPROBLEM;
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, Verify);
  return CURLE_OK;
}

int TCertificateCheck::Verify(int preverify_ok, X509_STORE_CTX* store) {
  auto* ssl =
      static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* check = ssl == nullptr ? nullptr
                               : static_cast<TCertificateCheck*>(
                                     SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), CheckIndex()));
  if (check == nullptr)
    return 0;
  // The server's own certificate, whichever link of the chain is looked at.
  try {
    if (const auto seen = FingerprintOf(X509_STORE_CTX_get0_cert(store)))
      check->seen_ = seen;
  } catch (...) {
    return 0;  // nothing may pass through OpenSSL
  }
  if (!check->pinned_)
    return preverify_ok;
  if (!check->seen_ || *check->seen_ != *check->pinned_)
    return 0;
  // The pinned certificate stands in for the chain: what the store thinks of
  // it (self-signed, an issuer it lacks, expired) is no failure, and must not
  // be left as the connection's verify result either.
  X509_STORE_CTX_set_error(store, X509_V_OK);
  return 1;
}

void THostKeyCheck::Attach(CURL* h) {
  curl_easy_setopt(h, CURLOPT_SSH_HOSTKEYFUNCTION, Check);
  curl_easy_setopt(h, CURLOPT_SSH_HOSTKEYDATA, this);
}

int THostKeyCheck::Check(void* self, int, const char* key, size_t key_length) {
  auto* check = static_cast<THostKeyCheck*>(self);
  try {
    check->seen_ =
        Sha256Fingerprint(std::span(reinterpret_cast<const std::uint8_t*>(key), key_length));
    check->trusted_ = FindKnownHost(check->known_hosts_, check->host_name_);
  } catch (const std::exception& e) {
    check->file_error_ = e.what();
    return CURLKHMATCH_MISMATCH;
  }
  if (!check->trusted_)
    return CURLKHMATCH_MISSING;
  if (*check->trusted_ != *check->seen_)
    return CURLKHMATCH_MISMATCH;
  check->passed_ = true;
  return CURLKHMATCH_OK;
}

}  // namespace kovra::curl
