// The three metadata blocks of a JPEG as a photo holds them, decoded by their
// codecs from the payloads of a head (TJpegHead), and turned back into the
// payloads a new head is assembled with (TJpegPayloads).
#pragma once

#include <optional>

#include "metadata/kovra_exif.h"
#include "metadata/kovra_image.h"
#include "metadata/kovra_iptc.h"
#include "metadata/kovra_jpeg_assembler.h"
#include "metadata/kovra_jpeg_head.h"
#include "metadata/kovra_xmp_block.h"

namespace kovra {

class TJpegMetadata {
 public:
  TExifData Exif;
  TXMPBlock XMP;
  TIPTCData IPTC;

  // Replaces the blocks by those of the head: the first Exif segment, the
  // first XMP segment (kept unparsed) and the first IPTC resource of the
  // Photoshop resources. Raises what head.Check() raises, EInvalidTIFFData
  // for a broken Exif header, EInvalidIPTCData, and EReadError for
  // Photoshop resources cut short before an IPTC resource.
  void Load(const TJpegHead& head);

  // The payloads of the blocks for a new head of a file whose frame size is
  // frame: the Exif pixel dimensions (and a parsed packet's copies of them)
  // follow the frame size, and a generated thumbnail is shrunk, or dropped,
  // when the Exif block would not fit one segment with it. Without
  // with_iptc the Photoshop resources are left as they are. Raises
  // EJPEGSegmentTooLarge when the Exif or XMP payload does not fit one
  // segment.
  TJpegPayloads Payloads(std::optional<TImageSize> frame, bool with_iptc);
};

}  // namespace kovra
