#include "metadata/kovra_adobe.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "base/kovra_errors.h"

namespace kovra {

namespace {

using namespace std::string_view_literals;

// New segments always get the first header; the second is an older form still
// found in files and read the same way.
constexpr std::string_view kPhotoshop3Header = "Photoshop 3.0\0"sv;
constexpr std::string_view kPhotoshop25Header = "Adobe_Photoshop2.5:"sv;
constexpr std::size_t kMinAdobeApp13Size = 20;
// Signature, type, empty name with its padding, data size.
constexpr std::size_t kBlockHeaderSize = 12;

bool StartsWith(std::span<const std::uint8_t> data, std::string_view prefix) {
  return data.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), data.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

std::size_t StoredNameLength(const std::string& name) {
  return std::min(name.size(), kAdobeNameMaxLength);
}

}  // namespace

void TAdobeBlock::LoadFromStream(TByteStream& stream) {
  TAdobeBlock block;
  stream.ReadBuffer(block.Signature);
  block.TypeID = stream.ReadU16BE();
  const std::size_t name_length = stream.ReadU8();
  const auto name = stream.ReadBytes(name_length);
  block.Name.assign(name.begin(), name.end());
  if (name_length % 2 == 0)
    stream.Skip(1);
  const auto size = static_cast<std::int32_t>(stream.ReadU32BE());
  block.Data = stream.ReadBytes(size < 0 ? 0 : static_cast<std::size_t>(size));
  // Some writers leave out the padding of the last block of a segment.
  if (block.Data.size() % 2 == 1 && stream.Remaining() > 0)
    stream.Skip(1);
  *this = std::move(block);
}

std::size_t TAdobeBlock::StoredSize() const {
  const std::size_t name = StoredNameLength(Name);
  return 4 + 2 + 1 + name + (name % 2 == 0 ? 1 : 0) + 4 + Data.size() + Data.size() % 2;
}

void TAdobeBlock::SaveToStream(TByteStream& stream) const {
  if (Data.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw EJPEGSegmentTooLarge(
        FormatMessage(msg::kJPEGSegmentTooLarge, static_cast<long long>(Data.size())));
  stream.Write(Signature);
  stream.WriteU16BE(TypeID);
  const std::size_t name_length = StoredNameLength(Name);
  stream.WriteU8(static_cast<std::uint8_t>(name_length));
  stream.Write(std::string_view(Name).substr(0, name_length));
  if (name_length % 2 == 0)
    stream.WriteU8(0);
  stream.WriteU32BE(static_cast<std::uint32_t>(Data.size()));
  stream.Write(Data);
  if (Data.size() % 2 == 1)
    stream.WriteU8(0);
}

bool TAdobeBlock::HasIPTCData() const {
  return TypeID == kAdobeIPTCBlockType && Data.size() > 4 && Data[0] == 0x1C;
}

TAdobeBlock CreateAdobeBlock(std::uint16_t type_id, std::string name,
                             std::vector<std::uint8_t> data) {
  TAdobeBlock block;
  block.TypeID = type_id;
  block.Name = std::move(name);
  block.Data = std::move(data);
  return block;
}

TUserJPEGSegment CreateAdobeApp13Segment(std::span<const TAdobeBlock> blocks) {
  std::size_t size = kPhotoshop3Header.size();
  for (const auto& block : blocks)
    size += block.StoredSize();
  CheckSegmentSize(size);
  TUserJPEGSegment segment;
  segment.MarkerNum = jm::kAPP13;
  segment.Data.Write(kPhotoshop3Header);
  for (const auto& block : blocks)
    block.SaveToStream(segment.Data);
  return segment;
}

std::size_t AdobeApp13HeaderSize(std::uint8_t marker, std::span<const std::uint8_t> data) {
  if (marker != jm::kAPP13 || data.size() < kMinAdobeApp13Size)
    return 0;
  if (StartsWith(data, kPhotoshop3Header))
    return kPhotoshop3Header.size();
  if (StartsWith(data, kPhotoshop25Header))
    return kPhotoshop25Header.size();
  return 0;
}

TAdobeBlockEnumerator::TAdobeBlockEnumerator(std::uint8_t marker,
                                             std::span<const std::uint8_t> data)
    : data_(data) {
  const std::size_t header = AdobeApp13HeaderSize(marker, data);
  if (header != 0) {
    data_.Seek(header);
    end_ = data.size() - kBlockHeaderSize;  // data.size() >= 20 here
  }
}

bool TAdobeBlockEnumerator::MoveNext() {
  if (data_.Position() >= end_)
    return false;
  current_.LoadFromStream(data_);
  return true;
}

std::vector<TAdobeBlock> AdobeBlocks(const TFoundJPEGSegment& segment) {
  std::vector<TAdobeBlock> blocks;
  TAdobeBlockEnumerator blocks_of(segment);
  while (blocks_of.MoveNext())
    blocks.push_back(blocks_of.Current());
  return blocks;
}

}  // namespace kovra
