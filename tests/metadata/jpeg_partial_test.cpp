/*
 * Feeds JPEG bytes, built in memory or read from fixture files, through LoadJpegPartially and
 * checks the copy left in a second stream. Segments 0xE0, 0xE1 and 0xE3 to 0xEC must go; the other
 * segments and the image data must come through unchanged. Outcomes are kept apart: false for
 * input that does not start as a JPEG, an exception for broken structure or a missing file, and
 * true even when the file ends before its scan. LoadJpegSection, which handles one piece per call,
 * is driven by hand in one test to show the code it returns.
 */
#include <gtest/gtest.h>

#include "base/kovra_errors.h"
#include "metadata/kovra_jpeg.h"
#include "metadata/kovra_jpeg_segments.h"
#include "tests/support/kovra_test_jpeg.h"

namespace kovra {
namespace {

using test::Bytes;
using test::TBytes;

// A failed load is recorded but does not stop the test, because gtest's ASSERT macros work only in
// functions that return void. The caller then compares whatever dest holds.
TBytes PartialCopy(const TBytes& source_bytes) {
  TByteStream source(source_bytes);
  TByteStream dest;
  EXPECT_TRUE(LoadJpegPartially(source, dest));
  return dest.TakeBytes();
}

TEST(PartialCopy, DropsOldMetadataAndCopiesEverythingElseUnchanged) {
  const TBytes image = test::MakeTestJpeg(24, 16);
  // The explicit length 14 keeps the zero bytes of the Exif header; without it the text would end
  // after "Exif".
  const TBytes source = test::InsertAfterSoi(
      image,
      {test::JpegSegment(0xE1, Bytes(std::string_view("Exif\0\0MM\0\x2A\0\0\0\x08", 14))),
       test::JpegSegment(0xE2, "ICC_PROFILE"), test::JpegSegment(0xE5, "maker"),
       test::JpegSegment(0xEC, "Ducky"), test::AdobeApp13({}), test::JpegSegment(0xEE, "Adobe"),
       test::JpegSegment(0xEF, "app15"), test::JpegSegment(0xFE, "comment")});
  const TBytes copy = PartialCopy(source);

  // The inserted segments stand in front of the image's own, so their codes come first: of E1, E2,
  // E5, EC, ED, EE, EF and FE, five remain.
  std::vector<std::uint8_t> expected_codes = {0xE2, 0xED, 0xEE, 0xEF, 0xFE};
  for (std::uint8_t code : test::MarkerCodes(image)) {
    if (code != 0xE0)
      expected_codes.push_back(code);
  }
  EXPECT_EQ(test::MarkerCodes(copy), expected_codes);
  EXPECT_EQ(test::ScanData(copy), test::ScanData(source));
  EXPECT_EQ(test::ScanData(copy).back(), 0xD9);
  // The kept segments are copied byte for byte, in their order.
  const auto kept = test::WalkSegments(copy);
  EXPECT_EQ(kept[0].data, Bytes("ICC_PROFILE"));
  EXPECT_EQ(kept[4].data, Bytes("comment"));
}

TEST(PartialCopy, KeepsTrailingBytesAfterTheImage) {
  const TBytes source = test::Concat({test::MakeTestJpeg(8, 8), Bytes("trailer")});
  EXPECT_EQ(test::ScanData(PartialCopy(source)), test::ScanData(source));
}

TEST(PartialCopy, ANonJpegGivesFalseAndAnEmptyDestination) {
  for (const TBytes& bytes : {TBytes{}, TBytes{0xFF}, Bytes("\x89PNG\r\n")}) {
    TByteStream source(bytes);
    // The old contents are there so that size 0 proves the stream was emptied, not merely left
    // unwritten.
    TByteStream dest(Bytes("old contents"));
    EXPECT_FALSE(LoadJpegPartially(source, dest));
    EXPECT_EQ(dest.Size(), 0u);
  }
}

TEST(PartialCopy, ReplacesWhatTheDestinationHeldBefore) {
  const TBytes source = test::MakeTestJpeg(8, 8);
  TByteStream in(source);
  // Three times the source size, so that any old bytes left behind would show in the size.
  TByteStream dest(TBytes(source.size() * 3, 0x55));
  ASSERT_TRUE(LoadJpegPartially(in, dest));
  // The 18 bytes are the marker (2), the length field (2) and 14 bytes of JFIF data.
  EXPECT_EQ(dest.Size(), source.size() - 18) << "only the JFIF segment is gone";
}

TEST(PartialCopy, AFileEndingBeforeTheScanCountsAsLoaded) {
  TByteStream dest;
  ASSERT_TRUE(LoadJpegPartially(test::Fixture("truncated-canon.jpg"), dest));
  // The list has no 0xDA: the copy holds tables but no scan, and the call still returns true.
  EXPECT_EQ(test::MarkerCodes(dest.Bytes()),
            (std::vector<std::uint8_t>{0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4}));
  const TBytes original = test::ReadFile(test::Fixture("truncated-canon.jpg"));
  EXPECT_EQ(dest.Size(), original.size() - 18 - 7680) << "SOI and the tables, nothing else";
}

TEST(PartialCopy, SkipsJunkBetweenSegmentsAndFillBytes) {
  // With false the image holds nothing that the copy drops, so it can stand whole in the expected
  // bytes.
  const TBytes image = test::MakeTestJpeg(8, 8, false);
  const TBytes source = test::InsertAfterSoi(image, {test::JpegSegment(0xFE, "one"),
                                                     Bytes("junk"),
                                                     {0xFF, 0xFF},
                                                     test::JpegSegment(0xFE, "two")});
  const TBytes copy = PartialCopy(source);
  EXPECT_EQ(copy, test::InsertAfterSoi(
                      image, {test::JpegSegment(0xFE, "one"), test::JpegSegment(0xFE, "two")}));
}

TEST(PartialCopy, BrokenStructureRaisesTheFixedErrors) {
  const TBytes head{0xFF, 0xD8};
  {
    TByteStream source(
        test::Concat({head, test::JpegSegment(0xFE, "c"), Bytes("junk to the end")}));
    TByteStream dest;
    try {
      LoadJpegPartially(source, dest);
      ADD_FAILURE() << "junk accepted";
    } catch (const EInvalidImage& e) {
      EXPECT_STREQ(e.what(), "Marker expected");
    }
  }
  const TBytes cut = test::JpegSegment(0xFE, "a comment");
  // The whole segment is 13 bytes. Keeping 3 splits the length field, 5 leaves one data byte, and
  // 8 leaves four of the nine.
  for (std::size_t keep : {3u, 5u, 8u}) {
    TByteStream source(test::Concat({head, TBytes(cut.begin(), cut.begin() + keep)}));
    TByteStream dest;
    EXPECT_THROW(LoadJpegPartially(source, dest), EReadError) << keep;
  }
  // A segment that would be dropped is measured too: length 0x1000 promises 4094 data bytes and
  // only 4 follow.
  TByteStream dropped_cut(test::Concat({head, {0xFF, 0xE1, 0x10, 0x00}, Bytes("Exif")}));
  TByteStream dest;
  EXPECT_THROW(LoadJpegPartially(dropped_cut, dest), EReadError);
  TByteStream zero_length(test::Concat({head, {0xFF, 0xE1, 0x00, 0x00}}));
  EXPECT_THROW(LoadJpegPartially(zero_length, dest), EInvalidJPEGHeader);
}

TEST(PartialCopy, ALoneFillByteAtTheEndEndsTheCopy) {
  const TBytes source = test::Concat({{0xFF, 0xD8}, test::JpegSegment(0xFE, "c"), {0xFF}});
  EXPECT_EQ(PartialCopy(source), test::Concat({{0xFF, 0xD8}, test::JpegSegment(0xFE, "c")}));
}

TEST(PartialCopy, SectionReportsTheCodeItHandled) {
  const TBytes bytes = test::Concat({test::JpegSegment(0xE1, "x"),
                                     Bytes("j"),
                                     test::JpegSegment(0xDB, "q"),
                                     {0xFF, 0xDA, 0x00, 0x02, 0x77}});
  TByteStream source(bytes);
  TByteStream dest;
  std::vector<std::uint8_t> codes;
  // The start value 1 only lets the loop begin. It ends at the start of scan, or at 0, which means
  // the source is used up.
  for (std::uint8_t code = 1; code != 0 && code != jm::kSOS;) {
    code = LoadJpegSection(source, dest);
    codes.push_back(code);
  }
  // The stray "j" takes a call of its own, which returns 0xFF and writes nothing. The
  // start-of-scan call also copies the rest of the stream, 0x77 included, so one more call finds
  // the end and gives 0.
  EXPECT_EQ(codes, (std::vector<std::uint8_t>{0xE1, 0xFF, 0xDB, 0xDA}));
  EXPECT_EQ(dest.Buffer(),
            test::Concat({test::JpegSegment(0xDB, "q"), {0xFF, 0xDA, 0x00, 0x02, 0x77}}));
  EXPECT_EQ(LoadJpegSection(source, dest), 0);
}

TEST(PartialCopy, RealFilesKeepTheirImageDataAndLoseExifAndXmp) {
  for (const char* name :
       {"app13-iptc-between-resources.jpg", "iptc-latin1-trailer.jpg", "iptc-utf8-xmp.jpg",
        "xmp-xapmeta-iptc.jpg", "progressive-small.jpg", "two-app13-both-iptc.jpg"}) {
    SCOPED_TRACE(name);
    const TBytes original = test::ReadFile(test::Fixture(name));
    TByteStream dest;
    ASSERT_TRUE(LoadJpegPartially(test::Fixture(name), dest));
    EXPECT_EQ(test::ScanData(dest.Bytes()), test::ScanData(original));
    for (const auto& s : test::WalkSegments(dest.Bytes()))
      EXPECT_TRUE(s.code != 0xE0 && s.code != 0xE1 && !(s.code >= 0xE3 && s.code <= 0xEC));
  }
}

TEST(PartialCopy, AMissingFileNamesThePath) {
  TByteStream dest;
  try {
    LoadJpegPartially("/nonexistent/kovra/photo.jpg", dest);
    ADD_FAILURE();
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/kovra/photo.jpg"), std::string::npos);
  }
}

}  // namespace
}  // namespace kovra
