/*
 * Converts between the raw bytes of TIFF fields and numbers, and keeps a directory's tags sorted
 * by ID. The 16-bit and 32-bit helpers take the byte order as an argument, and the tag getters and
 * makers go through them, so a tag's bytes mean something only together with the order they were
 * written in. Section lookups, inserts and removals share one binary search, which relies on the
 * tags staying in ascending ID order.
 */
#include "metadata/kovra_exif_tags.h"

#include <algorithm>

#include "base/kovra_stream.h"

namespace kovra {

namespace tiff {
// A field's data length is its count times this size, so three RATIONALs take 24 bytes. The
// directory reader drops an entry whose type gives 0.
std::uint32_t ElementSize(std::uint16_t type) {
  switch (type) {
    case kByte:
    case kAscii:
    case kSByte:
    case kUndefined:
      return 1;
    case kShort:
    case kSShort:
      return 2;
    case kLong:
    case kSLong:
    case kFloat:
    case kIFD:
      return 4;
    case kRational:
    case kSRational:
    case kDouble:
      return 8;
    default:
      return 0;
  }
}
}  // namespace tiff

std::uint16_t ReadTiffU16(std::span<const std::uint8_t> bytes, std::size_t offset,
                          TExifByteOrder order) {
  return order == TExifByteOrder::BigEndian ? ReadU16BE(bytes, offset) : ReadU16LE(bytes, offset);
}

std::uint32_t ReadTiffU32(std::span<const std::uint8_t> bytes, std::size_t offset,
                          TExifByteOrder order) {
  return order == TExifByteOrder::BigEndian ? ReadU32BE(bytes, offset) : ReadU32LE(bytes, offset);
}

// Shifts pick the bytes, so the machine's own order plays no part: 0x1234 becomes 12 34 in
// big-endian and 34 12 in little-endian.
void WriteTiffU16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value,
                  TExifByteOrder order) {
  const auto high = static_cast<std::uint8_t>(value >> 8);
  const auto low = static_cast<std::uint8_t>(value);
  const bool big = order == TExifByteOrder::BigEndian;
  bytes[offset] = big ? high : low;
  bytes[offset + 1] = big ? low : high;
}

void WriteTiffU32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value,
                  TExifByteOrder order) {
  const auto high = static_cast<std::uint16_t>(value >> 16);
  const auto low = static_cast<std::uint16_t>(value);
  const bool big = order == TExifByteOrder::BigEndian;
  // The halves swap here and their bytes swap in the 16-bit write; little-endian 0x11223344 needs
  // both to come out as 44 33 22 11.
  WriteTiffU16(bytes, offset, big ? high : low, order);
  WriteTiffU16(bytes, offset + 2, big ? low : high, order);
}

bool TExifTag::GetInteger(std::size_t index, TExifByteOrder order, std::int64_t& value) const {
  // Count and data are separate public fields that can disagree, so the index is checked against
  // both. On failure the caller's value is left unchanged.
  if (index >= count)
    return false;
  const std::span<const std::uint8_t> bytes(data);
  switch (type) {
    case tiff::kByte:
      if (index >= bytes.size())
        return false;
      value = bytes[index];
      return true;
    case tiff::kShort:
    case tiff::kSShort: {
      if ((index + 1) * 2 > bytes.size())
        return false;
      const std::uint16_t v = ReadTiffU16(bytes, index * 2, order);
      value = type == tiff::kShort ? v : static_cast<std::int16_t>(v);
      return true;
    }
    case tiff::kLong:
    case tiff::kSLong:
    case tiff::kIFD: {
      if ((index + 1) * 4 > bytes.size())
        return false;
      const std::uint32_t v = ReadTiffU32(bytes, index * 4, order);
      // The cast to signed extends the sign: FF FF FF FE is -2 as SLONG but 4294967294 as LONG or
      // IFD.
      value = type == tiff::kSLong ? static_cast<std::int32_t>(v) : static_cast<std::int64_t>(v);
      return true;
    }
    default:
      return false;
  }
}

std::string TExifTag::GetAscii() const {
  const auto end = std::find(data.begin(), data.end(), 0);
  return std::string(data.begin(), end);
}

// The value is encoded at once and the tag doesn't record the order, so pass the order of the
// block that will hold it.
TExifTag TExifTag::MakeShort(std::uint16_t id, std::uint16_t value, TExifByteOrder order) {
  TExifTag tag;
  tag.id = id;
  tag.type = tiff::kShort;
  tag.count = 1;
  tag.data.resize(2);
  WriteTiffU16(tag.data, 0, value, order);
  return tag;
}

TExifTag TExifTag::MakeLong(std::uint16_t id, std::uint32_t value, TExifByteOrder order) {
  TExifTag tag;
  tag.id = id;
  tag.type = tiff::kLong;
  tag.count = 1;
  tag.data.resize(4);
  WriteTiffU32(tag.data, 0, value, order);
  return tag;
}

TExifTag TExifTag::MakeRational(std::uint16_t id, std::uint32_t numerator,
                                std::uint32_t denominator, TExifByteOrder order) {
  TExifTag tag;
  tag.id = id;
  tag.type = tiff::kRational;
  tag.count = 1;
  tag.data.resize(8);
  WriteTiffU32(tag.data, 0, numerator, order);
  WriteTiffU32(tag.data, 4, denominator, order);
  return tag;
}

namespace {
// Gives the first tag whose ID is not below the wanted one: the match or the insertion point. With
// 0x0100 and 0x0112 present, 0x0103 lands on 0x0112.
auto LowerBound(auto& tags, std::uint16_t id) {
  return std::lower_bound(tags.begin(), tags.end(), id,
                          [](const TExifTag& t, std::uint16_t v) { return t.id < v; });
}
}  // namespace

const TExifTag* TExifSection::Find(std::uint16_t id) const {
  const auto it = LowerBound(tags_, id);
  return it != tags_.end() && it->id == id ? &*it : nullptr;
}

// Changing the ID through this pointer would break the sort order that the search needs.
TExifTag* TExifSection::Find(std::uint16_t id) {
  const auto it = LowerBound(tags_, id);
  return it != tags_.end() && it->id == id ? &*it : nullptr;
}

TExifTag& TExifSection::Set(TExifTag tag) {
  auto it = LowerBound(tags_, tag.id);
  if (it != tags_.end() && it->id == tag.id) {
    *it = std::move(tag);
    return *it;
  }
  // Inserting can move the whole vector, so tag pointers and references obtained earlier must not
  // be used afterwards.
  return *tags_.insert(it, std::move(tag));
}

bool TExifSection::Add(TExifTag tag) {
  auto it = LowerBound(tags_, tag.id);
  if (it != tags_.end() && it->id == tag.id)
    return false;
  tags_.insert(it, std::move(tag));
  return true;
}

bool TExifSection::Remove(std::uint16_t id) {
  auto it = LowerBound(tags_, id);
  if (it == tags_.end() || it->id != id)
    return false;
  // Later tags move down one place, which invalidates pointers to them.
  tags_.erase(it);
  return true;
}

}  // namespace kovra
