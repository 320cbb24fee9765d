/*
 * Checks how a JPEG's size and headers are found without decoding the picture. GetJpgSize walks
 * the markers up to a frame header and answers false, with the caller's width and height
 * untouched, when it finds no frame it accepts. TJpegHead reads a TFileSource only as far as the
 * headers need, and leaves it to Check to raise on unusable data. Most odd inputs are put together
 * by Soi and Frame, so each case differs from a valid file in one known place.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/kovra_byte_source.h"
#include "base/kovra_errors.h"
#include "metadata/kovra_jpeg_head.h"
#include "model/kovra_imgsize.h"
#include "tests/support/kovra_test_jpeg.h"

namespace kovra {
namespace {

using test::TBytes;

// SOI, then the given bytes: for hand-built headers the test spells out.
TBytes Soi(const TBytes& rest) {
  return test::Concat({{0xFF, 0xD8}, rest});
}

// A frame header segment of the given kind for a height x width image.
TBytes Frame(std::uint8_t code, std::uint16_t height, std::uint16_t width) {
  // Height stands before width, each with its high byte first: 4000 by 6000 becomes 0F A0 17 70.
  // The first byte is the sample precision, and the last four describe a single component.
  const TBytes data{8,
                    static_cast<std::uint8_t>(height >> 8),
                    static_cast<std::uint8_t>(height),
                    static_cast<std::uint8_t>(width >> 8),
                    static_cast<std::uint8_t>(width),
                    1,
                    1,
                    0x11,
                    0};
  return test::JpegSegment(code, data);
}

// The width and height are compared only when found is true; otherwise the test expects its own
// starting values back.
struct SizeCase {
  const char* name;
  TBytes jpeg;
  bool found;
  std::uint16_t width, height;
};

TEST(GetJpgSize, ReadsBaselineAndExtendedFramesOnly) {
  const TBytes real = test::MakeTestJpeg(37, 23);
  const TBytes app1 = test::JpegSegment(0xE1, std::string(300, 'x'));
  const TBytes frame = Frame(0xC0, 5, 7);
  const TBytes small_frame = Frame(0xC0, 10, 20);
  // Frame takes the height first, while the rows give the width first. The cut frame keeps 8
  // bytes: marker, length, precision, height and only the high byte of the width. A length field
  // counts its own two bytes, so 1 is impossible, and 0x4000 promises 16384 bytes where two
  // follow.
  const SizeCase cases[] = {
      {"encoded baseline", real, true, 37, 23},
      {"behind a large APP1", test::InsertAfterSoi(real, {app1, app1}), true, 37, 23},
      {"extended sequential", Soi(Frame(0xC1, 4000, 6000)), true, 6000, 4000},
      {"largest 16-bit size", Soi(Frame(0xC0, 65535, 65535)), true, 65535, 65535},
      {"fill bytes before the marker", Soi(test::Concat({{0xFF, 0xFF}, Frame(0xC0, 2, 3)})), true,
       3, 2},
      // A restart marker has no length: the next marker follows it at once.
      {"after a restart marker", Soi(test::Concat({{0xFF, 0xD3}, frame})), true, 7, 5},
      // The byte after one is no marker code without its FF (the one walk
      // over the markers reads every marker so).
      {"a code without its FF after a restart marker",
       Soi(test::Concat({{0xFF, 0xD3}, TBytes(frame.begin() + 1, frame.end())})), false, 0, 0},
      {"progressive frame", Soi(Frame(0xC2, 10, 20)), false, 0, 0},
      {"lossless frame", Soi(Frame(0xC3, 10, 20)), false, 0, 0},
      {"no JPEG header", TBytes{0x89, 'P', 'N', 'G'}, false, 0, 0},
      {"empty", TBytes{}, false, 0, 0},
      {"only SOI", TBytes{0xFF, 0xD8}, false, 0, 0},
      {"cut inside the frame header", Soi(TBytes(small_frame.begin(), small_frame.begin() + 8)),
       false, 0, 0},
      {"segment longer than the data", Soi(TBytes{0xFF, 0xE1, 0x40, 0x00, 1, 2}), false, 0, 0},
      {"length field below 2", Soi(TBytes{0xFF, 0xE1, 0x00, 0x01, 0xFF, 0xC0}), false, 0, 0},
      {"junk where a marker belongs",
       Soi(test::Concat({test::JpegSegment(0xE0, "JFIF"), {0x12}, Frame(0xC0, 1, 1)})), false, 0,
       0},
  };
  for (const auto& c : cases) {
    std::uint16_t w = 111, h = 222;  // untouched unless a size is found
    EXPECT_EQ(GetJpgSize(c.jpeg, w, h), c.found) << c.name;
    EXPECT_EQ(w, c.found ? c.width : 111) << c.name;
    EXPECT_EQ(h, c.found ? c.height : 222) << c.name;
  }
}

TEST(GetJpgSize, ProgressiveFixtureNeedsTheDecoder) {
  std::uint16_t w = 0, h = 0;
  EXPECT_FALSE(GetJpgSize(test::Fixture("progressive-small.jpg"), w, h));
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

TEST(GetJpgSize, FileErrorsPassOn) {
  std::uint16_t w = 0, h = 0;
  // A file that can't be opened raises, unlike data without a usable frame, which gives false.
  EXPECT_THROW(GetJpgSize(std::filesystem::path("/nonexistent/kovra/a.jpg"), w, h), EFileError);
}

TEST(ReadMWord, BigEndianAndBoundsChecked) {
  TByteStream s(TBytes{0x12, 0x34, 0xAB});
  EXPECT_EQ(ReadMWord(s), 0x1234);
  // One byte is left where two are needed. The failed read must not use it up, so the position
  // stays at 2.
  EXPECT_THROW(ReadMWord(s), EReadError);
  EXPECT_EQ(s.Position(), 2u);
}

TEST(JpegHead, StopsAfterTheScanHeader) {
  test::TTempDir dir;
  // Trailing data makes the file dwarf its headers.
  const TBytes jpeg = test::Concat({test::MakeTestJpeg(600, 400), TBytes(4 << 20, 0xA5)});
  // 65533 bytes is the most a segment can carry: with the length field's own two bytes it makes
  // 65535.
  const TBytes big = test::JpegSegment(0xE2, std::string(65533, 'i'));
  // Three full segments: the headers alone outgrow the first read.
  const TBytes file = test::InsertAfterSoi(jpeg, {big, big, big});
  test::WriteFile(dir / "a.jpg", file);

  TFileSource source(dir / "a.jpg");
  const TJpegHead head(source, TJpegPolicy::Save);
  // The size is that of the whole file, although only its start has been read.
  EXPECT_EQ(source.Reader().Size(), static_cast<std::int64_t>(file.size()));
  const auto segments = test::WalkSegments(file);
  ASSERT_FALSE(segments.empty());
  const auto& sos = segments.back();
  ASSERT_EQ(sos.code, 0xDA);
  // The tail begins right after the scan header: two bytes of marker, two of length, then the
  // segment's data.
  EXPECT_EQ(head.TailOffset(), sos.offset + 4 + sos.data.size());
  // Some bytes past the headers may be read along with them, so the bound is a loose 1 MiB against
  // a file of over 4 MiB.
  EXPECT_LT(head.Bytes().size(), 1u << 20) << "the image data is not read";
  EXPECT_TRUE(std::equal(head.Bytes().begin(), head.Bytes().end(), file.begin()));
}

TEST(JpegHead, OddFilesAreReadWholeOrAsTheirFirstBytes) {
  test::TTempDir dir;
  const TBytes jpeg = test::MakeTestJpeg(64, 48);
  struct Case {
    const char* name;
    TBytes file;
    std::size_t read;
    bool usable;
  };
  const TBytes cut(jpeg.begin(), jpeg.begin() + 40);  // inside the tables
  // Longer than 64 KiB on purpose: without a JPEG start, reading stops after the first 65536
  // bytes.
  const TBytes not_jpeg(100000, 'x');
  // The end marker closes the headers at offset 4, two bytes for each marker. The three bytes
  // after it are read too, but belong to the tail.
  const TBytes with_eoi = Soi(TBytes{0xFF, 0xD9, 1, 2, 3});
  const Case cases[] = {
      {"cut inside its headers", cut, cut.size(), false},
      {"not a JPEG", not_jpeg, 64 * 1024, false},
      {"EOI before any scan", with_eoi, with_eoi.size(), true},
      {"empty", TBytes{}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(dir / "f.jpg", c.file);
    TFileSource source(dir / "f.jpg");
    // Building the head must not raise even on bad data; the error waits for Check, and the bytes
    // read stay available.
    const TJpegHead head(source, TJpegPolicy::Save);
    EXPECT_EQ(head.Bytes().size(), c.read);
    EXPECT_TRUE(std::equal(head.Bytes().begin(), head.Bytes().end(), c.file.begin()));
    if (c.usable) {
      EXPECT_NO_THROW(head.Check());
      EXPECT_EQ(head.TailOffset(), 4u);
    } else {
      EXPECT_THROW(head.Check(), EKovraError);
    }
  }
  // A missing file fails already when the source is opened, before there is a head to check.
  EXPECT_THROW(TFileSource(dir / "missing.jpg"), EFileError);
}

}  // namespace
}  // namespace kovra
