/*
 * Computes MD5 through OpenSSL's one-shot digest call and spells digests as hexadecimal text, with
 * the text overload hashing the string's raw bytes.
 */
#include "base/kovra_md5.h"

#include <openssl/evp.h>

namespace kovra {

std::optional<TMD5> MD5(std::span<const std::uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1 ||
      length != 16)
    return std::nullopt;
  TMD5 result;
  std::copy(digest, digest + 16, result.begin());
  return result;
}

std::optional<TMD5> MD5(std::string_view text) {
  return MD5(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string MD5Hex(const TMD5& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(32);
  for (const std::uint8_t b : digest) {
    // High half first, so the byte 0x3f adds "3" and then "f".
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

}  // namespace kovra
