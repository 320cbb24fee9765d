/*
 * Computes SHA-256 digests and converts them to and from two text forms. Parsing trims blanks,
 * then lets the "SHA256:" prefix alone decide between the Base64 and the hexadecimal reader. Both
 * readers check the length first and yield nullopt on malformed text, so a caller gets 32 full
 * bytes or nothing.
 */
#include "settings/kovra_fingerprint.h"

#include <openssl/sha.h>

#include <algorithm>

#include "base/kovra_ascii.h"
#include "base/kovra_errors.h"
#include "settings/kovra_coder.h"

namespace kovra {

namespace {

constexpr std::string_view kBase64Prefix = "SHA256:";

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

std::optional<TFingerprint> FromBase64(std::string_view text) {
  // 32 bytes are 43 Base64 characters, 44 with the one "=" of padding; the
  // alphabet is checked here, since the lenient decoder skips what is not in it.
  if (text.size() != 43 && !(text.size() == 44 && text.back() == '='))
    return std::nullopt;
  // Only the first 43 characters need checking: a 44th is already known to be "=".
  const bool alphabet = std::all_of(text.begin(), text.begin() + 43, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
  });
  if (!alphabet)
    return std::nullopt;
  TByteStream bytes;
  try {
    DecodeStreamBase64(text, bytes, false);
  } catch (const EInvalidBase64&) {
    return std::nullopt;
  }
  const auto decoded = bytes.Bytes();
  // The copy below writes into a fixed array of 32 bytes, so a decoded result of another length
  // has to be turned away first.
  if (decoded.size() != 32)
    return std::nullopt;
  TFingerprint fingerprint{};
  std::copy(decoded.begin(), decoded.end(), fingerprint.begin());
  return fingerprint;
}

std::optional<TFingerprint> FromHex(std::string_view text) {
  // Either 64 digits, or 32 pairs with a colon between every two.
  const bool colons = text.size() == 95;
  // 95 is 64 digits plus the 31 colons between 32 pairs. Fixing the length here is what keeps
  // every text[at] and text[at + 1] below within the text.
  if (text.size() != 64 && !colons)
    return std::nullopt;
  TFingerprint fingerprint{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < fingerprint.size(); ++i) {
    if (colons && i > 0) {
      if (text[at] != ':')
        return std::nullopt;
      ++at;
    }
    const int high = HexDigitValue(text[at]);
    const int low = HexDigitValue(text[at + 1]);
    if (high < 0 || low < 0)
      return std::nullopt;
    // The pair "AB" becomes 10 * 16 + 11 = 171.
    fingerprint[i] = static_cast<std::uint8_t>(high * 16 + low);
    at += 2;
  }
  return fingerprint;
}

}  // namespace

TFingerprint Sha256Fingerprint(std::span<const std::uint8_t> bytes) {
  TFingerprint digest{};
  SHA256(bytes.data(), bytes.size(), digest.data());
  return digest;
}

std::string FingerprintBase64(const TFingerprint& fingerprint) {
  TByteStream bytes;
  bytes.Write(fingerprint);
  std::string text = EncodeStreamBase64(bytes);
  // 32 bytes encode to 44 characters ending in one "="; without it 43 remain, a length FromBase64
  // accepts.
  while (!text.empty() && text.back() == '=')
    text.pop_back();
  return std::string(kBase64Prefix) + text;
}

std::string FingerprintHex(const TFingerprint& fingerprint) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < fingerprint.size(); ++i) {
    if (i > 0)
      text += ':';
    text += kHex[fingerprint[i] >> 4];
    text += kHex[fingerprint[i] & 0x0F];
  }
  return text;
}

std::optional<TFingerprint> ParseFingerprint(std::string_view text) {
  text = Trimmed(text);
  // The prefix is matched in exact letter case: "sha256:" with 43 characters goes to FromHex and
  // fails there on its length of 50.
  if (text.starts_with(kBase64Prefix))
    return FromBase64(text.substr(kBase64Prefix.size()));
  return FromHex(text);
}

}  // namespace kovra
