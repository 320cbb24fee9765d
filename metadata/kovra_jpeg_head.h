// The head of a JPEG: its marker segments up to and including the
// start-of-scan header, read once. Every metadata block the program reads
// (Exif, XMP, IPTC) and the frame header live there, so loading a photo never
// has to pull its megabytes of image data into memory, and a save rebuilds
// only the head and copies the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/kovra_byte_source.h"
#include "base/kovra_stream.h"
#include "metadata/kovra_image.h"
#include "metadata/kovra_jpeg_walk.h"

namespace kovra {

// How a JPEG's head is read and rebuilt.
enum class TJpegPolicy {
  // A photo's own file, as it is loaded and saved: every segment stays where
  // it stands, and what the walk cannot take for a segment ends the head.
  Save,
  // The copy the upload sends: the file without its JFIF, Exif, XMP and
  // maker segments (APP0, APP1, APP3-APP12), without fill bytes, stray bytes
  // and stand-alone markers other than end-of-image; the image data from the
  // start of scan on as it is.
  UploadCopy,
};

// The head of a JPEG: its marker segments in file order, read once, and
// where the bytes it leaves to the image data begin.
class TJpegHead {
 public:
  // Reads the head of the JPEG in source, from its first byte: as many bytes
  // as the walk of the policy needs, in growing chunks, so that a photo's
  // head comes without its megabytes of image data. The head refers to the
  // source's bytes: the source must outlive it and not be asked for more
  // bytes meanwhile. A damaged head is read all the same; Check tells what
  // is wrong with it. Raises what reading the source raises (EFileError).
  TJpegHead(TByteSource& source, TJpegPolicy policy);
  TJpegHead(const TJpegHead&) = delete;
  TJpegHead& operator=(const TJpegHead&) = delete;

  TJpegPolicy Policy() const { return policy_; }
  // The bytes start with FF D8.
  bool IsJpeg() const { return is_jpeg_; }
  const TJpegWalk& Walk() const { return walk_; }
  std::span<const TJpegSegment> Segments() const { return walk_.Segments; }
  // What was read of the source: at least up to TailOffset.
  std::span<const std::uint8_t> Bytes() const { return bytes_; }
  std::span<const std::uint8_t> Payload(const TJpegSegment& segment) const {
    return bytes_.subspan(segment.DataOffset(), segment.Length);
  }

  // Raises what a head that cannot be used stands for: EInvalidJPEGHeader
  // for bytes that are no JPEG and for a length field below 2, EReadError
  // for a head cut short, and for an upload copy EInvalidImage ("Marker
  // expected") when no marker follows stray bytes. A photo's head is cut
  // short when it ends before its image data, its end-of-image marker or a
  // byte that is no marker.
  void Check() const;

  // Where the bytes the head leaves as they are begin: behind the
  // start-of-scan segment, behind an end-of-image marker, or, in a photo's
  // head, at the first byte that is no marker. For an upload copy without a
  // start of scan, the end of the source. Meaningful once Check passed.
  std::size_t TailOffset() const;

  // Width and height from the first start-of-frame segment (C0-C3, C5-C7)
  // with at least 6 bytes of payload; none when there is no such segment.
  std::optional<TImageSize> FrameSize() const;
  // The first start-of-frame segment of that kind, or null.
  const TJpegSegment* FrameSegment() const;
  // The first APP1 segment with an Exif payload, and the first other APP1
  // segment with an XMP payload; null when there is none.
  const TJpegSegment* ExifSegment() const { return exif_; }
  const TJpegSegment* XMPSegment() const { return xmp_; }

 private:
  TJpegPolicy policy_;
  std::span<const std::uint8_t> bytes_;
  bool is_jpeg_ = false;
  TJpegWalk walk_;
  const TJpegSegment* exif_ = nullptr;
  const TJpegSegment* xmp_ = nullptr;
};

}  // namespace kovra
