// Reading an Exif payload: the TIFF header, then the directories the program
// knows (IFD0, its Exif, GPS and interoperability sub-directories, IFD1), with
// a walk that tolerates the damage found in real files.
#include <algorithm>
#include <cstring>

#include "base/kovra_errors.h"
#include "base/kovra_stream.h"
#include "metadata/kovra_exif.h"
#include "metadata/kovra_makernote.h"

namespace kovra {
namespace {

// Bytes that must be readable where the thumbnail starts before it is taken.
constexpr std::size_t kThumbnailProbe = 20;

}  // namespace

// The directory reader of one TIFF structure (the Exif block's).
class TTiffReader {
 public:
  TTiffReader(std::span<const std::uint8_t> tiff, TExifByteOrder order)
      : tiff_(tiff), order_(order) {}

  std::uint16_t U16(std::size_t offset) const { return ReadTiffU16(tiff_, offset, order_); }
  std::uint32_t U32(std::size_t offset) const { return ReadTiffU32(tiff_, offset, order_); }

  // Reads the directory at offset into section and returns the offset of the
  // next directory in its chain (0 for none). A directory that does not fit
  // is ignored; an entry count larger than what fits is cut; an entry with an
  // unknown type or with data outside the block is dropped, and two such
  // entries in a row end the directory.
  std::uint32_t ReadDirectory(std::uint32_t offset, TExifSection& section) const {
    const std::size_t size = tiff_.size();
    if (offset == 0 || !FitsIn(size, offset, 2))
      return 0;
    std::size_t count = U16(offset);
    const std::size_t fits = (size - offset - 2) / 12;
    const bool cut = count > fits;
    if (cut)
      count = fits;
    int bad_in_row = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t entry = offset + 2 + 12 * i;
      TExifTag tag;
      if (ReadEntry(entry, tag)) {
        bad_in_row = 0;
        section.Add(std::move(tag));  // the first of duplicate IDs wins
      } else if (++bad_in_row == 2) {
        break;
      }
    }
    const std::size_t next = offset + 2 + 12 * count;
    if (cut || !FitsIn(size, next, 4))
      return 0;
    return U32(next);
  }

  // Offset of a sub-directory from a pointer tag, 0 when there is none.
  std::uint32_t Pointer(const TExifSection& section, std::uint16_t id) const {
    const TExifTag* tag = section.Find(id);
    std::int64_t value = 0;
    if (!tag || tag->count != 1 || !tag->GetInteger(0, order_, value))
      return 0;
    return value > 0 && value <= 0xFFFFFFFF ? static_cast<std::uint32_t>(value) : 0;
  }

 private:
  bool ReadEntry(std::size_t entry, TExifTag& tag) const {
    tag.id = U16(entry);
    tag.type = U16(entry + 2);
    tag.count = U32(entry + 4);
    const std::uint32_t element = tiff::ElementSize(tag.type);
    if (element == 0)
      return false;
    const std::uint64_t length = std::uint64_t{tag.count} * element;
    std::size_t from = entry + 8;
    if (length > 4) {
      const std::uint32_t at = U32(entry + 8);
      if (!FitsIn(tiff_.size(), at, length))
        return false;
      from = at;
      tag.loaded_offset = at;
    }
    tag.data.assign(tiff_.begin() + from, tiff_.begin() + from + length);
    return true;
  }

  std::span<const std::uint8_t> tiff_;
  TExifByteOrder order_;
};

namespace {

// A tag whose value is the offset of a directory of its own: of type IFD, or
// a pointer tag known to be written as a LONG.
bool IsPrivateDirectoryPointer(const TExifTag& tag) {
  if (tag.count != 1 || tag.id == exiftag::kExifIFDPointer || tag.id == exiftag::kGPSIFDPointer ||
      tag.id == exiftag::kInteropIFDPointer)
    return false;
  if (tag.type == tiff::kIFD)
    return true;
  return tag.type == tiff::kLong && (tag.id == exiftag::kSubIFDs || tag.id == exiftag::kKodakIFD);
}

}  // namespace

void TExifData::ReadPrivateDirectories(const TTiffReader& reader, std::uint32_t thumbnail_ifd) {
  // A pointer to a directory already read (or to the block's header) would
  // write that directory twice; a damaged file may hold one.
  std::vector<std::uint32_t> taken = {0, 8, thumbnail_ifd};
  const TExifSection& general = Section(TExifSectionKind::General);
  const TExifSection& details = Section(TExifSectionKind::Details);
  taken.push_back(reader.U32(4));
  taken.push_back(reader.Pointer(general, exiftag::kExifIFDPointer));
  taken.push_back(reader.Pointer(general, exiftag::kGPSIFDPointer));
  taken.push_back(reader.Pointer(details, exiftag::kInteropIFDPointer));
  for (const TExifSectionKind owner : {TExifSectionKind::General, TExifSectionKind::Details}) {
    for (const TExifTag& tag : Section(owner).Tags()) {
      if (!IsPrivateDirectoryPointer(tag))
        continue;
      const std::uint32_t offset = reader.Pointer(Section(owner), tag.id);
      if (std::find(taken.begin(), taken.end(), offset) != taken.end())
        continue;
      TPrivateDirectory directory{owner, tag.id, {}};
      reader.ReadDirectory(offset, directory.section);
      if (directory.section.Empty())
        continue;
      taken.push_back(offset);
      private_directories_.push_back(std::move(directory));
    }
  }
}

