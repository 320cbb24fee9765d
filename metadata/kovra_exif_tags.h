// The pieces an Exif block is made of: TIFF tags as they sit in a directory
// and the sections (directories) that hold them. Tag data is kept as the raw
// bytes of the block, in the block's byte order, so tags the program never
// interprets are written back exactly as they were read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kovra {

enum class TExifByteOrder { LittleEndian, BigEndian };

// TIFF integers in a block's byte order. The reads raise EReadError past the
// end of bytes; the writes need the room at offset.
std::uint16_t ReadTiffU16(std::span<const std::uint8_t> bytes, std::size_t offset,
                          TExifByteOrder order);
std::uint32_t ReadTiffU32(std::span<const std::uint8_t> bytes, std::size_t offset,
                          TExifByteOrder order);
void WriteTiffU16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value,
                  TExifByteOrder order);
void WriteTiffU32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value,
                  TExifByteOrder order);

// TIFF field types 1..13.
namespace tiff {
inline constexpr std::uint16_t kByte = 1;
inline constexpr std::uint16_t kAscii = 2;
inline constexpr std::uint16_t kShort = 3;
inline constexpr std::uint16_t kLong = 4;
inline constexpr std::uint16_t kRational = 5;
inline constexpr std::uint16_t kSByte = 6;
inline constexpr std::uint16_t kUndefined = 7;
inline constexpr std::uint16_t kSShort = 8;
inline constexpr std::uint16_t kSLong = 9;
inline constexpr std::uint16_t kSRational = 10;
inline constexpr std::uint16_t kFloat = 11;
inline constexpr std::uint16_t kDouble = 12;
inline constexpr std::uint16_t kIFD = 13;

// Bytes of one element of the type; 0 for a type outside 1..13.
std::uint32_t ElementSize(std::uint16_t type);
}  // namespace tiff

// Tag IDs the program reads or writes itself.
namespace exiftag {
inline constexpr std::uint16_t kExifIFDPointer = 0x8769;
inline constexpr std::uint16_t kGPSIFDPointer = 0x8825;
inline constexpr std::uint16_t kInteropIFDPointer = 0xA005;
// Pointers to directories of a camera's or a program's own.
inline constexpr std::uint16_t kSubIFDs = 0x014A;
inline constexpr std::uint16_t kKodakIFD = 0x8290;
inline constexpr std::uint16_t kDateTimeOriginal = 0x9003;
inline constexpr std::uint16_t kSubSecTimeOriginal = 0x9291;
inline constexpr std::uint16_t kMakerNote = 0x927C;
inline constexpr std::uint16_t kPixelXDimension = 0xA002;
inline constexpr std::uint16_t kPixelYDimension = 0xA003;
inline constexpr std::uint16_t kImageWidth = 0x0100;
inline constexpr std::uint16_t kImageLength = 0x0101;
inline constexpr std::uint16_t kOrientation = 0x0112;
inline constexpr std::uint16_t kXResolution = 0x011A;
inline constexpr std::uint16_t kYResolution = 0x011B;
inline constexpr std::uint16_t kResolutionUnit = 0x0128;
inline constexpr std::uint16_t kCompression = 0x0103;
inline constexpr std::uint16_t kJPEGInterchangeFormat = 0x0201;
inline constexpr std::uint16_t kJPEGInterchangeFormatLength = 0x0202;
inline constexpr std::uint16_t kPadding = 0xEA1C;
inline constexpr std::uint16_t kOffsetSchema = 0xEA1D;
}  // namespace exiftag

struct TExifTag {
  std::uint16_t id = 0;
  std::uint16_t type = tiff::kUndefined;
  std::uint32_t count = 0;
  // count * ElementSize(type) bytes in the block's byte order.
  std::vector<std::uint8_t> data;
  // Where the data started, counted from the TIFF header, when it was loaded
  // from a block and did not fit in the entry; -1 otherwise.
  std::int64_t loaded_offset = -1;

  // Element i of a SHORT, LONG, SLONG, IFD, BYTE or SSHORT tag as a number;
  // false when the tag has no such element or another type.
  bool GetInteger(std::size_t index, TExifByteOrder order, std::int64_t& value) const;
  // The text of an ASCII tag up to its first NUL (or all of it).
  std::string GetAscii() const;

  static TExifTag MakeShort(std::uint16_t id, std::uint16_t value, TExifByteOrder order);
  static TExifTag MakeLong(std::uint16_t id, std::uint32_t value, TExifByteOrder order);
  static TExifTag MakeRational(std::uint16_t id, std::uint32_t numerator, std::uint32_t denominator,
                               TExifByteOrder order);
};

// One directory's tags, kept in ascending ID order with one tag per ID.
class TExifSection {
 public:
  bool Empty() const { return tags_.empty(); }
  std::size_t Count() const { return tags_.size(); }
  std::span<const TExifTag> Tags() const { return tags_; }

  const TExifTag* Find(std::uint16_t id) const;
  TExifTag* Find(std::uint16_t id);
  // Inserts the tag at its place, replacing a tag with the same ID.
  TExifTag& Set(TExifTag tag);
  // Inserts the tag only when the ID is not there yet; returns false otherwise.
  bool Add(TExifTag tag);
  bool Remove(std::uint16_t id);
  void Clear() { tags_.clear(); }

 private:
  std::vector<TExifTag> tags_;
};

}  // namespace kovra
