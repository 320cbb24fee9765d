#include "metadata/kovra_exif_tags.h"

#include <algorithm>

#include "metadata/kovra_stream.h"

namespace kovra {

namespace tiff {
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

namespace {
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v, TExifByteOrder order) {
  if (order == TExifByteOrder::BigEndian)
    out.insert(out.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
  else
    out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
}
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v, TExifByteOrder order) {
  if (order == TExifByteOrder::BigEndian) {
    PutU16(out, std::uint16_t(v >> 16), order);
    PutU16(out, std::uint16_t(v), order);
  } else {
    PutU16(out, std::uint16_t(v), order);
    PutU16(out, std::uint16_t(v >> 16), order);
  }
}
}  // namespace

bool TExifTag::GetInteger(std::size_t index, TExifByteOrder order, std::int64_t& value) const {
  if (index >= count)
    return false;
  const bool be = order == TExifByteOrder::BigEndian;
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
      const std::uint16_t v = be ? ReadU16BE(bytes, index * 2) : ReadU16LE(bytes, index * 2);
      value = type == tiff::kShort ? v : static_cast<std::int16_t>(v);
      return true;
    }
    case tiff::kLong:
    case tiff::kSLong:
    case tiff::kIFD: {
      if ((index + 1) * 4 > bytes.size())
        return false;
      const std::uint32_t v = be ? ReadU32BE(bytes, index * 4) : ReadU32LE(bytes, index * 4);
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

TExifTag TExifTag::MakeShort(std::uint16_t id, std::uint16_t value, TExifByteOrder order) {
  TExifTag tag;
  tag.id = id;
  tag.type = tiff::kShort;
  tag.count = 1;
  PutU16(tag.data, value, order);
  return tag;
}

TExifTag TExifTag::MakeLong(std::uint16_t id, std::uint32_t value, TExifByteOrder order) {
  TExifTag tag;
  tag.id = id;
  tag.type = tiff::kLong;
  tag.count = 1;
  PutU32(tag.data, value, order);
  return tag;
}

namespace {
auto LowerBound(auto& tags, std::uint16_t id) {
  return std::lower_bound(tags.begin(), tags.end(), id,
                          [](const TExifTag& t, std::uint16_t v) { return t.id < v; });
}
}  // namespace

const TExifTag* TExifSection::Find(std::uint16_t id) const {
  const auto it = LowerBound(tags_, id);
  return it != tags_.end() && it->id == id ? &*it : nullptr;
}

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
  tags_.erase(it);
  return true;
}

}  // namespace kovra
