// The rewritten files checked by the test peers: exiftool and exiv2 must read
// them as well as the originals, camera tags and maker notes included.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

#include "metadata/kovra_exif.h"
#include "tests/metadata/exif_test_payloads.h"
#include "tests/metadata/jpeg_test_util.h"
#include "tests/support/kovra_test_jpeg.h"
#include "tests/support/kovra_test_peers.h"

namespace kovra {
namespace {

using test::RunTool;
using test::ShellQuote;

std::set<std::string> Lines(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.insert(line);
  return lines;
}

// Every tag exiftool decodes, with numeric values, leaving out the file's own
// facts and the values the rewrite changes on purpose: the thumbnail's
// position, and the pixel dimensions that follow the real frame.
std::set<std::string> DecodedTags(const std::filesystem::path& file) {
  const auto result = RunTool("exiftool -s -G1 -a -n -e -q " + ShellQuote(file.string()) +
                              " -x File:all -x System:all -x ExifTool:all -x ThumbnailOffset"
                              " -x ExifImageWidth -x ExifImageHeight");
  return Lines(result.output);
}

std::set<std::string> Warnings(const std::filesystem::path& file) {
  auto lines =
      Lines(RunTool("exiftool -validate -warning -a -s -s -s " + ShellQuote(file.string())).output);
  std::erase_if(lines, [](const std::string& l) {
    return l.find("Warning") == std::string::npos && l.find("Error") == std::string::npos &&
           l.find("[") == std::string::npos;
  });
  return lines;
}

std::set<std::string> Exiv2Complaints(const std::filesystem::path& file) {
  return Lines(RunTool("exiv2 -pa " + ShellQuote(file.string()) + " 2>&1 >/dev/null").output);
}

std::vector<std::string> NotIn(const std::set<std::string>& now,
                               const std::set<std::string>& before) {
  std::vector<std::string> extra;
  for (const auto& line : now)
    if (!before.count(line))
      extra.push_back(line);
  return extra;
}

class ExifPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVRA_NEED_PEER("exiftool");
    KOVRA_NEED_PEER("exiv2");
  }
};

struct PeerCase {
  const char* fixture;
  TExifByteOrder order;
};

TEST_F(ExifPeers, RewrittenCameraFilesReadAsBefore) {
  const PeerCase cases[] = {{"canon-makernote.jpg", TExifByteOrder::LittleEndian},
                            {"nikon-makernote-bigendian.jpg", TExifByteOrder::BigEndian},
                            {"apple-makernote-bigendian.jpg", TExifByteOrder::BigEndian}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const auto original = test::Fixture(c.fixture);
    test::TTempDir dir;
    const auto copy = dir / c.fixture;
    test::WriteFile(copy, test::ReadFile(original));

    TJpegMetadata blocks;
    test::LoadBlocks(copy, blocks);
    const TExifData& exif = blocks.Exif;
    ASSERT_EQ(exif.ByteOrder(), c.order);
    ASSERT_NE(exif.Section(TExifSectionKind::Details).Find(exiftag::kMakerNote), nullptr);
    blocks.XMP.Packet();  // parsed, so the packet goes through the serialiser path too
    test::SaveBlocks(copy, blocks, test::TRewrite::App1);

    const auto rewritten = test::ReadFile(copy);
    EXPECT_EQ(test::ScanData(rewritten), test::ScanData(test::ReadFile(original)));
    TJpegMetadata back;
    test::LoadBlocks(copy, back);
    EXPECT_EQ(back.Exif.ByteOrder(), c.order) << "the byte order is kept";

    auto before = DecodedTags(original);
    auto after = DecodedTags(copy);
    if (exif.GetThumbnail().Empty()) {
      // These test files carry a stub where the thumbnail should be, which is
      // not a JPEG; a block without a thumbnail is written without IFD1.
      std::erase_if(before, [](const std::string& l) { return l.starts_with("[IFD1]"); });
      EXPECT_TRUE(std::none_of(after.begin(), after.end(),
                               [](const std::string& l) { return l.starts_with("[IFD1]"); }));
    }
    EXPECT_GT(after.size(), 20u);
    EXPECT_EQ(NotIn(before, after), std::vector<std::string>{}) << "tags lost or changed";
    EXPECT_EQ(NotIn(after, before), std::vector<std::string>{}) << "tags gained or changed";
    EXPECT_EQ(NotIn(Warnings(copy), Warnings(original)), std::vector<std::string>{});
    EXPECT_EQ(NotIn(Exiv2Complaints(copy), Exiv2Complaints(original)), std::vector<std::string>{});
  }
}

