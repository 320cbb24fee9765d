// Writing the Exif payload. The writer works on a copy of the sections, takes
// its decisions there (padding dropped, thumbnail tags, pointer tags, the
// maker note's place) and lays the directories out in a fixed order.
#include <algorithm>
#include <optional>

#include "base/kovra_errors.h"
#include "metadata/kovra_exif.h"
#include "metadata/kovra_jpeg_segments.h"

namespace kovra {
namespace {

// The bounds and quality an oversized thumbnail is re-encoded with.
constexpr int kShrunkThumbWidth = 160;
constexpr int kShrunkThumbHeight = 120;
constexpr int kShrunkThumbMaxQuality = 90;

// Directories in the order they are written.
constexpr TExifSectionKind kWriteOrder[] = {TExifSectionKind::General, TExifSectionKind::Details,
                                            TExifSectionKind::Interop, TExifSectionKind::GPS,
                                            TExifSectionKind::Thumbnail};

std::size_t Even(std::size_t n) {
  return n + (n & 1);
}

class TOut {
 public:
  TOut(std::vector<std::uint8_t>& bytes, TExifByteOrder order) : bytes_(bytes), order_(order) {}
  void U16(std::size_t at, std::uint16_t v) { WriteTiffU16(bytes_, at, v, order_); }
  void U32(std::size_t at, std::uint32_t v) { WriteTiffU32(bytes_, at, v, order_); }
  void Bytes(std::size_t at, std::span<const std::uint8_t> data) {
    std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
  }

