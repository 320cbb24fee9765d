// The three encodings that protect the configuration file's upload targets and
// author records: Blowfish over the whole inner document, Base64 around the
// ciphertext, and the scrambled text form of single values inside it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/kovra_stream.h"

namespace kovra {

// The Base64 text (standard alphabet, "=" padding, no line breaks) of the whole
// content of the stream, whatever its position.
std::string EncodeStreamBase64(const TByteStream& stream);

// Decodes text and appends the bytes to stream. Without strict, characters
// outside the alphabet (line breaks, spaces) are skipped and a last group
// without its padding is accepted. Raises EInvalidBase64 for "=" anywhere but
// at the end, more than two "=", a lone last character, and with strict for
// any character outside the alphabet; the stream is unchanged then.
void DecodeStreamBase64(std::string_view text, TByteStream& stream, bool strict = false);

// Blowfish in ECB mode with the file's block layout: each 8-byte block is two
// 32-bit words in little-endian order, and a short last block is filled up with
// zero bytes, so the result is the input length rounded up to a multiple of 8.
// Only the first 56 bytes of the key count. Raises EEmptyPassphrase for an
// empty key.
std::vector<std::uint8_t> BlowfishEncrypt(std::string_view key,
                                          std::span<const std::uint8_t> plain);
// The inverse; a ciphertext whose length is not a multiple of 8 has its last
// block zero-filled before decryption.
std::vector<std::uint8_t> BlowfishDecrypt(std::string_view key,
                                          std::span<const std::uint8_t> cipher);

// The key text a layout version is written with: 3 is GetUserKey(), 2 the
// two pass phrases joined; any other version has no key (empty text).
std::string SettingsKey(int version);
// The key texts a section of a layout version may have been written with, in
// the order they are tried: for 3 the key this program writes, then the key
// of earlier versions (GetStaticID(), when it differs); for 2 its one key.
std::vector<std::string> SettingsKeysToTry(int version);

// Encrypts the whole plain stream with the key version 3 is written with and
// appends the ciphertext to cipher.
void Encrypt(const TByteStream& plain, TByteStream& cipher);
// Decrypts the whole cipher stream with the key version 2 or 3 is written
// with and appends the plaintext (with the zero bytes of the last block) to
// plain; any other version appends nothing.
void Decrypt(const TByteStream& cipher, TByteStream& plain, int version);

// The scrambled text form: "FA" and two upper-case hexadecimal digits per byte.
std::string GoIn(std::string_view text);
// Unscrambles; text that is empty, exactly "FA" or not starting with "FA" gives
// empty text. Hexadecimal pairs are read up to the first pair that is not one;
// the bytes from there on count as 0.
std::string GoOut(std::string_view text);

// The per-user key text earlier versions wrote version-3 files with: "TMPDIR",
// then "USER" (an unset variable contributes nothing), then the short pass
// phrase. Read only: a terminal and the desktop often differ in TMPDIR.
std::string GetStaticID();
// The per-user key text version-3 files are written with: "USER" (nothing
// when unset), then the short pass phrase; the same text as GetStaticID()
// without TMPDIR. Ties a file to one account, whatever the temporary folder.
// Only its first 56 bytes count, so the whole pass phrase is in the key for
// every login name of up to 40 bytes.
std::string GetUserKey();

// A new random GUID in its 38-character text form, "{XXXXXXXX-XXXX-...}".
std::string NewGuidText();

}  // namespace kovra