TEST_F(ExifPeers, GeneratedThumbnailInAFileWithoutExif) {
  test::TTempDir dir;
  const auto path = dir / "plain.jpg";
  const auto original = test::MakeTestJpeg(600, 400);
  test::WriteFile(path, original);

  TJpegMetadata blocks;
  test::LoadBlocks(path, blocks);
  ASSERT_TRUE(blocks.Exif.Empty());
  blocks.Exif.CreateThumbnail(DecodeJpegForThumbnail(original, 160, 120), 160, 120);
  test::SaveBlocks(path, blocks, test::TRewrite::App1);

  const auto thumb_path = dir / "thumb.jpg";
  RunTool("exiftool -b -ThumbnailImage " + ShellQuote(path.string()) + " > " +
          ShellQuote(thumb_path.string()));
  const auto thumb = test::ReadFile(thumb_path);
  ASSERT_FALSE(thumb.empty()) << "exiftool found no thumbnail";
  EXPECT_EQ(ReadJpegSize(thumb), (TImageSize{160, 107}));
  EXPECT_EQ(DecodeJpeg(thumb).width, 160) << "the extracted thumbnail decodes";
  EXPECT_EQ(RunTool("exiftool -s -s -s -ExifByteOrder " + ShellQuote(path.string())).output,
            "Little-endian (Intel, II)\n");
  EXPECT_EQ(test::ScanData(test::ReadFile(path)), test::ScanData(original));
  EXPECT_EQ(Exiv2Complaints(path), std::set<std::string>{});
}

