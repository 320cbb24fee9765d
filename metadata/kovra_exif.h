// TExifData: a photo's Exif block (the TIFF-structured APP1 payload) with its
// thumbnail. The program reads the creation date and the thumbnail,
// generates a thumbnail when there is none, and writes the block back with
// every other tag kept as loaded. The block is read from and written to an
// APP1 payload; where that payload sits in a file is the head model's
// business (TJpegHead, TJpegMetadata).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/kovra_dates.h"
#include "base/kovra_stream.h"
#include "metadata/kovra_exif_tags.h"
#include "metadata/kovra_exif_thumbnail.h"
#include "metadata/kovra_image.h"

namespace kovra {

// IFD0, the Exif sub-directory, interoperability, GPS, IFD1 and the maker
// note. The maker note section stays empty: the MakerNote tag of the details
// section is kept as bytes and its contents are never interpreted.
enum class TExifSectionKind { General, Details, Interop, GPS, Thumbnail, MakerNote };

// The six bytes that open an Exif APP1 payload.
inline constexpr std::uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
// Largest thumbnail JPEG written unchanged; a bigger one is scaled and re-encoded.
inline constexpr std::size_t kMaxThumbnailBytes = 61440;

class TTiffReader;

class TExifData {
 public:
  TExifData();
  ~TExifData();
  TExifData(const TExifData&) = delete;
  TExifData& operator=(const TExifData&) = delete;

  // Empties every section and the thumbnail; the byte order returns to
  // little-endian.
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
  // max_height (FitThumbnailSize), encoded at quality 75, and gives IFD1 the
  // resolution cameras write (72 dpi: XResolution, YResolution,
  // ResolutionUnit) where it has none; an empty picture, or one that fits to
  // 0 x 0, removes the thumbnail. Marks the data modified.
  void CreateThumbnail(const TPicture& source, int max_width, int max_height);
  // Replaces the thumbnail by another image (empty removes it).
  void SetThumbnail(TJpegImage image);

  bool RemovePaddingTagsOnSave = true;

  // The Exif APP1 payload as it will be written: "Exif" 00 00 and the TIFF
  // structure in this block's byte order, with the decisions of the writer
  // (padding dropped, pointer tags, thumbnail, maker note placement) applied
  // to a copy; the data itself is not changed. An oversized thumbnail that
  // cannot be decoded for re-encoding is written as it is.
  std::vector<std::uint8_t> BuildExifPayload() const;

  // BuildExifPayload, with a thumbnail the program generated made smaller,
  // or dropped (for good), when the block would not fit one JPEG segment
  // with it. A file's own thumbnail is never touched here.
  std::vector<std::uint8_t> BuildExifPayloadThatFits();

  // Sets 0xA002 and 0xA003 to the frame size when the details section holds
  // either of them (SHORT in place when the old tag is one SHORT and the
  // value fits, LONG otherwise). Returns whether it did, so that copies of
  // the values elsewhere (the XMP packet's) can follow.
  bool UpdatePixelDimensions(int width, int height);

 private:
  static std::size_t Index(TExifSectionKind kind) { return static_cast<std::size_t>(kind); }
  // Reads the directories of private_directories_ once the known ones are
  // read.
  void ReadPrivateDirectories(const TTiffReader& reader, std::uint32_t thumbnail_ifd);

  std::array<TExifSection, 6> sections_;
  TExifByteOrder order_ = TExifByteOrder::LittleEndian;
  TJpegImage thumbnail_;
  bool modified_ = false;
  // Bytes in front of and behind the maker note that its own directories
  // reference (MakerNoteExtent); written back around it at the same distance.
  std::vector<std::uint8_t> maker_note_before_;
  std::vector<std::uint8_t> maker_note_after_;
  // Directories of a camera's or a program's own that a tag of IFD0 or of
  // the Exif sub-directory points to (a tag of type IFD, SubIFDs, KodakIFD):
  // read like the known ones and written behind them, the pointer set to
  // their new place. Offsets inside their values (a directory they point to
  // in turn) are not followed.
  struct TPrivateDirectory {
    TExifSectionKind owner;
    std::uint16_t tag;
    TExifSection section;
  };
  std::vector<TPrivateDirectory> private_directories_;
};

}  // namespace kovra
