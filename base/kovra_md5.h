// The MD5 digest, in one place: it names a photo to the DAM service (the
// digest of its path) and is Photoshop's digest of the IPTC block.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kovra {

using TMD5 = std::array<std::uint8_t, 16>;

// The digest of the bytes; nothing when the system's cryptography library
// refuses MD5 (as a FIPS-configured one does).
std::optional<TMD5> MD5(std::span<const std::uint8_t> bytes);
std::optional<TMD5> MD5(std::string_view text);

// The digest as 32 lower-case hexadecimal digits.
std::string MD5Hex(const TMD5& digest);

}  // namespace kovra
