// Photoshop image resources inside APP13 segments: the container in which JPEG
// files carry their IPTC block next to other Adobe resources (thumbnails,
// resolution info, ...), which a rewrite must keep byte for byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/kovra_stream.h"
#include "metadata/kovra_jpeg_segments.h"

namespace kovra {

inline constexpr std::uint16_t kAdobeIPTCBlockType = 0x0404;
// The MD5 digest of the IPTC block, which tells XMP-aware readers whether the
// XMP was written in step with the IPTC.
inline constexpr std::uint16_t kAdobeIPTCDigestType = 0x0425;
inline constexpr std::size_t kAdobeNameMaxLength = 255;

// One image resource block:
//   signature (4), type (16-bit), name (length byte + bytes, padded to an even
//   size), data size (32-bit signed), data (padded to an even size).
class TAdobeBlock {
 public:
  std::array<std::uint8_t, 4> Signature{'8', 'B', 'I', 'M'};  // kept as read
  std::uint16_t TypeID = 0;
  std::string Name;  // bytes; at most 255 are written
  std::vector<std::uint8_t> Data;

  // Reads one block at the stream's position and leaves it after the block's
  // padding. A negative data size reads as 0; a missing final padding byte is
  // tolerated. Raises EReadError when the block is cut short.
  void LoadFromStream(TByteStream& stream);
  // Writes the block with both paddings. Raises EJPEGSegmentTooLarge when the
  // data cannot be counted in the 32-bit size field.
  void SaveToStream(TByteStream& stream) const;
  // Bytes SaveToStream writes.
  std::size_t StoredSize() const;

  // A block of type 0x0404 whose data is longer than 4 bytes and starts with
  // the IPTC tag marker 0x1C.
  bool HasIPTCData() const;
};

// A new block with signature "8BIM" and the given data.
TAdobeBlock CreateAdobeBlock(std::uint16_t type_id, std::string name,
                             std::vector<std::uint8_t> data);
// A new block whose data is the output of source.SaveToStream.
template <SavesToStream T>
TAdobeBlock CreateAdobeBlock(std::uint16_t type_id, std::string name, T& source) {
  TByteStream data;
  source.SaveToStream(data);
  return CreateAdobeBlock(type_id, std::move(name), data.TakeBytes());
}

// A new APP13 segment: the "Photoshop 3.0" header, then the blocks in order.
// Raises EJPEGSegmentTooLarge when they do not fit one segment.
TUserJPEGSegment CreateAdobeApp13Segment(std::span<const TAdobeBlock> blocks);

// Length of the recognised Photoshop header at the start of an APP13 segment's
// data, or 0 when the segment is not an Adobe APP13 segment (marker ED, at
// least 20 bytes, one of the two known headers).
std::size_t AdobeApp13HeaderSize(std::uint8_t marker, std::span<const std::uint8_t> data);
inline bool IsAdobeApp13(std::uint8_t marker, std::span<const std::uint8_t> data) {
  return AdobeApp13HeaderSize(marker, data) != 0;
}

// Walks the blocks of an APP13 segment's data: from the end of the header, one
// block while the position is below the data length minus 12. A segment that is
// not an Adobe APP13 segment has no blocks. MoveNext raises EReadError when a
// block is cut short (the blocks before it have been yielded by then). The
// enumerator keeps its own copy of the data.
class TAdobeBlockEnumerator {
 public:
  TAdobeBlockEnumerator(std::uint8_t marker, std::span<const std::uint8_t> data);
  bool MoveNext();
  const TAdobeBlock& Current() const { return current_; }

 private:
  TByteStream data_;
  std::size_t end_ = 0;  // data length - 12, or 0 when there are no blocks
  TAdobeBlock current_;
};

// All blocks of a segment's data (see TAdobeBlockEnumerator for the errors).
std::vector<TAdobeBlock> AdobeBlocks(std::uint8_t marker, std::span<const std::uint8_t> data);

// A new APP13 segment for the blocks when they fit one; otherwise their
// stream cut into as many consecutive APP13 segments as it takes, each with
// the "Photoshop 3.0" header (how Photoshop and exiftool store resources
// larger than a segment). No blocks give one segment with the header alone.
std::vector<TUserJPEGSegment> CreateAdobeApp13Segments(std::span<const TAdobeBlock> blocks);

// A segment as runs of resources are looked for among segments: its marker,
// its payload, and whether it follows the segment in front of it in the list
// directly (no fill bytes between them).
struct TSegmentView {
  std::uint8_t Marker = 0;
  std::span<const std::uint8_t> Payload;
  bool FollowsDirectly = false;
};

// One stream of resource blocks: the blocks of one Adobe APP13 segment, or of
// several that follow one another directly when a block runs on from one
// segment into the next.
struct TAdobeResourceRun {
  std::size_t First = 0;  // the index of its first segment in the list
  std::size_t Last = 0;   // the index of its last segment
  std::vector<TAdobeBlock> Blocks;
  // The last block runs past the end of the last segment: Blocks holds the
  // ones before it.
  bool Cut = false;
};

// The runs of resources of the Adobe APP13 segments among segments, in
// order. A segment whose last block runs past its end is joined with the
// Adobe APP13 segment right behind it, as often as it takes. Never throws
// for the payloads' contents.
std::vector<TAdobeResourceRun> FindAdobeResourceRuns(std::span<const TSegmentView> segments);

class TJpegHead;

// The data of the first IPTC resource (HasIPTCData) of the runs of
// Photoshop resources in a head, or nothing when there is none. Raises
// EReadError when a run is cut short before one is found.
std::optional<std::vector<std::uint8_t>> FindIPTCResource(const TJpegHead& head);

}  // namespace kovra
