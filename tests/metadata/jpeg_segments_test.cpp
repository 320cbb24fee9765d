/*
 * Checks how a JPEG's headers are split into segments, how damage in them is reported, and how
 * single segments are written. WalkJpegSegments only records where and why it stopped, in End and
 * EndOffset; TJpegHead is built over a byte source without throwing, and its Check() turns a bad
 * ending into an exception. Strict mode stops at the first thing that does not belong in a photo's
 * head, while Lenient mode steps over it, as a copy needs. Expected offsets come from a separate
 * walker in the test support code or are summed by hand from segment sizes, where a segment takes
 * 4 bytes plus its data.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/kovra_byte_source.h"
#include "base/kovra_errors.h"
#include "metadata/kovra_jpeg_head.h"
#include "metadata/kovra_jpeg_segments.h"
#include "metadata/kovra_jpeg_walk.h"
#include "tests/support/kovra_test_jpeg.h"

namespace kovra {
namespace {

using test::Bytes;
using test::TBytes;

TJpegWalk Walk(const TBytes& bytes, TJpegWalkMode mode = TJpegWalkMode::Strict) {
  return WalkJpegSegments(bytes, mode);
}

std::vector<std::uint8_t> Codes(const TJpegWalk& walk) {
  std::vector<std::uint8_t> codes;
  for (const auto& s : walk.Segments)
    codes.push_back(s.Marker);
  return codes;
}

// Cuts out the range from DataOffset() up to, but not including, End(), so the marker and length
// field are left out.
TBytes PayloadOf(const TBytes& bytes, const TJpegSegment& s) {
  return TBytes(bytes.begin() + static_cast<std::ptrdiff_t>(s.DataOffset()),
                bytes.begin() + static_cast<std::ptrdiff_t>(s.End()));
}

// Built on the first call and shared by the tests, hence const. Position 20 is the 2-byte start of
// image plus those 18 bytes.
const TBytes& SampleJpeg() {
  static const TBytes jpeg = test::InsertSegments(
      test::MakeTestJpeg(16, 8), 20,  // after the 18-byte JFIF segment
      {test::JpegSegment(0xE1, Bytes(std::string_view("Exif\0\0MM\0\x2A\0\0\0\x08", 14))),
       test::AdobeApp13({test::AdobeBlockBytes(0x0404, "", test::IptcDataset(2, 5, "Title"))}),
       test::JpegSegment(0xFE, "a comment")});
  return jpeg;
}

TEST(JpegWalk, FindsEverySegmentWhereAnIndependentWalkDoes) {
  const TBytes& jpeg = SampleJpeg();
  const TJpegWalk walk = Walk(jpeg);
  const auto walked = test::WalkSegments(jpeg);
  // This must be an ASSERT: the loop below uses one index for both lists, and unequal lengths
  // would read past the end of walked.
  ASSERT_EQ(Codes(walk), test::MarkerCodes(jpeg));
  ASSERT_EQ(walk.Segments.back().Marker, jm::kSOS);
  EXPECT_EQ(walk.End, TJpegWalkEnd::Scan);
  EXPECT_EQ(walk.EndOffset, walk.Segments.back().End()) << "the image data begins there";
  for (std::size_t i = 0; i < walk.Segments.size(); ++i) {
    SCOPED_TRACE(i);
    const TJpegSegment& s = walk.Segments[i];
    EXPECT_EQ(s.Offset, walked[i].offset);
    EXPECT_EQ(PayloadOf(jpeg, s), walked[i].data);
    EXPECT_EQ(s.DataOffset(), s.Offset + 4);
    EXPECT_EQ(s.Gap, s.Offset) << "no fill bytes";
    // Each segment ends where the gap of the next one starts, so the segments cover the headers
    // without a hole. The last one has no successor to compare with.
    if (i + 1 < walk.Segments.size()) {
      EXPECT_EQ(s.End(), walk.Segments[i + 1].Gap);
    }
  }
}

TEST(JpegWalk, TheHeadNamesItsMetadataSegmentsAndFrame) {
  // SampleJpeg already holds an Exif segment further back, so this gives the file two and shows
  // that the first is taken. The new one is 4 + 10 = 14 bytes long and starts at 2, which puts the
  // XMP segment at 16.
  const TBytes jpeg = test::InsertAfterSoi(
      SampleJpeg(),
      {test::JpegSegment(0xE1, Bytes(std::string_view("Exif\0\0II\x2A\0", 10))),
       test::JpegSegment(0xE1, Bytes(std::string_view("http://ns.adobe.com/xap/1.0/\0<x/>", 33)))});
  TMemorySource source(jpeg);
  const TJpegHead head(source, TJpegPolicy::Save);
  EXPECT_NO_THROW(head.Check());
  ASSERT_NE(head.ExifSegment(), nullptr);
  EXPECT_EQ(head.ExifSegment()->Offset, 2u) << "the first Exif segment";
  ASSERT_NE(head.XMPSegment(), nullptr);
  EXPECT_EQ(head.XMPSegment()->Offset, 16u);
  EXPECT_EQ(head.FrameSize(), (TImageSize{16, 8}));
  // The image data begins behind the 14 bytes of the start-of-scan segment.
  EXPECT_EQ(head.TailOffset(), jpeg.size() - test::ScanData(jpeg).size() + 14);
}

TEST(JpegWalk, AHeadWithoutStartOfImageIsRefused) {
  // Empty input, half a marker, an end of image in place of the start, the two bytes swapped, and
  // another format's signature.
  const std::vector<TBytes> cases = {{}, {0xFF}, {0xFF, 0xD9}, {0xD8, 0xFF}, Bytes("GIF89a")};
  for (const auto& bytes : cases) {
    for (const TJpegPolicy policy : {TJpegPolicy::Save, TJpegPolicy::UploadCopy}) {
      TMemorySource source(bytes);
      // Building the head does not throw even on these bytes. IsJpeg() can be asked first, and
      // only Check() raises the error.
      const TJpegHead head(source, policy);
      EXPECT_FALSE(head.IsJpeg());
      try {
        head.Check();
        ADD_FAILURE() << "accepted " << bytes.size() << " bytes";
      } catch (const EInvalidJPEGHeader& e) {
        EXPECT_STREQ(e.what(), "JPEG header is not valid");
      }
    }
  }
}

TEST(JpegWalk, FillBytesStayOutsideTheSegment) {
  // The segment brings its own FF, so four FF bytes stand at offsets 2 to 5 and the last one
  // belongs to the marker.
  const TBytes jpeg = test::Concat({{0xFF, 0xD8, 0xFF, 0xFF, 0xFF},
                                    test::JpegSegment(0xE1, "xyz"),
                                    test::JpegSegment(0xDA, "scan"),
                                    {0x12, 0x34, 0xFF, 0xD9}});
  const TJpegWalk walk = Walk(jpeg);
  ASSERT_EQ(Codes(walk), (std::vector<std::uint8_t>{jm::kAPP1, jm::kSOS}));
  EXPECT_EQ(walk.Segments[0].Gap, 2u) << "the fill bytes come in front of the segment";
  EXPECT_EQ(walk.Segments[0].Offset, 5u) << "the FF right in front of the code";
  EXPECT_EQ(PayloadOf(jpeg, walk.Segments[0]), Bytes("xyz"));
  EXPECT_EQ(walk.Segments[0].End(), walk.Segments[1].Gap);
}

TEST(JpegWalk, StandAloneMarkersHaveNoLengthField) {
  // TEM and a restart marker in front of a segment: their next two bytes are
  // the next marker, not a length.
  const TBytes jpeg = test::Concat(
      {{0xFF, 0xD8, 0xFF, 0x01, 0xFF, 0xD3}, test::JpegSegment(0xFE, "c"), {0xFF, 0xD9}});
  // The markers stand at 2 and 4, the comment at 6 with 5 bytes, and the end of image at 11, so
  // the walk ends at 13, the size of the file.
  const TJpegWalk walk = Walk(jpeg);
  ASSERT_EQ(Codes(walk), (std::vector<std::uint8_t>{0x01, 0xD3, jm::kCOM, jm::kEOI}));
  for (const auto& s : walk.Segments) {
    EXPECT_EQ(s.Standalone, s.Marker != jm::kCOM);
    if (s.Standalone) {
      EXPECT_EQ(s.Length, 0u);
      EXPECT_EQ(s.End(), s.Offset + 2);
    }
  }
  EXPECT_EQ(walk.Segments[2].Offset, 6u);
  EXPECT_EQ(walk.End, TJpegWalkEnd::EndOfImage);
  EXPECT_EQ(walk.EndOffset, jpeg.size());
}

TEST(JpegWalk, NothingAfterTheStartOfScanIsASegment) {
  // A scan whose image data begins with bytes that look like an APP13
  // segment: they are image data, and a rewrite must not touch them.
  const TBytes jpeg = test::Concat({{0xFF, 0xD8},
                                    test::JpegSegment(0xDA, "scan header"),
                                    test::AdobeApp13({}),
                                    {0x12, 0xFF, 0xD9}});
  for (const auto mode : {TJpegWalkMode::Strict, TJpegWalkMode::Lenient}) {
    const TJpegWalk walk = Walk(jpeg, mode);
    EXPECT_EQ(Codes(walk), (std::vector<std::uint8_t>{jm::kSOS}));
    EXPECT_EQ(walk.End, TJpegWalkEnd::Scan);
    // Start of image 2, marker and length field 4, and the 11 characters of "scan header": the
    // walk stops at 17, where the lookalike segment begins.
    EXPECT_EQ(walk.EndOffset, 2u + 4 + 11);
  }
}

TEST(JpegWalk, EndOfImageInFrontOfTheScanEndsAPhotosHeadOnly) {
  const TBytes jpeg = test::Concat(
      {{0xFF, 0xD8, 0xFF, 0xD9}, test::JpegSegment(0xFE, "after"), test::JpegSegment(0xDA, "s")});
  const TJpegWalk strict = Walk(jpeg);
  EXPECT_EQ(Codes(strict), (std::vector<std::uint8_t>{jm::kEOI}));
  EXPECT_EQ(strict.End, TJpegWalkEnd::EndOfImage);
  // The strict walk stops right behind the marker, at 2 + 2 bytes, and leaves the comment and the
  // scan outside the head.
  EXPECT_EQ(strict.EndOffset, 4u);
  const TJpegWalk lenient = Walk(jpeg, TJpegWalkMode::Lenient);
  EXPECT_EQ(Codes(lenient), (std::vector<std::uint8_t>{jm::kEOI, jm::kCOM, jm::kSOS}));
  EXPECT_EQ(lenient.End, TJpegWalkEnd::Scan);
}

TEST(JpegWalk, BytesThatAreNoMarkerEndAPhotosHeadAndAreSkippedInACopy) {
  const TBytes jpeg = test::Concat({{0xFF, 0xD8},
                                    test::JpegSegment(0xFE, "c"),
                                    Bytes("junk"),
                                    {0xFF, 0xFF},
                                    test::JpegSegment(0xE2, "icc"),
                                    test::JpegSegment(0xDA, "s")});
  const TJpegWalk strict = Walk(jpeg);
  EXPECT_EQ(Codes(strict), (std::vector<std::uint8_t>{jm::kCOM}));
  EXPECT_EQ(strict.End, TJpegWalkEnd::NotAMarker);
  // The start of image and a 5-byte comment segment, so the stop is at the "j" of the junk.
  EXPECT_EQ(strict.EndOffset, 2u + 5);
  const TJpegWalk lenient = Walk(jpeg, TJpegWalkMode::Lenient);
  ASSERT_EQ(Codes(lenient), (std::vector<std::uint8_t>{jm::kCOM, jm::kAPP2, jm::kSOS}));
  EXPECT_EQ(lenient.Segments[1].Gap, 7u) << "the junk and the fill bytes lie in the gap";
  // The gap opens at 7 with four junk bytes and two fill bytes, and the segment's own FF follows
  // at 13.
  EXPECT_EQ(lenient.Segments[1].Offset, 7u + 4 + 2);

  const TBytes no_marker = test::Concat({{0xFF, 0xD8}, test::JpegSegment(0xFE, "c"), Bytes("x")});
  // When no marker follows at all, the lenient walk cannot step over the junk to anything. It ends
  // as NoMarker, which Check() reports as EInvalidImage.
  EXPECT_EQ(Walk(no_marker, TJpegWalkMode::Lenient).End, TJpegWalkEnd::NoMarker);
  TMemorySource source(no_marker);
  const TJpegHead head(source, TJpegPolicy::UploadCopy);
  try {
    head.Check();
    ADD_FAILURE() << "no marker to the end";
  } catch (const EInvalidImage& e) {
    EXPECT_STREQ(e.what(), "Marker expected");
  }
}

TEST(JpegWalk, ADamagedStartOfScanIsOnlyNotedInACopy) {
  const TBytes head = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x03, 'c'};
  // The first length is 1, too small to count its own two bytes. The second is 32 with a single
  // data byte present. The third has only one of its two length bytes.
  const struct {
    const char* name;
    TBytes scan;
    TJpegWalkEnd noted;
  } cases[] = {
      {"length below 2", {0xFF, 0xDA, 0x00, 0x01, 0x12}, TJpegWalkEnd::BadLength},
      {"cut", {0xFF, 0xDA, 0x00, 0x20, 0x12}, TJpegWalkEnd::Cut},
      {"no length", {0xFF, 0xDA, 0x00}, TJpegWalkEnd::Cut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TBytes jpeg = test::Concat({head, c.scan});
    const TJpegWalk lenient = Walk(jpeg, TJpegWalkMode::Lenient);
    // Lenient mode still reports that a scan was reached and keeps the damage apart in
    // ScanSegment; strict mode puts the same value into End itself.
    EXPECT_EQ(lenient.End, TJpegWalkEnd::Scan);
    EXPECT_EQ(lenient.ScanSegment, c.noted);
    // The head is 7 bytes, so this is 9: with no usable length, only the two marker bytes are
    // counted.
    EXPECT_EQ(lenient.EndOffset, head.size() + 2) << "the copy takes it from FF DA on";
    EXPECT_EQ(Walk(jpeg).End, c.noted) << "a photo's head is broken there";
  }
}

TEST(JpegWalk, AStreamCutInsideTheHeadersIsReadAsCutShort) {
  const TBytes& jpeg = SampleJpeg();
  const std::size_t scan = test::ScanData(jpeg).size();
  const std::size_t scan_at = jpeg.size() - scan;
  // Every cut from just after SOI up to the end of the start-of-scan header.
  for (std::size_t cut = 2; cut < scan_at + 14; ++cut) {
    const TBytes bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(cut));
    TMemorySource source(bytes);
    const TJpegHead head(source, TJpegPolicy::Save);
    EXPECT_THROW(head.Check(), EReadError) << "cut at " << cut;
  }
}

TEST(JpegWalk, ALengthFieldBelowTwoIsRefused) {
  // The length field counts its own two bytes, so 2 is the smallest valid value, for a segment
  // without data.
  for (std::uint8_t low : {0, 1}) {
    const TBytes jpeg{0xFF, 0xD8, 0xFF, 0xE1, 0x00, low, 0xFF, 0xD9};
    for (const TJpegPolicy policy : {TJpegPolicy::Save, TJpegPolicy::UploadCopy}) {
      TMemorySource source(jpeg);
      const TJpegHead head(source, policy);
      try {
        head.Check();
        ADD_FAILURE() << "accepted length " << int{low};
      } catch (const EInvalidJPEGHeader& e) {
        EXPECT_EQ(std::string(e.what()),
                  "JPEG segment length is not valid (" + std::to_string(low) + ")");
      }
    }
  }
}

TEST(JpegWalk, AHeadLargerThanTheFirstReadIsReadWhole) {
  // Segments worth more than the first chunk read from a file.
  const TBytes jpeg = test::InsertAfterSoi(test::MakeTestJpeg(16, 8),
                                           {test::JpegSegment(0xE2, std::string(60000, 'a')),
                                            test::JpegSegment(0xE2, std::string(60000, 'b'))});
  test::TTempDir dir;
  test::WriteFile(dir / "big.jpg", jpeg);
  TFileSource source(dir / "big.jpg");
  const TJpegHead head(source, TJpegPolicy::Save);
  EXPECT_NO_THROW(head.Check());
  EXPECT_EQ(head.Segments().size(), test::WalkSegments(jpeg).size());
  EXPECT_EQ(head.TailOffset(), jpeg.size() - test::ScanData(jpeg).size() + 14);
}

TEST(MarkerKinds, LengthlessAndFrameMarkersAreTheListedCodes) {
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would never
  // end.
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    EXPECT_EQ(IsLengthlessMarker(c), c == 0x00 || c == 0x01 || (c >= 0xD0 && c <= 0xD9)) << code;
    // 0xC4 lies in the middle of the frame range but defines Huffman tables, so it must not be
    // taken for a frame. Codes from 0xC8 up do not count as frames here.
    EXPECT_EQ(IsStartOfFrameMarker(c), (c >= 0xC0 && c <= 0xC7 && c != 0xC4)) << code;
  }
}

TEST(WriteJPEGSegment, WritesMarkerLengthAndData) {
  TByteStream out;
  // The length is 3 data bytes plus the field's own 2. An empty segment is still written, with
  // length 2.
  WriteJPEGSegmentToStream(out, 0xE1, Bytes("abc"));
  WriteJPEGSegmentToStream(out, 0xFE, std::span<const std::uint8_t>());
  EXPECT_EQ(out.Buffer(),
            test::Concat({{0xFF, 0xE1, 0x00, 0x05}, Bytes("abc"), {0xFF, 0xFE, 0x00, 0x02}}));
}

TEST(WriteJPEGSegment, StreamFormTakesTheWholeStreamOrALengthFromItsPosition) {
  TByteStream data(Bytes("0123456789"));
  data.Seek(6);
  TByteStream whole;
  // Length 0 stands for the whole stream: all ten digits are written although the position is at
  // 6.
  WriteJPEGSegmentToStream(whole, 0xE2, data, 0);
  EXPECT_EQ(whole.Buffer(), test::JpegSegment(0xE2, "0123456789"));

  data.Seek(2);
  TByteStream part;
  // A length other than 0 counts from the position: 3 bytes from 2 on give "234" and leave the
  // position at 5. Five bytes remain then, so asking for 6 fails.
  WriteJPEGSegmentToStream(part, 0xE2, data, 3);
  EXPECT_EQ(part.Buffer(), test::JpegSegment(0xE2, "234"));
  EXPECT_EQ(data.Position(), 5u);
  EXPECT_THROW(WriteJPEGSegmentToStream(part, 0xE2, data, 6), EReadError);
}

TEST(WriteJPEGSegment, RefusesDataBeyondWhatTheLengthFieldCounts) {
  // The largest length value, 0xFFFF, includes the field itself, which leaves 65533 bytes for
  // data. One byte more gives the 65534 that the error text must name.
  const TBytes fits(kMaxJPEGSegmentData, 0x41);
  TByteStream out;
  WriteJPEGSegmentToStream(out, 0xE1, fits);
  EXPECT_EQ(out.Size(), fits.size() + 4);
  EXPECT_EQ(out.Buffer()[2], 0xFF);
  EXPECT_EQ(out.Buffer()[3], 0xFF);

  const TBytes too_large(kMaxJPEGSegmentData + 1, 0x41);
  TByteStream refused;
  // Bytes already in the stream show that the size is checked before the marker goes out; a late
  // check would leave half a segment behind them.
  refused.Write(Bytes("kept"));
  try {
    WriteJPEGSegmentToStream(refused, 0xE1, too_large);
    ADD_FAILURE() << "wrote a segment whose length wraps around";
  } catch (const EJPEGSegmentTooLarge& e) {
    EXPECT_NE(std::string(e.what()).find("65534"), std::string::npos) << e.what();
  }
  EXPECT_EQ(refused.Buffer(), Bytes("kept")) << "nothing written before the refusal";
  TByteStream big(too_large);
  EXPECT_THROW(WriteJPEGSegmentToStream(refused, 0xE1, big, 0), EJPEGSegmentTooLarge);
}

struct TSavesText {
  std::string text;
  // Not const, so the object handed to TUserJPEGSegment must not be const either.
  void SaveToStream(TByteStream& stream) { stream.Write(text); }
};

TEST(WriteJPEGSegment, UserSegmentFromAnObjectThatSavesItself) {
  TSavesText source{"payload"};
  const TUserJPEGSegment segment(0xEB, source);
  TByteStream out;
  WriteJPEGSegmentToStream(out, segment);
  EXPECT_EQ(out.Buffer(), test::JpegSegment(0xEB, "payload"));
}

TEST(MetadataSegments, AreRecognisedByMarkerAndHeader) {
  using std::string_view_literals::operator""sv;
  struct TCase {
    std::uint8_t marker;
    std::string_view data;
    bool exif, xmp;
  };
  // The sv suffix keeps the zero bytes inside the literals. Exif needs marker 0xE1 and at least 10
  // bytes: "Exif", two zeros, the byte order and the number 42 in that order. XMP needs 0xE1 and
  // the address with its closing zero byte.
  const TCase cases[] = {
      {0xE1, "Exif\0\0II\x2A\0\x08\0\0\0"sv, true, false},
      {0xE1, "Exif\0\0MM\0\x2A\0\0\0\x08"sv, true, false},
      {0xE1, "Exif\0\0MM\x2A\0\0\0\0\x08"sv, false, false},  // magic in the wrong order
      {0xE1, "Exif\0\0II\x2A"sv, false, false},              // 9 bytes
      {0xE2, "Exif\0\0II\x2A\0"sv, false, false},
      {0xE1, "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta"sv, false, true},
      {0xE1, "http://ns.adobe.com/xap/1.0/"sv, false, false},  // no zero byte
      {0xE1, "http://ns.adobe.com/xmp/extension/\0"sv, false, false},
      {0xED, "http://ns.adobe.com/xap/1.0/\0"sv, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.data));
    EXPECT_EQ(IsExifSegment(c.marker, Bytes(c.data)), c.exif);
    EXPECT_EQ(IsXMPSegment(c.marker, Bytes(c.data)), c.xmp);
  }
}

}  // namespace
}  // namespace kovra
