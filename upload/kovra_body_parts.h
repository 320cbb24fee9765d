// An upload body made of several buffers sent one after the other: the
// rebuilt head of a photo and its unchanged image data. The transports read
// it piece by piece, so a photo's bytes are never gathered into one more
// buffer just to be sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kovra {

// The buffers must outlive every transfer that reads them.
using TBodyParts = std::vector<std::span<const std::uint8_t>>;

// The number of bytes of all parts together.
std::uint64_t BodySize(const TBodyParts& parts);

// Copies up to out.size() bytes of the body, starting offset bytes into it,
// and returns how many were copied (0 at or past the end). Never throws.
std::size_t ReadBody(const TBodyParts& parts, std::uint64_t offset, std::span<std::uint8_t> out);

}  // namespace kovra