void TExifData::LoadFromExifPayload(std::span<const std::uint8_t> payload) {
  Clear();
  if (payload.size() < sizeof kExifHeader + 4 ||
      std::memcmp(payload.data(), kExifHeader, sizeof kExifHeader) != 0)
    throw EInvalidTIFFData();
  const auto tiff = payload.subspan(sizeof kExifHeader);
  if (tiff[0] == 'I' && tiff[1] == 'I')
    order_ = TExifByteOrder::LittleEndian;
  else if (tiff[0] == 'M' && tiff[1] == 'M')
    order_ = TExifByteOrder::BigEndian;
  else
    throw EInvalidTIFFData();
  const bool le_42 = tiff[2] == 42 && tiff[3] == 0;
  const bool be_42 = tiff[2] == 0 && tiff[3] == 42;
  if (!le_42 && !be_42)
    throw EInvalidTIFFData();
  // A mark that disagrees with how 42 is written: the number is the better witness.
  order_ = le_42 ? TExifByteOrder::LittleEndian : TExifByteOrder::BigEndian;

  const TTiffReader reader(tiff, order_);
  if (tiff.size() >= 8) {
    const std::uint32_t thumbnail_ifd =
        reader.ReadDirectory(reader.U32(4), Section(TExifSectionKind::General));
    const TExifSection& general = Section(TExifSectionKind::General);
    reader.ReadDirectory(reader.Pointer(general, exiftag::kExifIFDPointer),
                         Section(TExifSectionKind::Details));
    reader.ReadDirectory(reader.Pointer(general, exiftag::kGPSIFDPointer),
                         Section(TExifSectionKind::GPS));
    reader.ReadDirectory(
        reader.Pointer(Section(TExifSectionKind::Details), exiftag::kInteropIFDPointer),
        Section(TExifSectionKind::Interop));
    reader.ReadDirectory(thumbnail_ifd, Section(TExifSectionKind::Thumbnail));
    ReadPrivateDirectories(reader, thumbnail_ifd);
  }

  // What the maker note's directories reference outside its declared length
  // is kept with it.
  if (const TExifTag* note = Section(TExifSectionKind::Details).Find(exiftag::kMakerNote);
      note && note->loaded_offset >= 0) {
    const auto offset = static_cast<std::size_t>(note->loaded_offset);
    const TTiffExtent extent = MakerNoteExtent(tiff, offset, note->data.size(), order_);
    maker_note_before_.assign(tiff.begin() + static_cast<std::ptrdiff_t>(extent.from),
                              tiff.begin() + static_cast<std::ptrdiff_t>(offset));
    maker_note_after_.assign(tiff.begin() + static_cast<std::ptrdiff_t>(offset + note->data.size()),
                             tiff.begin() + static_cast<std::ptrdiff_t>(extent.to));
  }

  const TExifTag* start =
      Section(TExifSectionKind::Thumbnail).Find(exiftag::kJPEGInterchangeFormat);
  std::int64_t at = 0;
  if (start && start->count == 1 &&
      (start->type == tiff::kLong || start->type == tiff::kSLong || start->type == tiff::kIFD) &&
      start->GetInteger(0, order_, at) && at >= 0 &&
      FitsIn(tiff.size(), static_cast<std::uint64_t>(at), kThumbnailProbe) && tiff[at] == 0xFF &&
      tiff[at + 1] == 0xD8) {
    auto rest = tiff.subspan(static_cast<std::size_t>(at));
    // The scan for the end marker stops at the length the block states. A
    // damaged thumbnail without its end marker would otherwise take in what
    // the block holds behind it (padding, a maker note kept at its offset),
    // and grow at every save, since the writer states the exact length it
    // wrote. A stated length that cannot be one (missing, shorter than the
    // bytes required above, beyond the block) leaves the block's end as the bound.
    const TExifTag* stated =
        Section(TExifSectionKind::Thumbnail).Find(exiftag::kJPEGInterchangeFormatLength);
    std::int64_t stated_length = 0;
    if (stated && stated->count == 1 && stated->GetInteger(0, order_, stated_length) &&
        stated_length >= static_cast<std::int64_t>(kThumbnailProbe) &&
        static_cast<std::uint64_t>(stated_length) < rest.size())
      rest = rest.first(static_cast<std::size_t>(stated_length));
    const std::size_t length = JpegDataSize(rest);
    thumbnail_ =
        TJpegImage::FromData(std::vector<std::uint8_t>(rest.begin(), rest.begin() + length));
  }
  modified_ = false;
}

}  // namespace kovra