 private:
  std::vector<std::uint8_t>& bytes_;
  TExifByteOrder order_;
};

bool IsPaddingTag(const TExifTag& tag) {
  return tag.id == exiftag::kPadding && tag.type == tiff::kUndefined && tag.count > 1 &&
         tag.data.size() >= 2 && tag.data[0] == 0x1C && tag.data[1] == 0xEA;
}

// The thumbnail bytes to write: unchanged unless they exceed the limit, then
// scaled down to 160 x 120 (when larger) and encoded again, once, at a quality
// of at most 90. Data that cannot be decoded is written as it is.
struct TThumbnailBytes {
  std::vector<std::uint8_t> bytes;
  TImageSize size;  // the pixel size of bytes
};

TThumbnailBytes ThumbnailBytes(const TJpegImage& thumb) {
  const auto data = thumb.Data();
  const TThumbnailBytes unchanged{{data.begin(), data.end()}, {thumb.Width(), thumb.Height()}};
  if (data.size() <= kMaxThumbnailBytes)
    return unchanged;
  try {
    TPicture picture;
    if (thumb.Width() > kShrunkThumbWidth || thumb.Height() > kShrunkThumbHeight) {
      const TImageSize size =
          FitThumbnailSize(thumb.Width(), thumb.Height(), kShrunkThumbWidth, kShrunkThumbHeight);
      picture =
          ResizePicture(DecodeJpegAtLeast(data, size.width, size.height), size.width, size.height);
    } else {
      picture = thumb.Decode();
    }
    if (picture.Empty())
      return unchanged;
    return {EncodeJpeg(picture, std::min(thumb.Quality(), kShrunkThumbMaxQuality)),
            {picture.width, picture.height}};
  } catch (const EImageError&) {
    return unchanged;
  }
}

// Sets a size tag of the thumbnail section that is already there.
void UpdateSizeTag(TExifSection& section, std::uint16_t id, int value, TExifByteOrder order) {
  const TExifTag* old = section.Find(id);
  if (!old || value <= 0)
    return;
  if (old->type == tiff::kShort && old->count == 1 && value <= 0xFFFF)
    section.Set(TExifTag::MakeShort(id, static_cast<std::uint16_t>(value), order));
  else
    section.Set(TExifTag::MakeLong(id, static_cast<std::uint32_t>(value), order));
}

void SetPointer(TExifSection& owner, std::uint16_t id, bool wanted, TExifByteOrder order) {
  if (wanted)
    owner.Set(TExifTag::MakeLong(id, 0, order));  // the value is filled in at layout
  else
    owner.Remove(id);
}

struct TFixedMakerNote {
  std::size_t offset = 0;
  std::size_t length = 0;
  // Kept bytes in front of and behind the note (see MakerNoteExtent).
  std::size_t before = 0;
  std::size_t after = 0;
  std::size_t RegionStart() const { return offset - before; }
  std::size_t RegionEnd() const { return offset + length + after; }
};

// Where the maker note must stay: its loaded offset, or the offset it had
// before some tool moved it, when an OffsetSchema tag records that move
// (the tag is then zeroed). Maker notes with offsets relative to the block
// break when moved, hence the care. Nothing below the 8-byte header.
std::optional<TFixedMakerNote> FixMakerNote(TExifSection& details, TExifByteOrder order,
                                            std::size_t before, std::size_t after) {
  const TExifTag* note = details.Find(exiftag::kMakerNote);
  if (!note || note->data.size() <= 4 || note->loaded_offset < 0)
    return std::nullopt;
  std::int64_t offset = note->loaded_offset;
  const auto lead = static_cast<std::int64_t>(before);
  TExifTag* schema = details.Find(exiftag::kOffsetSchema);
  std::int64_t moved = 0;
  if (schema && schema->type == tiff::kSLong && schema->count == 1 &&
      schema->GetInteger(0, order, moved) && moved > 0 && offset - moved - lead >= 8) {
    offset -= moved;
    std::fill(schema->data.begin(), schema->data.end(), 0);
  }
  if (offset - lead < 8)
    return std::nullopt;
  return TFixedMakerNote{static_cast<std::size_t>(offset), note->data.size(), before, after};
}

// Bytes of a directory with its out-of-line values (each at an even offset).
std::size_t DirectorySize(const TExifSection& section, const std::optional<TFixedMakerNote>& note,
                          bool is_details) {
  std::size_t size = 2 + 12 * section.Count() + 4;
  for (const TExifTag& tag : section.Tags())
    if (tag.data.size() > 4 && !(is_details && note && tag.id == exiftag::kMakerNote))
      size += Even(tag.data.size());
  return size;
}

}  // namespace

std::vector<std::uint8_t> TExifData::BuildExifPayload() const {
  std::array<TExifSection, 6> s = sections_;
  const auto at = [&s](TExifSectionKind k) -> TExifSection& { return s[Index(k)]; };
  TExifSection& general = at(TExifSectionKind::General);
  TExifSection& details = at(TExifSectionKind::Details);
  TExifSection& thumb_section = at(TExifSectionKind::Thumbnail);

  if (RemovePaddingTagsOnSave)
    for (auto& section : s) {
      const TExifTag* padding = section.Find(exiftag::kPadding);
      if (padding && IsPaddingTag(*padding))
        section.Remove(exiftag::kPadding);
    }

  std::vector<std::uint8_t> thumb_bytes;
  if (!thumbnail_.Empty()) {
    TThumbnailBytes written = ThumbnailBytes(thumbnail_);
    thumb_bytes = std::move(written.bytes);
    const TImageSize size = written.size;
    thumb_section.Set(TExifTag::MakeShort(exiftag::kCompression, 6, order_));
    thumb_section.Set(TExifTag::MakeLong(exiftag::kJPEGInterchangeFormatLength,
                                         static_cast<std::uint32_t>(thumb_bytes.size()), order_));
    thumb_section.Set(TExifTag::MakeLong(exiftag::kJPEGInterchangeFormat, 0, order_));
    UpdateSizeTag(thumb_section, exiftag::kImageWidth, size.width, order_);
    UpdateSizeTag(thumb_section, exiftag::kImageLength, size.height, order_);
  }
  const bool write_thumbnail = !thumb_bytes.empty();

  SetPointer(details, exiftag::kInteropIFDPointer, !at(TExifSectionKind::Interop).Empty(), order_);
  SetPointer(general, exiftag::kExifIFDPointer, !details.Empty(), order_);
  SetPointer(general, exiftag::kGPSIFDPointer, !at(TExifSectionKind::GPS).Empty(), order_);

  const std::optional<TFixedMakerNote> note =
      FixMakerNote(details, order_, maker_note_before_.size(), maker_note_after_.size());

  // Layout: each block after the previous one, moved behind the maker note
  // when it would overlap it.
  struct TBlock {
    TExifSectionKind kind;
    bool is_thumb_data;
    std::size_t size;
    std::size_t start = 0;
    // A private directory (its index in private_directories_), or -1.
    int private_index = -1;
  };
  std::vector<TBlock> blocks;
  for (TExifSectionKind kind : kWriteOrder) {
    if (kind == TExifSectionKind::Thumbnail) {
      // Private directories whose pointer is still there, behind the known
      // ones and in front of IFD1.
      for (std::size_t i = 0; i < private_directories_.size(); ++i) {
        const TPrivateDirectory& d = private_directories_[i];
        if (at(d.owner).Find(d.tag) && !at(d.owner).Empty())
          blocks.push_back({d.owner, false, DirectorySize(d.section, std::nullopt, false), 0,
                            static_cast<int>(i)});
      }
    }
    const TExifSection& section = at(kind);
    const bool written = kind == TExifSectionKind::General ||
                         (kind == TExifSectionKind::Thumbnail ? write_thumbnail : !section.Empty());
    if (written)
      blocks.push_back(
          {kind, false, DirectorySize(section, note, kind == TExifSectionKind::Details)});
  }
  // The loader wants 20 bytes at the thumbnail's offset before it looks for a
  // JPEG there; a (useless, but read) tiny thumbnail gets zeros behind it so
  // that it survives the next load.
  constexpr std::size_t kThumbnailProbe = 20;
  if (write_thumbnail)
    blocks.push_back(
        {TExifSectionKind::Thumbnail, true, std::max(thumb_bytes.size(), kThumbnailProbe)});

  std::size_t cursor = 8;
  std::size_t total = 8;
  if (note)
    total = note->RegionEnd();
  for (TBlock& block : blocks) {
    block.start = cursor;
    if (note && block.start < note->RegionEnd() && note->RegionStart() < block.start + block.size)
      block.start = Even(note->RegionEnd());
    cursor = Even(block.start + block.size);
    total = std::max(total, block.start + block.size);
  }
  const auto start_of = [&blocks](TExifSectionKind kind, bool data) -> std::uint32_t {
    for (const TBlock& b : blocks)
      if (b.kind == kind && b.is_thumb_data == data && b.private_index < 0)
        return static_cast<std::uint32_t>(b.start);
    return 0;
  };

  // Pointer values, now that every block has its place.
  const auto point = [&](TExifSection& owner, std::uint16_t id, std::uint32_t value) {
    if (owner.Find(id))
      owner.Set(TExifTag::MakeLong(id, value, order_));
  };
  point(general, exiftag::kExifIFDPointer, start_of(TExifSectionKind::Details, false));
  point(general, exiftag::kGPSIFDPointer, start_of(TExifSectionKind::GPS, false));
  point(details, exiftag::kInteropIFDPointer, start_of(TExifSectionKind::Interop, false));
  if (write_thumbnail)
    point(thumb_section, exiftag::kJPEGInterchangeFormat,
          start_of(TExifSectionKind::Thumbnail, true));
  for (const TBlock& b : blocks) {
    if (b.private_index < 0)
      continue;
    // The pointer keeps its type (IFD or LONG); only its value moves.
    TExifTag pointer =
        *at(b.kind).Find(private_directories_[static_cast<std::size_t>(b.private_index)].tag);
    WriteTiffU32(pointer.data, 0, static_cast<std::uint32_t>(b.start), order_);
    at(b.kind).Set(std::move(pointer));
  }

  std::vector<std::uint8_t> tiff(total, 0);
  TOut out(tiff, order_);
  tiff[0] = tiff[1] = order_ == TExifByteOrder::BigEndian ? 'M' : 'I';
  out.U16(2, 42);
  out.U32(4, start_of(TExifSectionKind::General, false));

  for (const TBlock& block : blocks) {
    if (block.is_thumb_data) {
      out.Bytes(block.start, thumb_bytes);
      continue;
    }
    const TExifSection& section =
        block.private_index >= 0
            ? private_directories_[static_cast<std::size_t>(block.private_index)].section
            : at(block.kind);
    std::size_t entry = block.start + 2;
    std::size_t value = entry + 12 * section.Count() + 4;
    out.U16(block.start, static_cast<std::uint16_t>(section.Count()));
    for (const TExifTag& tag : section.Tags()) {
      out.U16(entry, tag.id);
      out.U16(entry + 2, tag.type);
      out.U32(entry + 4, tag.count);
      if (tag.data.size() <= 4) {
        out.Bytes(entry + 8, tag.data);
      } else if (note && block.kind == TExifSectionKind::Details && block.private_index < 0 &&
                 tag.id == exiftag::kMakerNote) {
        out.U32(entry + 8, static_cast<std::uint32_t>(note->offset));
        out.Bytes(note->RegionStart(), maker_note_before_);
        out.Bytes(note->offset, tag.data);
        out.Bytes(note->offset + tag.data.size(), maker_note_after_);
      } else {
        out.U32(entry + 8, static_cast<std::uint32_t>(value));
        out.Bytes(value, tag.data);
        value += Even(tag.data.size());
      }
      entry += 12;
    }
    const bool chain =
        block.kind == TExifSectionKind::General && block.private_index < 0 && write_thumbnail;
    out.U32(entry, chain ? start_of(TExifSectionKind::Thumbnail, false) : 0);
  }

  std::vector<std::uint8_t> payload(sizeof kExifHeader + tiff.size());
  std::copy(std::begin(kExifHeader), std::end(kExifHeader), payload.begin());
  std::copy(tiff.begin(), tiff.end(), payload.begin() + sizeof kExifHeader);
  return payload;
}

std::vector<std::uint8_t> TExifData::BuildExifPayloadThatFits() {
  std::vector<std::uint8_t> payload = BuildExifPayload();
  if (payload.size() <= kMaxJPEGSegmentData || !thumbnail_.Generated())
    return payload;
  // The thumbnail the program generated is its own to give up: a block that
  // is large by itself must not make every later save of the photo fail.
  // Smaller versions are tried, then none; a file's own thumbnail is never
  // touched here.
  const TPicture picture = thumbnail_.Decode();
  struct TTry {
    int divisor, quality;
  };
  for (const TTry t : {TTry{1, 50}, TTry{1, 25}, TTry{2, 50}, TTry{2, 25}, TTry{4, 25}}) {
    const int width = picture.width / t.divisor;
    const int height = picture.height / t.divisor;
    if (width < 1 || height < 1)
      break;
    thumbnail_ = TJpegImage::FromPicture(
        t.divisor == 1 ? picture : ResizePicture(picture, width, height), t.quality);
    payload = BuildExifPayload();
    if (payload.size() <= kMaxJPEGSegmentData)
      return payload;
  }
  thumbnail_ = TJpegImage();
  return Empty() ? std::vector<std::uint8_t>() : BuildExifPayload();
}

}  // namespace kovra
