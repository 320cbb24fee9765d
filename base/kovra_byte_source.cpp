/*
 * Extends a kept prefix by just the bytes still missing, and stops reading after a short read.
 */
#include "base/kovra_byte_source.h"

namespace kovra {

std::span<const std::uint8_t> TFileSource::Prefix(std::size_t count) {
  if (!at_end_ && bytes_.size() < count) {
    const std::size_t want = count - bytes_.size();
    at_end_ = reader_.ReadAppend(bytes_, want) < want;
  }
  return bytes_;
}

}  // namespace kovra
