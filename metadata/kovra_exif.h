// TExifData: a photo's Exif block (the TIFF-structured APP1 payload) with its
// thumbnail, and the XMP packet that travels next to it. The program reads
// the creation date and the thumbnail, generates a thumbnail when there is
// none, and rewrites the file with the block and the packet; every other tag
// is kept as loaded and written back.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/kovra_dates.h"
#include "base/kovra_stream.h"
#include "metadata/kovra_exif_tags.h"
#include "metadata/kovra_exif_thumbnail.h"
#include "metadata/kovra_image.h"
#include "metadata/kovra_xmp_packet.h"

namespace kovra {

// IFD0, the Exif sub-directory, interoperability, GPS, IFD1 and the maker
// note. The maker note section stays empty: the MakerNote tag of the details
// section is kept as bytes and its contents are never interpreted.
enum class TExifSectionKind { General, Details, Interop, GPS, Thumbnail, MakerNote };

// The six bytes that open an Exif APP1 payload.
inline constexpr std::uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
// Largest thumbnail JPEG written unchanged; a bigger one is scaled and re-encoded.
inline constexpr std::size_t kMaxThumbnailBytes = 61440;

class TExifData {
 public:
  TExifData();
  ~TExifData();
  TExifData(const TExifData&) = delete;
  TExifData& operator=(const TExifData&) = delete;

  // Empties every section, the thumbnail, the kept XMP segment and the
  // packet; the byte order returns to little-endian. XMPWritePolicy stays.
  void Clear();
  // True when no section holds a tag and there is no thumbnail.
  bool Empty() const;
  bool Modified() const { return modified_; }
  void SetModified(bool value) { modified_ = value; }

  TExifByteOrder ByteOrder() const { return order_; }
  TExifSection& Section(TExifSectionKind kind) { return sections_[Index(kind)]; }
  const TExifSection& Section(TExifSectionKind kind) const { return sections_[Index(kind)]; }

  // Replaces the content by the Exif payload ("Exif" 00 00 and the TIFF
  // structure). Damaged directories and entries are skipped; a byte-order
  // mark other than "II" or "MM" (or no 42 in either order) raises
  // EInvalidTIFFData. Leaves the data unmodified.
  void LoadFromExifPayload(std::span<const std::uint8_t> payload);

  // Date-time of an ASCII tag of the details section ("YYYY:MM:DD HH:MM:SS",
  // with 0x9291's fraction added for 0x9003), or 0 when missing or malformed.
  TDateTime GetDetailsDateTime(std::uint16_t tag) const;

  // How the camera was held, as IFD0's Orientation tag (0x0112) says: 1 (the
  // picture as stored is upright) to 8, the TIFF values. A missing tag, one
  // that is not a single SHORT, or a value outside 1..8 gives 1, as viewers
  // treat it. Never throws.
  int GetOrientation() const;

  // The thumbnail; an empty image when there is none.
  const TJpegImage& GetThumbnail() const { return thumbnail_; }
  // Replaces the thumbnail by the picture scaled to fit max_width x
  // max_height (FitThumbnailSize), encoded at quality 75; an empty picture,
  // or one that fits to 0 x 0, removes the thumbnail. Marks the data modified.
  void CreateThumbnail(const TPicture& source, int max_width, int max_height);
  // Replaces the thumbnail by another image (empty removes it).
  void SetThumbnail(TJpegImage image);

  bool RemovePaddingTagsOnSave = true;

