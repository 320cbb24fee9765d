#include "metadata/kovra_makernote.h"

#include <algorithm>
#include <string_view>

#include "base/kovra_ascii.h"
#include "base/kovra_stream.h"

namespace kovra {

namespace {

constexpr std::size_t kTiffHeaderSize = 8;
// Real maker notes have a few hundred entries at most; a count beyond this is
// not a directory.
constexpr std::size_t kMaxEntries = 1000;
// Nikon's preview directory sits two levels down at most.
constexpr int kMaxDepth = 3;
constexpr std::uint16_t kNikonPreviewIFD = 0x0011;

// Reads the directories of one maker note form and widens the extent by
// everything they reference.
class TExtentWalk {
 public:
  TExtentWalk(std::span<const std::uint8_t> tiff, TExifByteOrder order, std::size_t base,
              bool strict)
      : tiff_(tiff), order_(order), base_(base), strict_(strict) {}

  // False when no directory can be read at that offset (base-relative for
  // sub-directories, absolute for the first).
  bool Directory(std::size_t at, int depth) {
    if (depth > kMaxDepth || at < kTiffHeaderSize || !FitsIn(tiff_.size(), at, 2))
      return false;
    const std::size_t count = U16(at);
    const std::size_t end = at + 2 + 12 * count + 4;
    if (count == 0 || count > kMaxEntries || !FitsIn(tiff_.size(), at, end - at))
      return false;
    if (strict_) {
      // A directory at a guessed place must look like one all through.
      for (std::size_t i = 0; i < count; ++i) {
        if (tiff::ElementSize(U16(at + 2 + 12 * i + 2)) == 0)
          return false;
      }
    }
    Add(at, end);
    std::size_t jpeg_start = 0, jpeg_length = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t entry = at + 2 + 12 * i;
      const std::uint16_t id = U16(entry);
      const std::uint16_t type = U16(entry + 2);
      const std::uint64_t length = std::uint64_t{U32(entry + 4)} * tiff::ElementSize(type);
      if (length == 0)
        continue;
      const std::uint32_t value = U32(entry + 8);
      if (length > 4)
        AddRelative(value, length);
      const bool one_number = length == 4 && (type == tiff::kLong || type == tiff::kIFD);
      if (one_number && (type == tiff::kIFD || id == kNikonPreviewIFD))
        Directory(base_ + value, depth + 1);
      if (one_number && id == 0x0201)
        jpeg_start = value;
      if (one_number && id == 0x0202)
        jpeg_length = value;
    }
    if (jpeg_start != 0 && jpeg_length != 0)
      AddRelative(jpeg_start, jpeg_length);
    return true;
  }

  TTiffExtent Widened(TTiffExtent extent) const {
    if (found_) {
      extent.from = std::min(extent.from, from_);
      extent.to = std::max(extent.to, to_);
    }
    return extent;
  }

 private:
  std::uint16_t U16(std::size_t at) const { return ReadTiffU16(tiff_, at, order_); }
  std::uint32_t U32(std::size_t at) const { return ReadTiffU32(tiff_, at, order_); }

  void AddRelative(std::uint64_t value, std::uint64_t length) {
    const std::uint64_t from = base_ + value;
    if (from < kTiffHeaderSize || !FitsIn(tiff_.size(), from, length))
      return;  // not inside the block: nothing there to keep
    Add(static_cast<std::size_t>(from), static_cast<std::size_t>(from + length));
  }
  void Add(std::size_t from, std::size_t to) {
    from_ = found_ ? std::min(from_, from) : from;
    to_ = found_ ? std::max(to_, to) : to;
    found_ = true;
  }

  std::span<const std::uint8_t> tiff_;
  TExifByteOrder order_;
  std::size_t base_;
  bool strict_;
  bool found_ = false;
  std::size_t from_ = 0, to_ = 0;
};

}  // namespace

TTiffExtent MakerNoteExtent(std::span<const std::uint8_t> tiff, std::size_t offset,
                            std::size_t size, TExifByteOrder order) {
  TTiffExtent extent{offset, offset + size};
  if (offset < kTiffHeaderSize || !FitsIn(tiff.size(), offset, size))
    return extent;
  const auto note = tiff.subspan(offset, size);
  using namespace std::string_view_literals;
  if (BytesStartWith(note, "Nikon\0\x02"sv)) {
    // Its own TIFF header at 10; offsets count from there.
    if (note.size() < 18)
      return extent;
    const auto header = note.subspan(10);
    TExifByteOrder own;
    if (header[0] == 'I' && header[1] == 'I')
      own = TExifByteOrder::LittleEndian;
    else if (header[0] == 'M' && header[1] == 'M')
      own = TExifByteOrder::BigEndian;
    else
      return extent;
    const std::size_t base = offset + 10;
    TExtentWalk walk(tiff, own, base, false);
    walk.Directory(base + ReadTiffU32(header, 4, own), 0);
    return walk.Widened(extent);
  }
  const std::size_t first = BytesStartWith(note, "Nikon\0\x01"sv) ? 8 : 0;
  if (first >= size)
    return extent;
  TExtentWalk walk(tiff, order, 0, true);
  walk.Directory(offset + first, 0);
  return walk.Widened(extent);
}

}  // namespace kovra
