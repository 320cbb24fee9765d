// The XMP of a photo: the payload of the file's XMP segment as it was read,
// parsed into a packet the first time the packet is asked for, and the
// payload a new segment is written with. The packet belongs to the photo;
// the Exif block only lends it its pixel dimensions.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "metadata/kovra_xmp_packet.h"

namespace kovra {

class TXMPBlock {
 public:
  TXMPBlock();
  TXMPBlock(const TXMPBlock&) = delete;
  TXMPBlock& operator=(const TXMPBlock&) = delete;

  // Empties the packet and keeps payload (an XMP APP1 payload, with its
  // segment header) unparsed; an empty payload means no XMP. The write
  // policy stays.
  void Load(std::span<const std::uint8_t> payload);
  // Empties the packet and forgets a kept payload. The write policy stays.
  void Clear();

  // The packet. The first request parses the kept payload: a payload without
  // rdf:RDF leaves the packet empty. Text that is not well-formed XML is read
  // as far as the XML parser's recovery mode gets (RepairReason then tells
  // why it had to); when even that finds no rdf:RDF, EXMLParseError is
  // raised with the payload still kept, so that a later write gives it back
  // unchanged.
  TXMPPacket& Packet();
  // Why the packet had to be repaired (the XML parser's complaint); empty
  // for a packet read as it was.
  const std::string& RepairReason() const { return repair_reason_; }
  // True while a payload is kept unparsed.
  bool HasUnparsed() const { return !raw_.empty(); }
  // Forgets a payload that cannot be parsed: the packet starts empty and a
  // write gives whatever is put into it.
  void DiscardUnparsed() { raw_.clear(); }
  // How values mirrored from the Exif block reach the packet (the packet's
  // UpdatePolicy); UpdateIfExists at first.
  TXMPWritePolicy WritePolicy() const { return packet_.UpdatePolicy(); }
  void SetWritePolicy(TXMPWritePolicy policy) { packet_.SetUpdatePolicy(policy); }

  // The payload of the XMP segment to write: the kept payload while it is
  // unparsed, and the payload as read while a repaired packet is unchanged
  // (a write that is not about XMP keeps what the repair lost); else the
  // packet with the segment header, or nothing for an empty packet.
  std::vector<std::uint8_t> Payload();
  // The Exif block's new pixel dimensions, copied into a parsed packet's
  // exif:PixelXDimension and exif:PixelYDimension under the write policy;
  // a kept payload is written back as read, so it is left alone.
  void MirrorPixelDimensions(int width, int height);

 private:
  std::vector<std::uint8_t> raw_;
  // The payload a repaired packet was read from, until the packet changes.
  std::vector<std::uint8_t> repaired_from_;
  std::string repair_reason_;
  TXMPPacket packet_;
};

}  // namespace kovra
