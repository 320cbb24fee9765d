/*
 * Builds Exif blocks in memory, writes them with BuildExifPayload and checks the result in two
 * ways. One loads the payload into a second TExifData and compares tags, thumbnail and byte order;
 * the other reads the raw directories through U16, U32 and EntryValue, which shows offsets that a
 * reload would hide. Offsets in a directory count from the TIFF header, so the raw checks first
 * strip the six-byte Exif prefix with TiffOf. The pixel dimension test writes no payload and looks
 * at the tags in memory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "base/kovra_errors.h"
#include "metadata/kovra_exif.h"
#include "tests/metadata/exif_test_payloads.h"

namespace kovra {
namespace {

using test::SamplePayload;
using test::SampleThumbnail;
using test::TestPicture;
using test::TiffOf;
using test::TTiffWriter;
using Kind = TExifSectionKind;

// Takes the byte order from the first byte of the span, so tiff must begin at the TIFF header and
// not at the Exif prefix. U32 relies on the same rule.
std::uint16_t U16(std::span<const std::uint8_t> tiff, std::size_t at) {
  return tiff[0] == 'M' ? ReadU16BE(tiff, at) : ReadU16LE(tiff, at);
}
std::uint32_t U32(std::span<const std::uint8_t> tiff, std::size_t at) {
  return tiff[0] == 'M' ? ReadU32BE(tiff, at) : ReadU32LE(tiff, at);
}

// The value field of the entry with that ID in the directory at dir.
std::optional<std::uint32_t> EntryValue(std::span<const std::uint8_t> tiff, std::size_t dir,
                                        std::uint16_t id) {
  const std::uint16_t count = U16(tiff, dir);
  for (std::size_t i = 0; i < count; ++i) {
    // Entries are 12 bytes each and follow the two-byte count, so entry 1 of a directory at 8
    // starts at 8 + 2 + 12 = 22.
    const std::size_t e = dir + 2 + 12 * i;
    // A SHORT fills only the first two bytes of the four-byte value field. Read as 32 bits in a
    // big-endian block, a SHORT of 6 would come out as 0x00060000.
    if (U16(tiff, e) == id)
      return U16(tiff, e + 2) == tiff::kShort ? U16(tiff, e + 8) : U32(tiff, e + 8);
  }
  // Callers that dereference the result directly rely on the entry being there; comparisons with
  // EXPECT_EQ simply fail when it is missing.
  return std::nullopt;
}

// Compares the sections tag by tag in their stored order, so a changed order fails as well.
void ExpectSameTags(const TExifData& a, const TExifData& b) {
  for (Kind kind : {Kind::General, Kind::Details, Kind::Interop, Kind::GPS, Kind::Thumbnail}) {
    const auto ta = a.Section(kind).Tags();
    const auto tb = b.Section(kind).Tags();
    // The loop below indexes both lists with one counter, so unequal sizes have to stop here. The
    // assertion leaves only this helper; the calling test runs on.
    ASSERT_EQ(ta.size(), tb.size()) << int(kind);
    for (std::size_t i = 0; i < ta.size(); ++i) {
      EXPECT_EQ(ta[i].id, tb[i].id);
      EXPECT_EQ(ta[i].type, tb[i].type);
      EXPECT_EQ(ta[i].count, tb[i].count);
      // These five values describe the layout of the file and may change with every write, so only
      // their ID, type and count are compared.
      const bool pointer =
          ta[i].id == exiftag::kExifIFDPointer || ta[i].id == exiftag::kGPSIFDPointer ||
          ta[i].id == exiftag::kInteropIFDPointer || ta[i].id == exiftag::kJPEGInterchangeFormat ||
          ta[i].id == exiftag::kJPEGInterchangeFormatLength;
      if (!pointer) {
        EXPECT_EQ(ta[i].data, tb[i].data) << std::hex << ta[i].id;
      }
    }
  }
}

TEST(ExifWriter, RoundTripKeepsTagsByteOrderAndThumbnail) {
  for (bool be : {false, true}) {
    SCOPED_TRACE(be ? "MM" : "II");
    TExifData loaded;
    loaded.LoadFromExifPayload(SamplePayload(be));
    const auto written = loaded.BuildExifPayload();
    // Index 6 is the first byte behind the Exif prefix, where the byte order mark begins.
    EXPECT_EQ(written[6], be ? 'M' : 'I');

    TExifData again;
    again.LoadFromExifPayload(written);
    EXPECT_EQ(again.ByteOrder(), loaded.ByteOrder());
    ExpectSameTags(loaded, again);
    EXPECT_TRUE(std::ranges::equal(again.GetThumbnail().Data(), SampleThumbnail()));
    EXPECT_EQ(again.GetDetailsDateTime(exiftag::kDateTimeOriginal),
              loaded.GetDetailsDateTime(exiftag::kDateTimeOriginal));
    // The first write may differ from the sample, which has junk behind its thumbnail and a wrong
    // length. From then on, loading and writing must give identical bytes.
    EXPECT_EQ(again.BuildExifPayload(), written) << "writing is stable";

    // 0x0202 is now the real length of the thumbnail.
    const auto tiff = TiffOf(written);
    // The link to IFD1 sits behind the last entry of IFD0: with the four entries of the sample
    // that is 8 + 2 + 48 = 58.
    const std::size_t ifd1 = U32(tiff, 8 + 2 + 12 * U16(tiff, 8));
    EXPECT_EQ(EntryValue(tiff, ifd1, exiftag::kJPEGInterchangeFormatLength),
              SampleThumbnail().size());
  }
}

TEST(ExifWriter, LaysOutDirectoriesInOrderWithEvenOffsets) {
  TExifData exif;
  exif.LoadFromExifPayload(SamplePayload(false));
  exif.Section(Kind::Details).Remove(exiftag::kMakerNote);  // no fixed block in the way
  const auto payload = exif.BuildExifPayload();
  const auto tiff = TiffOf(payload);
  EXPECT_EQ(U32(tiff, 4), 8u);
  const std::uint32_t details = *EntryValue(tiff, 8, exiftag::kExifIFDPointer);
  const std::uint32_t interop = *EntryValue(tiff, details, exiftag::kInteropIFDPointer);
  const std::uint32_t gps = *EntryValue(tiff, 8, exiftag::kGPSIFDPointer);
  const std::uint32_t ifd1 = U32(tiff, 8 + 2 + 12 * U16(tiff, 8));
  const std::uint32_t thumb = *EntryValue(tiff, ifd1, exiftag::kJPEGInterchangeFormat);
  const std::vector<std::uint32_t> order{8, details, interop, gps, ifd1, thumb};
  EXPECT_TRUE(std::ranges::is_sorted(order));
  for (auto offset : order)
    EXPECT_EQ(offset % 2, 0u) << offset;
  // The end of the thumbnail is the end of the block, so the junk that the sample keeps behind its
  // thumbnail is not carried along.
  EXPECT_EQ(thumb + SampleThumbnail().size(), tiff.size()) << "thumbnail data comes last";
  // IFD0's Make ("Canon", 6 bytes) sits right behind IFD0's four entries.
  EXPECT_EQ(EntryValue(tiff, 8, 0x010F), 8u + 2 + 12 * 4 + 4);
}

TEST(ExifWriter, PointerTagsFollowTheSections) {
  TExifData exif;
  exif.LoadFromExifPayload(SamplePayload(true));
  // The loaded General and Details sections still hold the pointer tags to these two directories.
  // The writer has to leave them out, or they would point at directories that no longer exist.
  exif.Section(Kind::Interop).Clear();
  exif.Section(Kind::GPS).Clear();
  TExifData back;
  back.LoadFromExifPayload(exif.BuildExifPayload());
  EXPECT_EQ(back.Section(Kind::General).Find(exiftag::kGPSIFDPointer), nullptr);
  EXPECT_EQ(back.Section(Kind::Details).Find(exiftag::kInteropIFDPointer), nullptr);
  EXPECT_NE(back.Section(Kind::General).Find(exiftag::kExifIFDPointer), nullptr);

  // A GPS section that gains a tag gets its pointer; emptied details lose theirs.
  TExifData fresh;
  fresh.Section(Kind::GPS).Set(TExifTag::MakeShort(0x0005, 0, fresh.ByteOrder()));
  // The same object is loaded a second time. The missing Exif pointer checked below also shows
  // that a load replaces the earlier tags, since the previous block had one.
  back.LoadFromExifPayload(fresh.BuildExifPayload());
  EXPECT_NE(back.Section(Kind::General).Find(exiftag::kGPSIFDPointer), nullptr);
  EXPECT_EQ(back.Section(Kind::General).Find(exiftag::kExifIFDPointer), nullptr);
  EXPECT_NE(back.Section(Kind::GPS).Find(0x0005), nullptr);
}

TEST(ExifWriter, DropsPaddingTagsWhenAsked) {
  struct Case {
    const char* name;
    std::uint16_t type;
    std::vector<std::uint8_t> data;
    bool remove_flag;
    bool dropped;
  };
  // A padding tag is dropped only if the flag is set, the type is UNDEFINED and the data starts
  // with 1C EA. Each of the last four rows breaks one of these conditions and must keep its tag.
  const Case cases[] = {
      {"padding", tiff::kUndefined, {0x1C, 0xEA, 0, 0, 0, 0}, true, true},
      {"padding kept when not asked", tiff::kUndefined, {0x1C, 0xEA, 0, 0, 0, 0}, false, false},
      {"other first bytes", tiff::kUndefined, {0x00, 0x00, 0, 0, 0, 0}, true, false},
      {"one element", tiff::kUndefined, {0x1C}, true, false},
      {"not UNDEFINED", tiff::kByte, {0x1C, 0xEA, 0, 0}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (Kind kind : {Kind::General, Kind::Details}) {
      TExifData exif;
      TExifTag pad;
      pad.id = exiftag::kPadding;
      pad.type = c.type;
      pad.count = static_cast<std::uint32_t>(c.data.size());
      pad.data = c.data;
      exif.Section(kind).Set(pad);
      // A second tag keeps the section from becoming empty when the padding goes, and shows that
      // only the padding was removed.
      exif.Section(kind).Set(TExifTag::MakeShort(0x0112, 1, exif.ByteOrder()));
      exif.RemovePaddingTagsOnSave = c.remove_flag;
      TExifData back;
      back.LoadFromExifPayload(exif.BuildExifPayload());
      EXPECT_EQ(back.Section(kind).Find(exiftag::kPadding) == nullptr, c.dropped);
      EXPECT_NE(back.Section(kind).Find(0x0112), nullptr);
    }
  }
}

TEST(ExifWriter, NewBlockWithAGeneratedThumbnail) {
  TExifData exif;
  EXPECT_TRUE(exif.Empty());
  exif.CreateThumbnail(TestPicture(600, 400), 160, 120);
  EXPECT_TRUE(exif.Modified());
  EXPECT_TRUE(exif.GetThumbnail().Generated());
  EXPECT_EQ(exif.GetThumbnail().Width(), 160);
  // The width limits the scale: 160 / 600 applied to 400 gives 106.67, rounded to 107.
  EXPECT_EQ(exif.GetThumbnail().Height(), 107);
  EXPECT_FALSE(exif.Empty());

  const auto payload = exif.BuildExifPayload();
  const auto tiff = TiffOf(payload);
  EXPECT_EQ(tiff[0], 'I') << "a new block is little-endian";
  EXPECT_EQ(U16(tiff, 8), 0) << "IFD0 without entries";
  // With no entries the link to IFD1 follows the count directly, at 10. IFD0 is written even when
  // empty because IFD1 can be reached only through it.
  const std::uint32_t ifd1 = U32(tiff, 8 + 2);
  ASSERT_NE(ifd1, 0u);
  EXPECT_EQ(EntryValue(tiff, ifd1, exiftag::kCompression), 6u);
  const std::uint32_t at = *EntryValue(tiff, ifd1, exiftag::kJPEGInterchangeFormat);
  const std::uint32_t length = *EntryValue(tiff, ifd1, exiftag::kJPEGInterchangeFormatLength);
  ASSERT_LE(at + length, tiff.size());
  EXPECT_EQ(ReadJpegSize(tiff.subspan(at, length)), (TImageSize{160, 107}));

  TExifData back;
  back.LoadFromExifPayload(payload);
  EXPECT_TRUE(std::ranges::equal(back.GetThumbnail().Data(), exif.GetThumbnail().Data()));
  EXPECT_TRUE(back.Section(Kind::Details).Empty());
}

TEST(ExifWriter, ThumbnailRemovalAndZeroSizes) {
  TExifData exif;
  exif.LoadFromExifPayload(SamplePayload(false));
  // An empty picture takes away the thumbnail that came with the loaded block.
  exif.CreateThumbnail(TPicture{}, 160, 120);
  EXPECT_TRUE(exif.GetThumbnail().Empty());
  TExifData back;
  back.LoadFromExifPayload(exif.BuildExifPayload());
  EXPECT_TRUE(back.Section(Kind::Thumbnail).Empty()) << "no thumbnail, no IFD1";
  EXPECT_TRUE(back.GetThumbnail().Empty());

  exif.CreateThumbnail(TestPicture(20, 10), 0, 120);
  EXPECT_TRUE(exif.GetThumbnail().Empty()) << "bounds of zero give no thumbnail";
}

TEST(ExifWriter, OversizedThumbnailIsShrunkOnce) {
  // A noisy 640 x 480 picture at quality 100 is far over 60 kB.
  const auto big = EncodeJpeg(TestPicture(640, 480, 7), 100);
  ASSERT_GT(big.size(), kMaxThumbnailBytes);
  TExifData exif;
  // The size tags state the old dimensions, so that the checks below can tell whether shrinking
  // the thumbnail updates them too.
  exif.Section(Kind::Thumbnail)
      .Set(TExifTag::MakeShort(exiftag::kImageWidth, 640, exif.ByteOrder()));
  exif.Section(Kind::Thumbnail)
      .Set(TExifTag::MakeShort(exiftag::kImageLength, 480, exif.ByteOrder()));
  exif.SetThumbnail(TJpegImage::FromData(big));
  TExifData back;
  back.LoadFromExifPayload(exif.BuildExifPayload());
  ASSERT_FALSE(back.GetThumbnail().Empty());
  EXPECT_LT(back.GetThumbnail().Data().size(), big.size());
  EXPECT_EQ(back.GetThumbnail().Width(), 160);
  EXPECT_EQ(back.GetThumbnail().Height(), 120);
  std::int64_t w = 0, h = 0;
  back.Section(Kind::Thumbnail).Find(exiftag::kImageWidth)->GetInteger(0, back.ByteOrder(), w);
  back.Section(Kind::Thumbnail).Find(exiftag::kImageLength)->GetInteger(0, back.ByteOrder(), h);
  EXPECT_EQ(w, 160);
  EXPECT_EQ(h, 120);

  // A tiny thumbnail (here just SOI and EOI) still loads back.
  TExifData tiny;
  tiny.SetThumbnail(TJpegImage::FromData({0xFF, 0xD8, 0xFF, 0xD9}));
  back.LoadFromExifPayload(tiny.BuildExifPayload());
  EXPECT_TRUE(std::ranges::equal(back.GetThumbnail().Data(),
                                 std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xD9}));

  // A thumbnail within the limit is written byte for byte.
  TExifData small;
  small.SetThumbnail(TJpegImage::FromData(SampleThumbnail()));
  back.LoadFromExifPayload(small.BuildExifPayload());
  EXPECT_TRUE(std::ranges::equal(back.GetThumbnail().Data(), SampleThumbnail()));
}

// A details section whose maker note was loaded at note_at, optionally with an
// OffsetSchema value.
void LoadWithMakerNote(TExifData& exif, std::uint32_t note_at, std::optional<std::int32_t> schema) {
  // IFD0 at 8 has one entry and its link at 22; the details directory starts at 26. With an
  // OffsetSchema entry its link moves from 40 to 52, so the directory ends at 56 instead of 44.
  TTiffWriter w(false);
  w.U16(8, 1);
  w.Entry(10, exiftag::kExifIFDPointer, tiff::kLong, 1, 26);
  w.U32(22, 0);
  w.U16(26, schema ? 2 : 1);
  w.Entry(28, exiftag::kMakerNote, tiff::kUndefined, 16, note_at);
  if (schema)
    w.Entry(40, exiftag::kOffsetSchema, tiff::kSLong, 1, static_cast<std::uint32_t>(*schema));
  w.U32(schema ? 52 : 40, 0);
  // Written last, so note_at must lie behind the details directory or the note would overwrite it.
  w.Bytes(note_at, test::kSampleMakerNote);
  exif.LoadFromExifPayload(w.Payload());
}

// Offsets count from the TIFF header. An empty want_schema means that the tag is not checked.
struct NoteCase {
  const char* name;
  std::uint32_t loaded;
  std::optional<std::int32_t> schema;
  std::uint32_t want;
  std::optional<std::int32_t> want_schema;
};

TEST(ExifWriter, MakerNoteStaysWhereItWasLoaded) {
  // In the second row the note is at 0x300 after a move by 0x100, so it returns to 0x200 and the
  // schema becomes 0; otherwise the next save would move it again. In the third, 0x300 - 0x2FC = 4
  // falls inside the eight-byte header, so note and schema stay as they are.
  const NoteCase cases[] = {
      {"far out", 0x300, std::nullopt, 0x300, std::nullopt},
      {"moved back by OffsetSchema", 0x300, 0x100, 0x200, 0},
      {"OffsetSchema reaching into the header is ignored", 0x300, 0x2FC, 0x300, 0x2FC},
      {"negative OffsetSchema is ignored", 0x300, -0x10, 0x300, -0x10},
      // Loaded at 0x300, then taken as loaded at 12, where IFD0 would go.
      {"over the directories: they move behind it", 12, std::nullopt, 12, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TExifData exif;
    // A note at 12 would destroy IFD0 in the input itself. That case is built with the note at
    // 0x300 and only its recorded offset is changed afterwards.
    LoadWithMakerNote(exif, c.loaded < 0x100 ? 0x300 : c.loaded, c.schema);
    exif.Section(Kind::Details).Find(exiftag::kMakerNote)->loaded_offset = c.loaded;
    const auto payload = exif.BuildExifPayload();
    const auto tiff = TiffOf(payload);
    // IFD0 is looked up through the header because it is not at 8 when the note occupies 12 to 28.
    const std::uint32_t ifd0 = U32(tiff, 4);
    const std::uint32_t details = *EntryValue(tiff, ifd0, exiftag::kExifIFDPointer);
    EXPECT_EQ(EntryValue(tiff, details, exiftag::kMakerNote), c.want);
    ASSERT_LE(c.want + 16, tiff.size());
    EXPECT_TRUE(std::ranges::equal(tiff.subspan(c.want, 16), test::kSampleMakerNote));
    // No directory overlaps the note.
    for (std::uint32_t dir : {ifd0, details}) {
      // The directory ends behind its four-byte link. It must finish before the note starts or
      // begin at least 16 bytes later, the length of the note.
      const std::uint32_t end = dir + 2 + 12 * U16(tiff, dir) + 4;
      EXPECT_TRUE(end <= c.want || dir >= c.want + 16) << dir;
    }
    TExifData back;
    back.LoadFromExifPayload(payload);
    EXPECT_EQ(back.Section(Kind::Details).Find(exiftag::kMakerNote)->data,
              exif.Section(Kind::Details).Find(exiftag::kMakerNote)->data);
    if (c.want_schema) {
      // Starts at a value that no row expects, so a failed read cannot pass for a schema of 0.
      std::int64_t v = 1;
      back.Section(Kind::Details).Find(exiftag::kOffsetSchema)->GetInteger(0, back.ByteOrder(), v);
      EXPECT_EQ(v, *c.want_schema);
    }
  }
}

TEST(ExifWriter, PixelDimensionsKeepShortWhenTheyFit) {
  struct Case {
    bool had_short;
    int width;
    std::uint16_t want_type;
  };
  // 70000 is above 65535, the largest SHORT, so the type has to widen to LONG. In the last row
  // 6000 would fit, but there was no SHORT to keep.
  const Case cases[] = {
      {true, 6000, tiff::kShort}, {true, 70000, tiff::kLong}, {false, 6000, tiff::kLong}};
  for (const auto& c : cases) {
    TExifData exif;
    auto& details = exif.Section(Kind::Details);
    if (c.had_short)
      details.Set(TExifTag::MakeShort(exiftag::kPixelXDimension, 1, exif.ByteOrder()));
    else
      details.Set(TExifTag::MakeLong(exiftag::kPixelYDimension, 1, exif.ByteOrder()));
    exif.UpdatePixelDimensions(c.width, 4000);
    // Only one of the two tags was set before the update, so the other must have been added.
    ASSERT_NE(details.Find(exiftag::kPixelXDimension), nullptr);
    ASSERT_NE(details.Find(exiftag::kPixelYDimension), nullptr);
    EXPECT_EQ(details.Find(exiftag::kPixelXDimension)->type, c.want_type);
    std::int64_t w = 0, h = 0;
    details.Find(exiftag::kPixelXDimension)->GetInteger(0, exif.ByteOrder(), w);
    details.Find(exiftag::kPixelYDimension)->GetInteger(0, exif.ByteOrder(), h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, 4000);
  }
  TExifData none;
  none.UpdatePixelDimensions(10, 10);
  EXPECT_TRUE(none.Empty()) << "no pixel tags, none added";
}

}  // namespace
}  // namespace kovra
