#include "metadata/kovra_exif.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace kovra {

TExifData::TExifData() = default;
TExifData::~TExifData() = default;

void TExifData::Clear() {
  for (auto& section : sections_)
    section.Clear();
  order_ = TExifByteOrder::LittleEndian;
  thumbnail_ = TJpegImage();
  maker_note_before_.clear();
  maker_note_after_.clear();
  private_directories_.clear();
  modified_ = false;
}

bool TExifData::Empty() const {
  for (const auto& section : sections_)
    if (!section.Empty())
      return false;
  return thumbnail_.Empty();
}

namespace {
bool Digits(const std::string& text, std::size_t from, std::size_t count, int& value) {
  value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i])))
      return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}
}  // namespace

TDateTime TExifData::GetDetailsDateTime(std::uint16_t tag_id) const {
  const TExifSection& details = Section(TExifSectionKind::Details);
  const TExifTag* tag = details.Find(tag_id);
  if (!tag || tag->type != tiff::kAscii)
    return 0;
  const std::string text = tag->GetAscii();
  // "YYYY:MM:DD HH:MM:SS"; the separators at 11, 14 and 17 (1-based) are not checked.
  if (text.size() != 19 || text[4] != ':' || text[7] != ':')
    return 0;
  TDateParts parts;
  if (!Digits(text, 0, 4, parts.year) || !Digits(text, 5, 2, parts.month) ||
      !Digits(text, 8, 2, parts.day) || !Digits(text, 11, 2, parts.hour) ||
      !Digits(text, 14, 2, parts.minute) || !Digits(text, 17, 2, parts.second))
    return 0;
  const std::optional<TDateTime> date = TryEncodeDateTime(parts);
  if (!date)
    return 0;
  TDateTime result = *date;
  if (tag_id == exiftag::kDateTimeOriginal) {
    const TExifTag* subsec = details.Find(exiftag::kSubSecTimeOriginal);
    if (subsec && subsec->type == tiff::kAscii && subsec->count > 1) {
      // At most three digits, right-padded: "5" is 500 ms, "1234" is 123 ms.
      std::string fraction = subsec->GetAscii().substr(0, 3);
      fraction.resize(3, '0');
      int ms = 0;
      if (Digits(fraction, 0, 3, ms))
        result += ms / 86400000.0;
    }
  }
  return result;
}

int TExifData::GetOrientation() const {
  const TExifTag* tag = Section(TExifSectionKind::General).Find(exiftag::kOrientation);
  std::int64_t value = 0;
  // The standard type is SHORT; a LONG holding the same value is read too.
  if (tag == nullptr || (tag->type != tiff::kShort && tag->type != tiff::kLong) ||
      tag->count != 1 || !tag->GetInteger(0, order_, value) || value < 1 || value > 8)
    return 1;
  return static_cast<int>(value);
}

void TExifData::SetThumbnail(TJpegImage image) {
  thumbnail_ = std::move(image);
  modified_ = true;
}

void TExifData::CreateThumbnail(const TPicture& source, int max_width, int max_height) {
  if (source.Empty()) {
    SetThumbnail(TJpegImage());
    return;
  }
  // The aspect comes from the full image, also when the picture was decoded
  // at a reduced scale.
  const int full_w = source.source_width > 0 ? source.source_width : source.width;
  const int full_h = source.source_height > 0 ? source.source_height : source.height;
  const TImageSize size = FitThumbnailSize(full_w, full_h, max_width, max_height);
  if (size.width == 0) {
    SetThumbnail(TJpegImage());
    return;
  }
  SetThumbnail(TJpegImage::FromPicture(ResizePicture(source, size.width, size.height),
                                       TJpegImage::kGeneratedQuality));
  // Cameras give their thumbnail a resolution, and validators ask for it:
  // 72 dots per inch, where the block has none of its own.
  TExifSection& ifd1 = Section(TExifSectionKind::Thumbnail);
  for (const std::uint16_t id : {exiftag::kXResolution, exiftag::kYResolution})
    if (!ifd1.Find(id))
      ifd1.Set(TExifTag::MakeRational(id, 72, 1, order_));
  if (!ifd1.Find(exiftag::kResolutionUnit))
    ifd1.Set(TExifTag::MakeShort(exiftag::kResolutionUnit, 2, order_));
}

bool TExifData::UpdatePixelDimensions(int width, int height) {
  TExifSection& details = Section(TExifSectionKind::Details);
  if (!details.Find(exiftag::kPixelXDimension) && !details.Find(exiftag::kPixelYDimension))
    return false;
  const auto update = [&](std::uint16_t id, int value) {
    const std::uint32_t v = static_cast<std::uint32_t>(std::max(0, value));
    const TExifTag* old = details.Find(id);
    if (old && old->type == tiff::kShort && old->count == 1 && v <= 0xFFFF)
      details.Set(TExifTag::MakeShort(id, static_cast<std::uint16_t>(v), order_));
    else
      details.Set(TExifTag::MakeLong(id, v, order_));
  };
  update(exiftag::kPixelXDimension, width);
  update(exiftag::kPixelYDimension, height);
  return true;
}

}  // namespace kovra