  // The XMP packet that travels with the block. The file's XMP segment is
  // kept unparsed until the packet is first asked for; that first request
  // parses it (a segment without rdf:RDF leaves the packet empty) and drops
  // the kept segment. Text that is not well-formed XML raises EXMLParseError
  // and the segment stays kept, so a later save still writes it unchanged.
  TXMPPacket& XMPPacket();
  // True until the kept segment has been parsed.
  bool HasUnparsedXMP() const { return !raw_xmp_.empty(); }
  // Drops a kept segment that cannot be parsed, so that the packet starts
  // empty and a save writes whatever is put into it instead of the segment.
  void DiscardUnparsedXMP() { raw_xmp_.clear(); }
  // The packet's UpdatePolicy: how mirrored Exif values reach the packet.
  TXMPWritePolicy XMPWritePolicy() const { return xmp_->UpdatePolicy(); }
  void SetXMPWritePolicy(TXMPWritePolicy policy) { xmp_->SetUpdatePolicy(policy); }

  // The Exif APP1 payload as it will be written: "Exif" 00 00 and the TIFF
  // structure in this block's byte order, with the decisions of the writer
  // (padding dropped, pointer tags, thumbnail, maker note placement) applied
  // to a copy; the data itself is not changed. An oversized thumbnail that
  // cannot be decoded for re-encoding is written as it is.
  std::vector<std::uint8_t> BuildExifPayload() const;

  // Replaces the content by the JPEG file's first Exif block and keeps its
  // first XMP segment unparsed. Only the file's head, up to the image data, is
  // read. Raises EFileError when the file cannot be read, EInvalidJPEGHeader
  // when it is not a JPEG, EReadError when it ends inside its header segments
  // and EInvalidTIFFData for a broken Exif header.
  void LoadFromJPEG(const std::filesystem::path& file);
  // The same from a JPEG in memory, read from its start.
  void LoadFromJPEGStream(TByteStream& jpeg);

  // Writes a copy of the JPEG in source (read from its first byte) into
  // target: SOI, the APP0 segments, the Exif APP1 segment (when the data is
  // not empty), the XMP APP1 segment, then the rest of source without its APP0
  // segments, its first Exif and its first XMP segment (all looked for in
  // front of the start of scan only; the image data is copied unchanged).
  // 0xA002/0xA003 follow the frame size. A thumbnail the program generated is
  // made smaller, or left out, when the block would not fit one segment with
  // it. Raises EInvalidJPEGHeader when source is not a JPEG and
  // EJPEGSegmentTooLarge when a new segment would not fit; in both cases
  // before anything is written to target.
  void WriteToStream(TByteStream& source, TByteStream& target);
  // Rewrites the file through WriteToStream (RewriteJpegFile: the head is
  // rebuilt in memory, the image data copied from the old file), replacing it
  // crash-safely; the file is untouched on any error. via_memory is kept for
  // the callers that pass it.
  void SaveToJPEG(const std::filesystem::path& file, bool via_memory = true);

  // Sets 0xA002 and 0xA003 to the frame size when the details section holds
  // either of them (SHORT in place when the old tag is one SHORT and the
  // value fits, LONG otherwise); a parsed XMP packet's exif:PixelXDimension
  // and exif:PixelYDimension follow under its UpdatePolicy.
  void UpdatePixelDimensions(int width, int height);

  // The data of the XMP APP1 segment to write; empty for none.
  std::vector<std::uint8_t> XMPSegmentData();
  // BuildExifPayload, with a generated thumbnail shrunk or dropped (for good)
  // when the block would not fit one segment with it.
  std::vector<std::uint8_t> BuildExifPayloadThatFits();

 private:
  static std::size_t Index(TExifSectionKind kind) { return static_cast<std::size_t>(kind); }

  std::array<TExifSection, 6> sections_;
  TExifByteOrder order_ = TExifByteOrder::LittleEndian;
  TJpegImage thumbnail_;
  bool modified_ = false;
  // The file's XMP APP1 segment data, kept as read until the packet is first asked for.
  std::vector<std::uint8_t> raw_xmp_;
  // Bytes in front of and behind the maker note that its own directories
  // reference (MakerNoteExtent); written back around it at the same distance.
  std::vector<std::uint8_t> maker_note_before_;
  std::vector<std::uint8_t> maker_note_after_;
  std::unique_ptr<TXMPPacket> xmp_;
};

}  // namespace kovra
