// SHA-256 fingerprints of a server's identity: the certificate of an FTPS
// server and the host key of an SFTP server. A user compares them with what
// the agency gave, and trusts a server by one, so they are shown in the
// forms the agencies' own tools print: a host key as OpenSSH shows it
// ("SHA256:" and unpadded Base64), a certificate as hexadecimal pairs with
// colons (as openssl and the browsers show it). Both forms are read back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kovra {

using TFingerprint = std::array<std::uint8_t, 32>;

// The SHA-256 digest of bytes (a certificate's DER form, a host key's blob).
TFingerprint Sha256Fingerprint(std::span<const std::uint8_t> bytes);

// "SHA256:" and the unpadded Base64 of the digest, as OpenSSH prints it.
std::string FingerprintBase64(const TFingerprint& fingerprint);
// Upper-case hexadecimal pairs separated by colons ("AB:CD:...").
std::string FingerprintHex(const TFingerprint& fingerprint);

// A fingerprint typed or stored in either form: "SHA256:" and Base64 (with or
// without "=" padding), or 64 hexadecimal digits, in pairs with or without
// colons, in either letter case; blanks around it are ignored. nullopt for
// anything else (a digest of another length, another hash name).
std::optional<TFingerprint> ParseFingerprint(std::string_view text);

}  // namespace kovra