// Cameras give their thumbnail a resolution; a generated one gets what they
// write, 72 dots per inch, or every photo that got one fails validation.
// A file's own values stay.
TEST_F(ExifPeers, AGeneratedThumbnailCarriesItsResolution) {
  struct TCase {
    const char* name;
    bool camera_values;  // IFD1 already holds 300 dpi
    const char* resolution;
  };
  const TCase cases[] = {{"no IFD1 before", false, "72"}, {"IFD1 values kept", true, "300"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TTempDir dir;
    const auto path = dir / "plain.jpg";
    const auto original = test::MakeTestJpeg(600, 400);
    test::WriteFile(path, original);
    TJpegMetadata blocks;
    test::LoadBlocks(path, blocks);
    if (c.camera_values) {
      TExifTag dpi = TExifTag::MakeRational(0x011A, 300, 1, blocks.Exif.ByteOrder());
      blocks.Exif.Section(TExifSectionKind::Thumbnail).Set(dpi);
    }
    blocks.Exif.CreateThumbnail(DecodeJpegForThumbnail(original, 160, 120), 160, 120);
    test::SaveBlocks(path, blocks, test::TRewrite::App1);

    std::set<std::string> ifd1;
    for (const std::string& w :
         Lines(RunTool("exiftool -validate -warning -a -s -s -s " + ShellQuote(path.string()))
                   .output))
      if (w.find("IFD1") != std::string::npos)
        ifd1.insert(w);
    EXPECT_EQ(ifd1, std::set<std::string>{});
    EXPECT_EQ(RunTool("exiftool -s -s -s -IFD1:XResolution -IFD1:YResolution "
                      "-IFD1:ResolutionUnit " +
                      ShellQuote(path.string()))
                  .output,
              std::string(c.resolution) + "\n72\ninches\n");
  }
}

// A directory of a camera's own that an IFD0 tag points to (a Kodak back's
// KodakIFD, written as a LONG; SubIFDs of type IFD) moves with the rebuilt
// block: its entries and the values they reference are read as before, and
// no peer finds the pointer leading elsewhere.
TEST_F(ExifPeers, PrivateDirectoriesMoveWithTheirPointer) {
  struct TCase {
    const char* name;
    std::uint16_t tag;
    std::uint16_t type;
    bool big_endian;
  };
  const TCase cases[] = {{"KodakIFD as a LONG", exiftag::kKodakIFD, tiff::kLong, true},
                         {"KodakIFD, little-endian", exiftag::kKodakIFD, tiff::kLong, false},
                         {"SubIFDs of type IFD", exiftag::kSubIFDs, tiff::kIFD, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TTiffWriter w(c.big_endian);
    // IFD0 at 8: Make, Model, the pointer; no next directory.
    w.U16(8, 3);
    w.Entry(10, 0x010F, tiff::kAscii, 6, 52);
    w.Entry(22, 0x0110, tiff::kAscii, 13, 58);
    w.Entry(34, c.tag, c.type, 1, 80);
    w.U32(46, 0);
    w.Text(52, "Kodak");
    w.Text(58, "DCS Pro Back");
    // The private directory at 80: eight entries, two with their values
    // outside it.
    w.U16(80, 8);
    for (std::uint16_t i = 0; i < 6; ++i)
      w.Entry(82 + 12 * i, static_cast<std::uint16_t>(0xFD00 + i), tiff::kShort, 1, 100u + i);
    w.Entry(82 + 12 * 6, 0xFD06, tiff::kAscii, 13, 188);
    w.Entry(82 + 12 * 7, 0xFD07, tiff::kLong, 2, 202);
    w.U32(82 + 12 * 8, 0);
    w.Text(188, "serial 12345");
    w.U32(202, 123456);
    w.U32(206, 654321);
    const test::TBytes original =
        test::InsertAfterSoi(test::MakeTestJpeg(64, 48), {test::JpegSegment(0xE1, w.Payload())});
    test::TTempDir dir;
    const auto before = dir / "before.jpg";
    const auto copy = dir / "copy.jpg";
    test::WriteFile(before, original);
    test::WriteFile(copy, original);

    TJpegMetadata blocks;
    test::LoadBlocks(copy, blocks);
    // A thumbnail moves every directory behind IFD0 in the rebuilt block.
    blocks.Exif.CreateThumbnail(DecodeJpegForThumbnail(original, 160, 120), 160, 120);
    test::SaveBlocks(copy, blocks, test::TRewrite::App1);

    const auto tags = [](const std::filesystem::path& file) {
      auto lines =
          Lines(RunTool("exiftool -s -G1 -a -n -u -q -IFD0:all -KodakIFD:all -SubIFD:all " +
                        ShellQuote(file.string()))
                    .output);
      return lines;
    };
    const auto was = tags(before);
    EXPECT_GE(was.size(), 10u);
    EXPECT_EQ(NotIn(was, tags(copy)), std::vector<std::string>{}) << "tags lost or changed";
    EXPECT_EQ(NotIn(Warnings(copy), Warnings(before)), std::vector<std::string>{});
    EXPECT_EQ(NotIn(Exiv2Complaints(copy), Exiv2Complaints(before)), std::vector<std::string>{});
    // And again: the directory read back is written back the same way.
    TJpegMetadata again;
    test::LoadBlocks(copy, again);
    const test::TBytes once = test::ReadFile(copy);
    EXPECT_EQ(test::Rebuilt(once, again, test::TRewrite::App1), once);
  }
}

}  // namespace
}  // namespace kovra
