// The head of an upload copy (TJpegPolicy::UploadCopy): the file without its
// JFIF, Exif, XMP and maker segments, everything else and the image data
// unchanged. These tests give the assembler no new metadata, so the copy is
// the stripped file itself.
#include <gtest/gtest.h>

#include "base/kovra_byte_source.h"
#include "base/kovra_errors.h"
#include "metadata/kovra_jpeg_assembler.h"
#include "metadata/kovra_jpeg_segments.h"
#include "tests/support/kovra_test_jpeg.h"

namespace kovra {
namespace {

using test::Bytes;
using test::TBytes;

// Joins the rebuilt head to the source bytes from TailOffset() on. Check() is not called here, so
// the errors the tests expect have to come out of building or assembling the head.
TBytes StrippedCopy(const TBytes& source_bytes) {
  TMemorySource source(source_bytes);
  const TJpegHead head(source, TJpegPolicy::UploadCopy);
  TJpegPayloads nothing_new;
  // With no new IPTC block to put in, this flag has to be off for the old 0xED segment to stay in
  // the copy.
  nothing_new.ReplaceIPTC = false;
  TBytes copy = AssembleJpegHead(head, nothing_new);
  copy.insert(copy.end(), source_bytes.begin() + static_cast<std::ptrdiff_t>(head.TailOffset()),
              source_bytes.end());
  return copy;
}

TEST(UploadCopyHead, DropsOldMetadataAndCopiesEverythingElseUnchanged) {
  const TBytes image = test::MakeTestJpeg(24, 16);
  // The inserted segments cover both groups: 0xE1, 0xE5 and 0xEC are to be dropped, the other five
  // kept. An insertion right behind the start of image puts them in front of the image's own
  // segments.
  const TBytes source = test::InsertAfterSoi(
      image,
      {test::JpegSegment(0xE1, Bytes(std::string_view("Exif\0\0MM\0\x2A\0\0\0\x08", 14))),
       test::JpegSegment(0xE2, "ICC_PROFILE"), test::JpegSegment(0xE5, "maker"),
       test::JpegSegment(0xEC, "Ducky"), test::AdobeApp13({}), test::JpegSegment(0xEE, "Adobe"),
       test::JpegSegment(0xEF, "app15"), test::JpegSegment(0xFE, "comment")});
  const TBytes copy = StrippedCopy(source);

  std::vector<std::uint8_t> expected_codes = {0xE2, 0xED, 0xEE, 0xEF, 0xFE};
  // The image's JFIF segment, 0xE0, is the only one of its own that goes.
  for (std::uint8_t code : test::MarkerCodes(image)) {
    if (code != 0xE0)
      expected_codes.push_back(code);
  }
  EXPECT_EQ(test::MarkerCodes(copy), expected_codes);
  EXPECT_EQ(test::ScanData(copy), test::ScanData(source));
  EXPECT_EQ(test::ScanData(copy).back(), 0xD9);
  // The kept segments are copied byte for byte, in their order.
  const auto kept = test::WalkSegments(copy);
  // Positions in the copy, not in the source: the Exif segment in front is gone, so the profile
  // moves to 0 and the comment, eighth in the source, to 4.
  EXPECT_EQ(kept[0].data, Bytes("ICC_PROFILE"));
  EXPECT_EQ(kept[4].data, Bytes("comment"));
}

TEST(UploadCopyHead, KeepsTrailingBytesAfterTheImage) {
  const TBytes source = test::Concat({test::MakeTestJpeg(8, 8), Bytes("trailer")});
  EXPECT_EQ(test::ScanData(StrippedCopy(source)), test::ScanData(source));
}

// Where LoadJpegPartially returns false for the same three inputs, this way of copying throws, so
// a caller has no result to test.
TEST(UploadCopyHead, ANonJpegIsRefused) {
  for (const TBytes& bytes : {TBytes{}, TBytes{0xFF}, Bytes("\x89PNG\r\n")}) {
    try {
      StrippedCopy(bytes);
      // Without this line a copy that wrongly succeeds would pass, because the catch block would
      // simply not run.
      ADD_FAILURE() << "accepted " << bytes.size() << " bytes";
    } catch (const EInvalidJPEGHeader& e) {
      EXPECT_STREQ(e.what(), "JPEG header is not valid");
    }
  }
}

TEST(UploadCopyHead, OnlyTheJfifSegmentLeavesAPlainFile) {
  const TBytes source = test::MakeTestJpeg(8, 8);
  // Two marker bytes, two length bytes and 14 bytes of data.
  EXPECT_EQ(StrippedCopy(source).size(), source.size() - 18);
}

TEST(UploadCopyHead, ACopyThatWouldEndInsideItsHeadersIsRefused) {
  // The cut photo gives its tables and no start of scan: nothing an agency
  // could open.
  EXPECT_THROW(StrippedCopy(test::ReadFile(test::Fixture("truncated-canon.jpg"))), EReadError);
  // An end-of-image marker in front of the cut ends the head that is
  // rebuilt; what follows it is copied as it is.
  const TBytes ended = test::Concat({{0xFF, 0xD8},
                                     test::JpegSegment(0xDB, "q"),
                                     {0xFF, 0xD9},
                                     test::JpegSegment(0xE1, "dropped"),
                                     test::JpegSegment(0xFE, "c")});
  // The 0xE1 segment behind the end-of-image marker is dropped and the comment behind it kept, so
  // the choice by code goes on past that marker. With the marker present, a missing start of scan
  // is no error.
  EXPECT_EQ(StrippedCopy(ended), test::Concat({{0xFF, 0xD8},
                                               test::JpegSegment(0xDB, "q"),
                                               {0xFF, 0xD9},
                                               test::JpegSegment(0xFE, "c")}));
}

TEST(UploadCopyHead, SkipsJunkBetweenSegmentsFillBytesAndStandAloneMarkers) {
  const TBytes image = test::MakeTestJpeg(8, 8, false);
  // The restart marker 0xD3 and the marker 0x01 have no length field. Both vanish from the copy,
  // unlike an end-of-image marker, which stays.
  const TBytes source = test::InsertAfterSoi(image, {test::JpegSegment(0xFE, "one"),
                                                     Bytes("junk"),
                                                     {0xFF, 0xFF},
                                                     test::JpegSegment(0xFE, "two"),
                                                     {0xFF, 0xD3, 0xFF, 0x01}});
  const TBytes copy = StrippedCopy(source);
  EXPECT_EQ(copy, test::InsertAfterSoi(
                      image, {test::JpegSegment(0xFE, "one"), test::JpegSegment(0xFE, "two")}));
}

TEST(UploadCopyHead, BrokenStructureRaisesTheFixedErrors) {
  const TBytes head{0xFF, 0xD8};
  try {
    StrippedCopy(test::Concat({head, test::JpegSegment(0xFE, "c"), Bytes("junk to the end")}));
    ADD_FAILURE() << "junk accepted";
  } catch (const EInvalidImage& e) {
    EXPECT_STREQ(e.what(), "Marker expected");
  }
  const TBytes cut = test::JpegSegment(0xFE, "a comment");
  // Cuts inside the length field, after one data byte and after four of nine.
  for (std::size_t keep : {3u, 5u, 8u})
    EXPECT_THROW(StrippedCopy(test::Concat({head, TBytes(cut.begin(), cut.begin() + keep)})),
                 EReadError)
        << keep;
  // The segment would be dropped, but its length must still fit: 0x1000 announces 4094 data bytes,
  // and four are there.
  EXPECT_THROW(StrippedCopy(test::Concat({head, {0xFF, 0xE1, 0x10, 0x00}, Bytes("Exif")})),
               EReadError);
  EXPECT_THROW(StrippedCopy(test::Concat({head, {0xFF, 0xE1, 0x00, 0x00}})), EInvalidJPEGHeader);
  // A start-of-scan segment is taken as it is, but the copy must not carry
  // one that is broken.
  EXPECT_THROW(StrippedCopy(test::Concat({head, {0xFF, 0xDA, 0x00, 0x01, 0x12}})),
               EInvalidJPEGHeader);
  // Length 0x20 asks for 30 data bytes and one is present. The lenient walk merely notes such
  // damage in ScanSegment; here it has to become an exception.
  EXPECT_THROW(StrippedCopy(test::Concat({head, {0xFF, 0xDA, 0x00, 0x20, 0x12}})), EReadError);
}

TEST(UploadCopyHead, ALoneFillByteAtTheEndEndsTheCopy) {
  // The end-of-image marker is needed: without it or a scan, the copy would be refused as ending
  // inside its headers, and the lone FF would not be what is tested.
  const TBytes source =
      test::Concat({{0xFF, 0xD8}, test::JpegSegment(0xFE, "c"), {0xFF, 0xD9, 0xFF}});
  EXPECT_EQ(StrippedCopy(source),
            test::Concat({{0xFF, 0xD8}, test::JpegSegment(0xFE, "c"), {0xFF, 0xD9}}));
}

TEST(UploadCopyHead, EachSegmentIsKeptOrDroppedByItsCode) {
  // The start-of-scan segment has length 2 and thus no data, so 0x77 is already image data and is
  // copied with the tail. The stray "j" goes with the 0xE1 segment.
  const TBytes bytes = test::Concat({{0xFF, 0xD8},
                                     test::JpegSegment(0xE1, "x"),
                                     Bytes("j"),
                                     test::JpegSegment(0xDB, "q"),
                                     {0xFF, 0xDA, 0x00, 0x02, 0x77}});
  EXPECT_EQ(
      StrippedCopy(bytes),
      test::Concat({{0xFF, 0xD8}, test::JpegSegment(0xDB, "q"), {0xFF, 0xDA, 0x00, 0x02, 0x77}}));
}

TEST(UploadCopyHead, RealFilesKeepTheirImageDataAndLoseExifAndXmp) {
  for (const char* name :
       {"app13-iptc-between-resources.jpg", "iptc-latin1-trailer.jpg", "iptc-utf8-xmp.jpg",
        "xmp-xapmeta-iptc.jpg", "progressive-small.jpg", "two-app13-both-iptc.jpg"}) {
    // Names the fixture in a failure message, since the same checks run for six files.
    SCOPED_TRACE(name);
    const TBytes original = test::ReadFile(test::Fixture(name));
    const TBytes copy = StrippedCopy(original);
    // Compared with the file as read from disk, so a tail offset that is wrong by even one byte
    // would show.
    EXPECT_EQ(test::ScanData(copy), test::ScanData(original));
    for (const auto& s : test::WalkSegments(copy))
      EXPECT_TRUE(s.code != 0xE0 && s.code != 0xE1 && !(s.code >= 0xE3 && s.code <= 0xEC));
  }
}

TEST(UploadCopyHead, AMissingFileNamesThePath) {
  try {
    // Opening the source already throws, before a head is built, and the message has to contain
    // the path.
    TFileSource source("/nonexistent/kovra/photo.jpg");
    ADD_FAILURE();
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/kovra/photo.jpg"), std::string::npos);
  }
}

}  // namespace
}  // namespace kovra
