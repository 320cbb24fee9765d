// Maker notes whose own directories point past the length the MakerNote tag
// declares keep those bytes through a rewrite, as the careful peers do.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

#include "metadata/kovra_exif.h"
#include "metadata/kovra_makernote.h"
#include "tests/metadata/exif_test_payloads.h"
#include "tests/metadata/jpeg_test_util.h"
#include "tests/support/kovra_test_jpeg.h"
#include "tests/support/kovra_test_peers.h"

namespace kovra {
namespace {

using test::TBytes;
using test::TiffOf;
using test::TTiffWriter;

constexpr std::size_t kNote = 200;        // where the maker note starts
constexpr std::size_t kNoteSize = 40;     // what the MakerNote tag declares
constexpr std::size_t kOutside = 300;     // value data past the note's end
constexpr std::size_t kOutsideSize = 24;  // its length
const std::string kOutsideText = "PREVIEW DATA OUTSIDE!!!";

// An Exif payload whose details hold a MakerNote at 200 (40 bytes declared),
// made of `header` and a directory with offsets counted from `base`, whose
// first entry's text lies at 300, past the declared end. With `preview` the
// directory also names a sub-directory at 340 whose JPEG pointer pair
// covers 400..450. The note's directories use inner_big_endian.
TBytes NoteBeyondItsLength(const std::string& header, std::size_t base, bool big_endian,
                           bool preview, bool inner_big_endian) {
  TTiffWriter w(big_endian);
  w.U16(8, 1);
  w.Entry(10, exiftag::kExifIFDPointer, tiff::kLong, 1, 100);
  w.U32(22, 0);
  w.U16(100, 1);
  w.Entry(102, exiftag::kMakerNote, tiff::kUndefined, kNoteSize, kNote);
  w.U32(114, 0);
  // The note's own numbers, in its own byte order, laid out at the same
  // offsets and copied in.
  TTiffWriter n(inner_big_endian);
  n.Bytes(kNote, test::Bytes(header));
  const std::size_t ifd = kNote + header.size();
  n.U16(ifd, preview ? 2 : 1);
  n.Entry(ifd + 2, 0x0004, tiff::kAscii, kOutsideSize, static_cast<std::uint32_t>(kOutside - base));
  if (preview)
    n.Entry(ifd + 14, 0x0011, tiff::kLong, 1, static_cast<std::uint32_t>(340 - base));
  n.U32(ifd + (preview ? 26 : 14), 0);
  n.Text(kOutside, kOutsideText);
  if (preview) {
    n.U16(340, 2);
    n.Entry(342, 0x0201, tiff::kLong, 1, static_cast<std::uint32_t>(400 - base));
    n.Entry(354, 0x0202, tiff::kLong, 1, 50);
    n.U32(366, 0);
    n.Bytes(400, TBytes(50, 0xAB));
  }
  const auto& note = n.Tiff();
  w.Bytes(kNote, std::span<const std::uint8_t>(note).subspan(kNote));
  return w.Payload();
}

std::string NikonOwnHeader(bool big_endian) {
  std::string h("Nikon\0\x02\x10\0\0", 10);
  h += big_endian ? std::string("MM\0\x2A\0\0\0\x08", 8) : std::string("II\x2A\0\x08\0\0\0", 8);
  return h;
}

TEST(MakerNote, TheExtentCoversWhatItsDirectoriesReference) {
  struct TCase {
    const char* name;
    TBytes payload;
    TTiffExtent extent;
  };
  const std::size_t nikon_base = kNote + 10;
  const TCase cases[] = {
      {"a directory at its start (Canon, Coolpix, Kodak)",
       NoteBeyondItsLength("", 0, false, false, false),
       {kNote, kOutside + kOutsideSize}},
      {"the same big-endian",
       NoteBeyondItsLength("", 0, true, false, true),
       {kNote, kOutside + kOutsideSize}},
      {"older Nikon header",
       NoteBeyondItsLength(std::string("Nikon\0\x01\0", 8), 0, true, false, true),
       {kNote, kOutside + kOutsideSize}},
      {"Nikon with its own TIFF header and a preview directory",
       NoteBeyondItsLength(NikonOwnHeader(true), nikon_base, true, true, true),
       {kNote, 450}},
      {"the same with the other byte order inside",
       NoteBeyondItsLength(NikonOwnHeader(false), nikon_base, true, true, false),
       {kNote, 450}},
      {"no directory at all",
       [] {
         TBytes p = NoteBeyondItsLength("", 0, false, false, false);
         p[6 + kNote] = 0xFF;  // an entry count no directory has
         p[6 + kNote + 1] = 0xFF;
         return p;
       }(),
       {kNote, kNote + kNoteSize}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto tiff = TiffOf(c.payload);
    const TExifByteOrder order =
        tiff[0] == 'M' ? TExifByteOrder::BigEndian : TExifByteOrder::LittleEndian;
    EXPECT_EQ(MakerNoteExtent(tiff, kNote, kNoteSize, order), c.extent);

    // After a rewrite the note and what it references are where they were.
    TExifData exif;
    exif.LoadFromExifPayload(c.payload);
    const TBytes written = exif.BuildExifPayload();
    const auto again = TiffOf(written);
    ASSERT_GE(again.size(), c.extent.to);
    EXPECT_TRUE(std::equal(tiff.begin() + static_cast<std::ptrdiff_t>(c.extent.from),
                           tiff.begin() + static_cast<std::ptrdiff_t>(c.extent.to),
                           again.begin() + static_cast<std::ptrdiff_t>(c.extent.from)));
    TExifData back;
    back.LoadFromExifPayload(written);
    EXPECT_EQ(back.Section(TExifSectionKind::Details).Find(exiftag::kMakerNote)->data.size(),
              kNoteSize)
        << "the declared length stays";
    EXPECT_EQ(back.BuildExifPayload(), written) << "a second rewrite changes nothing";
  }
  // References outside the block, or into its header, add nothing.
  const TBytes payload = NoteBeyondItsLength("", 0, false, false, false);
  const auto tiff = TiffOf(payload);
  EXPECT_EQ(
      MakerNoteExtent(tiff.first(kOutside + 10), kNote, kNoteSize, TExifByteOrder::LittleEndian),
      (TTiffExtent{kNote, kNote + kNoteSize}));
  EXPECT_EQ(MakerNoteExtent(tiff, 4, 10, TExifByteOrder::LittleEndian), (TTiffExtent{4, 14}));
}

std::set<std::string> Lines(const std::string& text, const std::string& needle) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(needle) != std::string::npos)
      lines.insert(line);
  return lines;
}

// A real Nikon D70 file, its MakerNote tag made to declare less than its
// preview directory and image need (as D70 and Coolpix files do): after a
// rewrite exiftool and exiv2 read the same preview, with no bad directory.
TEST(MakerNote, NikonPreviewPastTheDeclaredLengthSurvives) {
  KOVRA_NEED_PEER("exiftool");
  KOVRA_NEED_PEER("exiv2");
  TBytes file = test::ReadFile(test::Fixture("nikon-makernote-bigendian.jpg"));
  // The MakerNote entry: tag 927C, UNDEFINED, 1556 bytes; declare 1400.
  const TBytes entry = {0x92, 0x7C, 0x00, 0x07, 0x00, 0x00, 0x06, 0x14};
  const auto at = std::search(file.begin(), file.end(), entry.begin(), entry.end());
  ASSERT_NE(at, file.end());
  at[6] = 0x05;
  at[7] = 0x78;
  test::TTempDir dir;
  const auto original = dir / "short.jpg";
  const auto copy = dir / "copy.jpg";
  test::WriteFile(original, file);
  test::WriteFile(copy, file);

  TJpegMetadata blocks;
  test::LoadBlocks(copy, blocks);
  blocks.XMP.Packet();
  test::SaveBlocks(copy, blocks, test::TRewrite::App1);

  const auto preview = [](const std::filesystem::path& p) {
    return test::RunTool("exiftool -a -G1 -s -n -PreviewIFD:all " + test::ShellQuote(p.string()))
        .output;
  };
  // The preview image itself (a stub in this test file, so exiftool will not
  // extract it): the 26 bytes Nikon's preview directory names, at 1520 from
  // the note's own TIFF header.
  const auto image = [](const std::filesystem::path& p) {
    TJpegMetadata e;
    test::LoadBlocks(p, e);
    const auto* note = e.Exif.Section(TExifSectionKind::Details).Find(exiftag::kMakerNote);
    for (const auto& s : test::WalkSegments(test::ReadFile(p))) {
      if (s.code == 0xE1 && s.data.size() > 6 && s.data[0] == 'E') {
        const std::size_t from = 6 + static_cast<std::size_t>(note->loaded_offset) + 10 + 1520;
        if (from + 26 <= s.data.size())
          return TBytes(s.data.begin() + static_cast<std::ptrdiff_t>(from),
                        s.data.begin() + static_cast<std::ptrdiff_t>(from + 26));
      }
    }
    return TBytes();
  };
  const auto exiv2 = [](const std::filesystem::path& p) {
    return test::RunTool("exiv2 -pa " + test::ShellQuote(p.string()) + " 2>&1").output;
  };
  const auto warnings = [](const std::filesystem::path& p) {
    return Lines(
        test::RunTool("exiftool -validate -warning -a " + test::ShellQuote(p.string())).output,
        "Warning");
  };
  ASSERT_NE(preview(original).find("PreviewImageLength"), std::string::npos);
  EXPECT_EQ(preview(copy), preview(original));
  EXPECT_EQ(image(copy), image(original));
  EXPECT_EQ(image(copy).size(), 26u);
  EXPECT_EQ(Lines(exiv2(copy), "NikonPreview"), Lines(exiv2(original), "NikonPreview"));
  EXPECT_EQ(Lines(exiv2(copy), "rror"), Lines(exiv2(original), "rror"));
  EXPECT_EQ(warnings(copy), warnings(original));
}

}  // namespace
}  // namespace kovra
