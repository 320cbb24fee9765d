/*
 * Converts between plaintext bytes, Blowfish ciphertext and printable text, and builds the key
 * texts the cipher runs on. Both cipher directions share one block loop, so they pad and order
 * bytes alike. Data to be stored is encrypted and then Base64-encoded; on the way back it is
 * decoded once and the candidate keys are tried in order, because decrypting with a wrong key
 * reports no error and just gives other bytes. The scrambled text form stands apart: it uses the
 * build's mask table and offset, not the cipher.
 */
#include "settings/kovra_coder.h"

// The low-level Blowfish calls are deprecated in OpenSSL 3 but still shipped;
// they give direct access to the two 32-bit block words, which the file's
// little-endian block layout needs (the EVP cipher only takes big-endian
// blocks and lives in the legacy provider).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/kovra_ascii.h"
#include "base/kovra_errors.h"
#include "base/kovra_process.h"
#include "kovra_build_config.h"

namespace kovra {

namespace {

constexpr std::size_t kMaxKeyBytes = 56;
constexpr std::size_t kBlockBytes = 8;

bool IsBase64Alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// The expanded key schedule, wiped when it goes out of scope.
class TBlowfishKey {
 public:
  explicit TBlowfishKey(std::string_view key) {
    if (key.empty())
      throw EEmptyPassphrase();
    // OpenSSL itself would mix in up to 72 bytes, so without this cut a key text longer than 56
    // bytes would give a different schedule, and sections written with the cut key would no longer
    // decrypt.
    const auto length = static_cast<int>(std::min(key.size(), kMaxKeyBytes));
    BF_set_key(&schedule_, length, reinterpret_cast<const unsigned char*>(key.data()));
  }
  ~TBlowfishKey() { OPENSSL_cleanse(&schedule_, sizeof schedule_); }
  TBlowfishKey(const TBlowfishKey&) = delete;
  TBlowfishKey& operator=(const TBlowfishKey&) = delete;

  const BF_KEY* Schedule() const { return &schedule_; }

 private:
  BF_KEY schedule_{};
};

BF_LONG LoadLE(const std::uint8_t* p) {
  // The casts come before the shifts because a byte of 0x80 or more, shifted by 24 as a promoted
  // int, would reach the sign bit. Bytes 01 02 03 04 give 0x04030201.
  return static_cast<BF_LONG>(p[0]) | static_cast<BF_LONG>(p[1]) << 8 |
         static_cast<BF_LONG>(p[2]) << 16 | static_cast<BF_LONG>(p[3]) << 24;
}

void StoreLE(BF_LONG value, std::uint8_t* p) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::vector<std::uint8_t> BlowfishEcb(std::string_view key, std::span<const std::uint8_t> input,
                                      bool encrypt) {
  const TBlowfishKey schedule(key);
  // Rounds up to whole blocks: 13 bytes become 20 / 8 * 8 = 16, while 16 stay 16 and 0 stay 0. The
  // original length is not recorded, so after decryption the caller has to drop the zero bytes.
  const std::size_t padded = (input.size() + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
  std::vector<std::uint8_t> out(input.begin(), input.end());
  out.resize(padded, 0);
  for (std::size_t offset = 0; offset < padded; offset += kBlockBytes) {
    BF_LONG words[2] = {LoadLE(&out[offset]), LoadLE(&out[offset + 4])};
    if (encrypt)
      BF_encrypt(words, schedule.Schedule());
    else
      BF_decrypt(words, schedule.Schedule());
    StoreLE(words[0], &out[offset]);
    StoreLE(words[1], &out[offset + 4]);
  }
  return out;
}

// The masks repeat along the text. GoIn and GoOut both pass the byte index plus one; they must
// keep the same numbering, or text scrambled by one is not restored by the other.
std::uint8_t MaskAt(std::size_t position) {
  return build::kScrambleMasks[position % build::kScrambleMasks.size()];
}

constexpr std::string_view kScrambledPrefix = "FA";

}  // namespace

std::string EncodeStreamBase64(const TByteStream& stream) {
  const auto bytes = stream.Bytes();
  // Four characters per started group of three bytes, plus one for the NUL that EVP_EncodeBlock
  // writes: 5 bytes need 4 * 2 + 1 = 9.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  // EVP_EncodeBlock takes an int length; the settings document is far smaller,
  // but encode in slices so that no length can wrap.
  constexpr std::size_t kSlice = 3 * 1024 * 1024;
  std::size_t written = 0;
  // The slice length is a multiple of 3, so "=" can arise just in the last slice and not in the
  // middle of the text. A later slice overwrites the NUL left by the one before.
  for (std::size_t offset = 0; offset < bytes.size(); offset += kSlice) {
    const std::size_t n = std::min(kSlice, bytes.size() - offset);
    written += static_cast<std::size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data() + written),
                        bytes.data() + offset, static_cast<int>(n)));
  }
  text.resize(written);
  return text;
}

