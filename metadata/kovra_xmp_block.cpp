/*
 * Delays XML parsing until the tree is wanted, and gives an unparsed payload back byte for byte.
 * Load() fills raw_, the first Packet() call turns it into the tree, and Payload() picks its
 * source in the order raw_, repaired_from_, tree. The OnChange hook drops repaired_from_ on a
 * change, so the tree is written from then on.
 */
#include "metadata/kovra_xmp_block.h"

#include <algorithm>
#include <string>

#include "base/kovra_errors.h"

namespace kovra {

TXMPBlock::TXMPBlock() {
  // Any change to a repaired packet is written as the packet.
  packet_.OnChange = [this](TXMPPacket&) { repaired_from_.clear(); };
}

void TXMPBlock::Load(std::span<const std::uint8_t> payload) {
  Clear();
  raw_.assign(payload.begin(), payload.end());
}

void TXMPBlock::Clear() {
  packet_.Clear();
  raw_.clear();
  repaired_from_.clear();
  repair_reason_.clear();
}

TXMPPacket& TXMPBlock::Packet() {
  if (!raw_.empty()) {
    TByteStream segment(raw_);
    try {
      packet_.TryLoadFromStream(segment);  // false: no rdf:RDF, the packet stays empty
    } catch (const EXMLParseError& e) {
      // Other programs' properties are worth what can be read of them.
      TByteStream again(raw_);
      std::string ignored;
      if (!packet_.TryLoadRecovering(again, ignored))
        throw;
      repair_reason_ = e.what();
      // Must come after the recovering load, which calls OnChange itself and so clears
      // repaired_from_.
      repaired_from_ = raw_;
    }
    raw_.clear();
  }
  return packet_;
}

std::vector<std::uint8_t> TXMPBlock::Payload() {
  if (!raw_.empty())
    return raw_;
  if (!repaired_from_.empty())
    return repaired_from_;
  if (packet_.Empty())
    return {};
  // A packet built from nothing, or read without the header, has this flag off.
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
