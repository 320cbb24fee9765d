/*
 * Treats the parts as one continuous body; ReadBody keeps no position, so the caller advances
 * offset by each returned count.
 */
#include "upload/kovra_body_parts.h"

#include <algorithm>
#include <cstring>

namespace kovra {

std::uint64_t BodySize(const TBodyParts& parts) {
  std::uint64_t size = 0;
  for (const auto& part : parts)
    size += part.size();
  return size;
}

std::size_t ReadBody(const TBodyParts& parts, std::uint64_t offset, std::span<std::uint8_t> out) {
  std::size_t copied = 0;
  for (const auto& part : parts) {
    if (copied == out.size())
      break;
    // Passes over empty parts too; with parts of 10 and 20 bytes, offset 15 becomes 5 within the
    // second.
    if (offset >= part.size()) {
      offset -= part.size();
      continue;
    }
    const std::size_t from = static_cast<std::size_t>(offset);
    const std::size_t n = std::min(part.size() - from, out.size() - copied);
    std::memcpy(out.data() + copied, part.data() + from, n);
    copied += n;
    // Any further part is read from its first byte.
    offset = 0;
  }
  return copied;
}

}  // namespace kovra