void DecodeStreamBase64(std::string_view text, TByteStream& stream, bool strict) {
  std::string digits;
  digits.reserve(text.size());
  std::size_t padding = 0;
  for (char c : text) {
    if (IsBase64Alphabet(c)) {
      if (padding > 0)
        throw EInvalidBase64();  // data after padding
      digits.push_back(c);
    } else if (c == '=') {
      ++padding;
    } else if (strict) {
      throw EInvalidBase64();
    }
  }
  const std::size_t rest = digits.size() % 4;
  // A group needs at least two digits for one byte; padding may only fill the
  // last group up to four characters.
  if (rest == 1 || padding > 2 || (padding > 0 && rest == 0) ||
      (padding > 0 && rest + padding != 4 && strict))
    throw EInvalidBase64();
  // The padding is rebuilt from the digit count, not taken from the text. For "QUI" rest is 3, so
  // one "=" is added and the group's three decoded bytes are cut to two: missing counts both the
  // characters added and the bytes to drop.
  const std::size_t missing = rest == 0 ? 0 : 4 - rest;
  digits.append(missing, '=');

  std::vector<std::uint8_t> bytes(digits.size() / 4 * 3);
  std::size_t produced = 0;
  constexpr std::size_t kSlice = 4 * 1024 * 1024;
  for (std::size_t offset = 0; offset < digits.size(); offset += kSlice) {
    const std::size_t n = std::min(kSlice, digits.size() - offset);
    const int got = EVP_DecodeBlock(bytes.data() + produced,
                                    reinterpret_cast<const unsigned char*>(digits.data() + offset),
                                    static_cast<int>(n));
    if (got < 0)
      throw EInvalidBase64();
    produced += static_cast<std::size_t>(got);
  }
  // EVP_DecodeBlock counts the padded positions as zero bytes.
  bytes.resize(produced - missing);
  // The stream is first touched here, after the last check of the text, which is what leaves it
  // unchanged on invalid input.
  stream.Seek(stream.Size());
  stream.Write(bytes);
}

std::vector<std::uint8_t> BlowfishEncrypt(std::string_view key,
                                          std::span<const std::uint8_t> plain) {
  return BlowfishEcb(key, plain, true);
}

std::vector<std::uint8_t> BlowfishDecrypt(std::string_view key,
                                          std::span<const std::uint8_t> cipher) {
  return BlowfishEcb(key, cipher, false);
}

std::string SettingsKey(int version) {
  switch (version) {
    case 3:
      return GetUserKey();
    case 2:
      return std::string(build::kLongPassphrase) + build::kShortPassphrase;
    default:
      return {};
  }
}

std::vector<std::string> SettingsKeysToTry(int version) {
  std::vector<std::string> keys;
  if (std::string key = SettingsKey(version); !key.empty())
    keys.push_back(std::move(key));
  if (version == 3) {
    std::string earlier = GetStaticID();
    // Equal when TMPDIR is unset, and after the 56-byte cut when the login
    // name alone fills the key.
    const auto cut = [](const std::string& key) { return key.substr(0, kMaxKeyBytes); };
    // The current key stays first because the reader stops at the first key whose plaintext
    // parses; an equal second key would just repeat a failed attempt.
    if (cut(earlier) != cut(keys.front()))
      keys.push_back(std::move(earlier));
    else
      OPENSSL_cleanse(earlier.data(), earlier.size());
  }
  return keys;
}

void Encrypt(const TByteStream& plain, TByteStream& cipher) {
  auto key = SettingsKey(3);
  const auto bytes = BlowfishEncrypt(key, plain.Bytes());
  OPENSSL_cleanse(key.data(), key.size());
  cipher.Seek(cipher.Size());
  cipher.Write(bytes);
}

void Decrypt(const TByteStream& cipher, TByteStream& plain, int version) {
  auto key = SettingsKey(version);
  if (key.empty())
    return;
  auto bytes = BlowfishDecrypt(key, cipher.Bytes());
  OPENSSL_cleanse(key.data(), key.size());
  plain.Seek(plain.Size());
  plain.Write(bytes);
  OPENSSL_cleanse(bytes.data(), bytes.size());
}

std::string GoIn(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out(kScrambledPrefix);
  out.reserve(kScrambledPrefix.size() + 2 * text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    // The subtraction wraps modulo 256. If the offset were 5 and the mask 0x0F, byte 0x41 would
    // become 0x3C, then 0x33, and be written as "33"; GoOut undoes the two steps in reverse order.
    const auto scrambled = static_cast<std::uint8_t>(
        static_cast<std::uint8_t>(byte - build::kScrambleOffset) ^ MaskAt(i + 1));
    out.push_back(kHex[scrambled >> 4]);
    out.push_back(kHex[scrambled & 0x0F]);
  }
  return out;
}

std::string GoOut(std::string_view text) {
  if (!text.starts_with(kScrambledPrefix))
    return {};
  const std::string_view digits = text.substr(kScrambledPrefix.size());
  const std::size_t n = digits.size() / 2;
  std::string out(n, '\0');
  // Stays false after the first bad pair, so later pairs are not read even if they are valid. The
  // loop still runs on to keep the length, and the zero bytes are unmasked like the others.
  bool valid = true;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t byte = 0;
    if (valid) {
      const int high = HexDigitValue(digits[2 * i]);
      const int low = HexDigitValue(digits[2 * i + 1]);
      valid = high >= 0 && low >= 0;
      if (valid)
        byte = static_cast<std::uint8_t>(high << 4 | low);
    }
    out[i] = static_cast<char>(
        static_cast<std::uint8_t>((byte ^ MaskAt(i + 1)) + build::kScrambleOffset));
  }
  return out;
}

std::string GetStaticID() {
  return process::GetEnv("TMPDIR").value_or("") + GetUserKey();
}

std::string GetUserKey() {
  // Taken from the environment, not the account database, so a process started without USER gets a
  // different key from the same account's login session.
  return process::GetEnv("USER").value_or("") + build::kShortPassphrase;
}

std::string NewGuidText() {
  std::array<std::uint8_t, 16> b{};
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1)
    throw EKovraError(msg::kNoRandomBytes);
  // The masks keep the random low bits and set the fixed high ones: 0xAB becomes 0x4B here, and
  // 0xFF becomes 0xBF in the next step.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  char text[39];
  std::snprintf(text, sizeof text,
                "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                b[14], b[15]);
  return text;
}

}  // namespace kovra
