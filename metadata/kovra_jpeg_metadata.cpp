/*
 * Moves the blocks both ways: a checked head is decoded block by block, and the blocks are encoded
 * into payloads after the frame size has been carried into them.
 */
#include "metadata/kovra_jpeg_metadata.h"

#include "metadata/kovra_adobe.h"
#include "metadata/kovra_jpeg_segments.h"

namespace kovra {

void TJpegMetadata::Load(const TJpegHead& head) {
  // Comes first, so that an unusable head leaves the blocks held so far as they were.
  head.Check();
  Exif.Clear();
  XMP.Clear();
  if (const TJpegSegment* exif = head.ExifSegment())
    Exif.LoadFromExifPayload(head.Payload(*exif));
  if (const TJpegSegment* xmp = head.XMPSegment())
    XMP.Load(head.Payload(*xmp));
  if (const std::optional<std::vector<std::uint8_t>> iptc = FindIPTCResource(head)) {
    TByteStream data(*iptc);
    IPTC.LoadFromStream(data);
  } else {
    IPTC.Clear();
  }
}

TJpegPayloads TJpegMetadata::Payloads(std::optional<TImageSize> frame, bool with_iptc) {
  TJpegPayloads payloads;
  if (frame && Exif.UpdatePixelDimensions(frame->width, frame->height))
    XMP.MirrorPixelDimensions(frame->width, frame->height);
  if (!Exif.Empty())
    payloads.Exif = Exif.BuildExifPayloadThatFits();
  payloads.XMP = XMP.Payload();
  CheckSegmentSize(payloads.Exif.size());
  CheckSegmentSize(payloads.XMP.size());
  payloads.ReplaceIPTC = with_iptc;
  // An empty block leaves payloads.IPTC empty, which makes the assembler drop every IPTC resource
  // of the file.
  if (with_iptc && !IPTC.GetEmpty()) {
    TByteStream block;
    IPTC.SaveToStream(block);
    payloads.IPTC = block.TakeBytes();
  }
  return payloads;
}

}  // namespace kovra
