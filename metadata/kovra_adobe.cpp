#include "metadata/kovra_adobe.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "base/kovra_ascii.h"
#include "base/kovra_errors.h"
#include "metadata/kovra_jpeg_head.h"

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
  if (BytesStartWith(data, kPhotoshop3Header))
    return kPhotoshop3Header.size();
  if (BytesStartWith(data, kPhotoshop25Header))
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

namespace {

// Reads the blocks of a stream of resources (a segment's data after its
// header, or several segments' joined) from `from` on. runs_on tells that the
// stream ends inside a block, or with the first bytes of one, so the next
// segment may hold its rest; `from` is then where that block starts.
struct TParsedBlocks {
  bool cut = false;
  bool runs_on = false;
};

TParsedBlocks ParseBlocks(std::span<const std::uint8_t> data, std::size_t& from,
                          std::vector<TAdobeBlock>& blocks) {
  TParsedBlocks parsed;
  // Only the unread part is copied: a stream joined from many segments is
  // read again from its pending block, never from its start.
  const std::size_t base = from;
  TByteStream stream(data.subspan(base));
  const std::size_t end = data.size() > kBlockHeaderSize ? data.size() - kBlockHeaderSize : 0;
  while (base + stream.Position() < end) {
    TAdobeBlock block;
    try {
      block.LoadFromStream(stream);
    } catch (const EReadError&) {
      parsed.cut = parsed.runs_on = true;
      return parsed;
    }
    blocks.push_back(std::move(block));
    from = base + stream.Position();
  }
  const auto rest = stream.RemainingBytes();
  static constexpr std::string_view kSignature = "8BIM";
  parsed.runs_on = !rest.empty() &&
                   std::equal(rest.begin(), rest.begin() + std::min(rest.size(), std::size_t{4}),
                              kSignature.begin(), [](std::uint8_t a, char b) {
                                return a == static_cast<std::uint8_t>(b);
                              });
  return parsed;
}

// Bytes the block starting at data[from] needs, as far as its header tells;
// enough to read the rest of the header when that is not complete yet.
std::size_t BlockSizeAt(std::span<const std::uint8_t> data, std::size_t from) {
  const auto rest = data.subspan(from);
  if (rest.size() < 7)
    return 7;
  const std::size_t name = rest[6];
  const std::size_t head = 7 + name + (name % 2 == 0 ? 1 : 0);
  if (rest.size() < head + 4)
    return head + 4;
  const auto size = static_cast<std::int32_t>(ReadU32BE(rest, head));
  return head + 4 + (size < 0 ? 0 : static_cast<std::size_t>(size));
}

}  // namespace

std::vector<TUserJPEGSegment> CreateAdobeApp13Segments(std::span<const TAdobeBlock> blocks) {
  std::size_t size = 0;
  for (const auto& block : blocks)
    size += block.StoredSize();
  const std::size_t room = kMaxJPEGSegmentData - kPhotoshop3Header.size();
  if (size <= room)
    return {CreateAdobeApp13Segment(blocks)};
  TByteStream stream;
  for (const auto& block : blocks)
    block.SaveToStream(stream);
  const auto bytes = stream.Bytes();
  std::vector<TUserJPEGSegment> segments;
  for (std::size_t at = 0; at < bytes.size(); at += room) {
    TUserJPEGSegment& segment = segments.emplace_back();
    segment.MarkerNum = jm::kAPP13;
    segment.Data.Write(kPhotoshop3Header);
    segment.Data.Write(bytes.subspan(at, std::min(room, bytes.size() - at)));
  }
  return segments;
}

std::vector<TAdobeResourceRun> FindAdobeResourceRuns(std::span<const TSegmentView> segments) {
  std::vector<std::size_t> adobe;
  for (std::size_t i = 0; i < segments.size(); ++i)
    if (IsAdobeApp13(segments[i].Marker, segments[i].Payload))
      adobe.push_back(i);
  const auto payload = [&segments](std::size_t i) {
    const TSegmentView& s = segments[i];
    return s.Payload.subspan(AdobeApp13HeaderSize(s.Marker, s.Payload));
  };
  const auto next_adjoins = [&](std::size_t k) {
    return k + 1 < adobe.size() && adobe[k + 1] == adobe[k] + 1 &&
           segments[adobe[k + 1]].FollowsDirectly;
  };
  std::vector<TAdobeResourceRun> found;
  for (std::size_t k = 0; k < adobe.size(); ++k) {
    TAdobeResourceRun& run = found.emplace_back();
    std::size_t from = 0;
    TParsedBlocks parsed = ParseBlocks(payload(adobe[k]), from, run.Blocks);
    std::vector<std::uint8_t> joined;
    std::size_t last = k;
    while (parsed.runs_on && next_adjoins(last)) {
      if (joined.empty())
        joined.assign(payload(adobe[k]).begin(), payload(adobe[k]).end());
      ++last;
      const auto more = payload(adobe[last]);
      joined.insert(joined.end(), more.begin(), more.end());
      // The block that ran on is read again only once it can be whole, so a
      // long run of small segments costs no more than one large segment.
      if (next_adjoins(last) && joined.size() - from < BlockSizeAt(joined, from))
        continue;
      parsed = ParseBlocks(joined, from, run.Blocks);
    }
    run.First = adobe[k];
    run.Last = adobe[last];
    run.Cut = parsed.cut;
    k = last;
  }
  return found;
}

std::optional<std::vector<std::uint8_t>> FindIPTCResource(const TJpegHead& head) {
  const auto segments = head.Segments();
  std::vector<TSegmentView> views;
  views.reserve(segments.size());
  for (std::size_t i = 0; i < segments.size(); ++i)
    views.push_back({segments[i].Marker, head.Payload(segments[i]),
                     i > 0 && segments[i].Gap == segments[i].Offset});
  for (const TAdobeResourceRun& run : FindAdobeResourceRuns(views)) {
    for (const TAdobeBlock& block : run.Blocks)
      if (block.HasIPTCData())
        return block.Data;
    if (run.Cut)
      throw EReadError();
  }
  return std::nullopt;
}

std::vector<TAdobeBlock> AdobeBlocks(std::uint8_t marker, std::span<const std::uint8_t> data) {
  std::vector<TAdobeBlock> blocks;
  TAdobeBlockEnumerator blocks_of(marker, data);
  while (blocks_of.MoveNext())
    blocks.push_back(blocks_of.Current());
  return blocks;
}

}  // namespace kovra
