#include "metadata/kovra_xmp_block.h"

#include <algorithm>
#include <string>

namespace kovra {

void TXMPBlock::Load(std::span<const std::uint8_t> payload) {
  packet_.Clear();
  raw_.assign(payload.begin(), payload.end());
}

void TXMPBlock::Clear() {
  packet_.Clear();
  raw_.clear();
}

TXMPPacket& TXMPBlock::Packet() {
  if (!raw_.empty()) {
    TByteStream segment(raw_);
    packet_.TryLoadFromStream(segment);  // false: no rdf:RDF, the packet stays empty
    raw_.clear();
  }
  return packet_;
}

std::vector<std::uint8_t> TXMPBlock::Payload() {
  if (!raw_.empty())
    return raw_;
  if (packet_.Empty())
    return {};
  packet_.SetHasSegmentHeader(true);
  TByteStream out;
  packet_.SaveToStream(out);
  return out.TakeBytes();
}

void TXMPBlock::MirrorPixelDimensions(int width, int height) {
  if (!raw_.empty())
    return;
  packet_.UpdateProperty(TXMPKnownNamespace::Exif, "PixelXDimension", TXMPPropertyKind::Simple,
                         std::to_string(std::max(0, width)));
  packet_.UpdateProperty(TXMPKnownNamespace::Exif, "PixelYDimension", TXMPPropertyKind::Simple,
                         std::to_string(std::max(0, height)));
}

}  // namespace kovra
