// The one place where a JPEG's head is rebuilt: from a head read once
// (TJpegHead) and the new payloads of the three metadata blocks, the bytes a
// saved photo or an upload copy starts with. The bytes of the source from
// the head's TailOffset on, the image data, follow them unchanged: copied
// inside the kernel for a save, sent from the buffer for an upload copy.
#pragma once

#include <cstdint>
#include <vector>

#include "metadata/kovra_jpeg_head.h"

namespace kovra {

// The metadata written into the new head, as payloads the codecs made.
struct TJpegPayloads {
  // The Exif and XMP APP1 payloads, written in front (behind the APP0
  // segments, which move there) in place of the file's first Exif and first
  // XMP segment; an empty payload writes no segment. False leaves the APP0
  // and APP1 segments as they are (a save only).
  bool ReplaceApp1 = true;
  std::vector<std::uint8_t> Exif;
  std::vector<std::uint8_t> XMP;
  // The IPTC block (the data of the Photoshop resource 0x0404), written into
  // the first run of Photoshop resources in place of the IPTC resources of
  // every run, or as a new APP13 segment in front of the first segment that
  // is neither APP0 nor APP1 when there is none; the other resources stay,
  // and a Photoshop IPTC digest that matched the old block matches the new
  // one. Empty removes every IPTC resource. False leaves the APP13 segments
  // as they are (a save only).
  bool ReplaceIPTC = true;
  std::vector<std::uint8_t> IPTC;
};

// The new head of the file or copy (see TJpegPolicy): SOI, the APP0
// segments, the Exif and XMP segments, then the other segments in their
// order with the Photoshop resources rewritten. Only the segments in front
// of the first end-of-image marker are looked at; an upload copy keeps what
// follows one as it is. Raises, before anything is built, what head.Check()
// raises, EJPEGSegmentTooLarge for an Exif or XMP payload that does not fit
// one segment, EReadError for Photoshop resources cut short and, for an
// upload copy, EReadError for a copy that would end without a start of scan
// or end-of-image marker and what a damaged start-of-scan segment raises.
std::vector<std::uint8_t> AssembleJpegHead(const TJpegHead& head, const TJpegPayloads& blocks);

}  // namespace kovra
