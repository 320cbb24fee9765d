#include <gtest/gtest.h>

#include <string>

#include "base/kovra_errors.h"
#include "metadata/kovra_jpeg_segments.h"
#include "tests/support/kovra_test_jpeg.h"

namespace kovra {
namespace {

using test::Bytes;
using test::TBytes;

std::vector<TFoundJPEGSegment> Collect(TByteStream& stream, TJPEGMarkers markers) {
  std::vector<TFoundJPEGSegment> found;
  auto parser = JPEGHeader(stream, markers);
  while (parser.MoveNext())
    found.push_back(parser.Current());
  return found;
}

std::vector<TFoundJPEGSegment> Collect(const TBytes& bytes, TJPEGMarkers markers) {
  TByteStream stream(bytes);
  return Collect(stream, markers);
}

std::vector<std::uint8_t> Codes(const std::vector<TFoundJPEGSegment>& found) {
  std::vector<std::uint8_t> codes;
  for (const auto& s : found)
    codes.push_back(s.MarkerNum);
  return codes;
}

const TBytes& SampleJpeg() {
  static const TBytes jpeg = test::InsertSegments(
      test::MakeTestJpeg(16, 8), 20,  // after the 18-byte JFIF segment
      {test::JpegSegment(0xE1, Bytes(std::string_view("Exif\0\0MM\0\x2A\0\0\0\x08", 14))),
       test::AdobeApp13({test::AdobeBlockBytes(0x0404, "", test::IptcDataset(2, 5, "Title"))}),
       test::JpegSegment(0xFE, "a comment")});
  return jpeg;
}

TEST(JPEGHeaderParser, FindsEverySegmentWhereAnIndependentWalkDoes) {
  const TBytes& jpeg = SampleJpeg();
  auto found = Collect(jpeg, TJPEGMarkers::All());
  const auto walked = test::WalkSegments(jpeg);
  // After the scan the image data is searched for the end of image.
  ASSERT_EQ(found.back().MarkerNum, jm::kEOI);
  EXPECT_EQ(found.back().Offset, jpeg.size() - 2);
  found.pop_back();
  ASSERT_EQ(Codes(found), test::MarkerCodes(jpeg));
  ASSERT_EQ(found.back().MarkerNum, jm::kSOS);
  for (std::size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(found[i].Offset, walked[i].offset);
    EXPECT_EQ(found[i].Data, walked[i].data);
    EXPECT_EQ(found[i].OffsetOfData, found[i].Offset + 4);
    EXPECT_EQ(found[i].TotalSize, found[i].Data.size() + 4);
    if (i + 1 < found.size()) {
      EXPECT_EQ(found[i].Offset + found[i].TotalSize, found[i + 1].Offset);
    }
  }
}

TEST(JPEGHeaderParser, YieldsOnlyTheAskedMarkers) {
  const auto found = Collect(SampleJpeg(), {jm::kAPP13, jm::kCOM});
  ASSERT_EQ(Codes(found), (std::vector<std::uint8_t>{jm::kAPP13, jm::kCOM}));
  EXPECT_EQ(found[1].Data, Bytes("a comment"));
  EXPECT_TRUE(Collect(SampleJpeg(), {0xE5}).empty());
}

TEST(JPEGHeaderParser, RefusesAStreamWithoutStartOfImage) {
  const std::vector<TBytes> cases = {{}, {0xFF}, {0xFF, 0xD9}, {0xD8, 0xFF}, Bytes("GIF89a")};
  for (const auto& bytes : cases) {
    TByteStream stream(bytes);
    try {
      JPEGHeader(stream, TJPEGMarkers::All());
      ADD_FAILURE() << "accepted " << bytes.size() << " bytes";
    } catch (const EInvalidJPEGHeader& e) {
      EXPECT_STREQ(e.what(), "JPEG header is not valid");
    }
  }
}

TEST(JPEGHeaderParser, StartsAtTheStreamPosition) {
  const TBytes bytes = test::Concat({Bytes("junk"), SampleJpeg()});
  TByteStream stream(bytes);
  stream.Seek(4);
  EXPECT_TRUE(HasJPEGHeader(stream));
  EXPECT_EQ(stream.Position(), 4u) << "HasJPEGHeader leaves the position";
  const auto found = Collect(stream, {jm::kCOM});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Offset, 4 + Collect(SampleJpeg(), {jm::kCOM})[0].Offset);
  stream.Seek(0);
  EXPECT_FALSE(HasJPEGHeader(stream));
}

TEST(JPEGHeaderParser, FillBytesStayOutsideTheSegment) {
  const TBytes jpeg = test::Concat({{0xFF, 0xD8, 0xFF, 0xFF, 0xFF},
                                    test::JpegSegment(0xE1, "xyz"),
                                    test::JpegSegment(0xDA, "scan"),
                                    {0x12, 0x34, 0xFF, 0xD9}});
  const auto found = Collect(jpeg, TJPEGMarkers::All());
  ASSERT_EQ(Codes(found), (std::vector<std::uint8_t>{jm::kAPP1, jm::kSOS, jm::kEOI}));
  EXPECT_EQ(found[0].Offset, 5u) << "the FF right in front of the code";
  EXPECT_EQ(found[0].Data, Bytes("xyz"));
  EXPECT_EQ(found[0].Offset + found[0].TotalSize, found[1].Offset);
}

TEST(JPEGHeaderParser, StandAloneMarkersHaveNoLengthField) {
  // TEM and a restart marker in front of a segment: their next two bytes are
  // the next marker, not a length.
  const TBytes jpeg = test::Concat(
      {{0xFF, 0xD8, 0xFF, 0x01, 0xFF, 0xD3}, test::JpegSegment(0xFE, "c"), {0xFF, 0xD9}});
  const auto found = Collect(jpeg, TJPEGMarkers::All());
  ASSERT_EQ(Codes(found), (std::vector<std::uint8_t>{0x01, 0xD3, jm::kCOM, jm::kEOI}));
  for (const auto& s : found) {
    if (s.MarkerNum != jm::kCOM) {
      EXPECT_TRUE(s.Data.empty());
      EXPECT_EQ(s.TotalSize, 2u);
    }
  }
  EXPECT_EQ(found[2].Offset, 6u);
}

TEST(JPEGHeaderParser, SearchesTheImageDataForEndOfImageOnlyWhenAsked) {
  const TBytes jpeg = test::Concat({test::MakeTestJpeg(8, 8), Bytes("trailer")});
  const std::size_t eoi = jpeg.size() - 7 - 2;
  ASSERT_EQ(jpeg[eoi + 1], 0xD9);

  const auto with_eoi = Collect(jpeg, {jm::kEOI});
  ASSERT_EQ(with_eoi.size(), 1u);
  EXPECT_EQ(with_eoi[0].Offset, eoi);
  EXPECT_EQ(with_eoi[0].TotalSize, 2u);
  EXPECT_TRUE(with_eoi[0].Data.empty());

  EXPECT_EQ(Codes(Collect(jpeg, {jm::kSOS, jm::kEOI})),
            (std::vector<std::uint8_t>{jm::kSOS, jm::kEOI}));
  EXPECT_TRUE(Collect(jpeg, {0xE5}).empty());

  const TBytes no_end(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(eoi));
  EXPECT_TRUE(Collect(no_end, {jm::kEOI}).empty()) << "image data cut before its end";
}

TEST(JPEGHeaderParser, NothingAfterTheStartOfScanIsASegment) {
  // A scan whose image data begins with bytes that look like an APP13 segment:
  // they are image data, and a rewrite must not touch them.
  const TBytes jpeg = test::Concat({{0xFF, 0xD8},
                                    test::JpegSegment(0xDA, "scan header"),
                                    test::AdobeApp13({}),
                                    {0x12, 0xFF, 0xD9}});
  EXPECT_EQ(Codes(Collect(jpeg, TJPEGMarkers::All())),
            (std::vector<std::uint8_t>{jm::kSOS, jm::kEOI}));
  EXPECT_TRUE(Collect(jpeg, {jm::kAPP13}).empty());
  const auto eoi = Collect(jpeg, {jm::kAPP13, jm::kEOI});
  ASSERT_EQ(eoi.size(), 1u);
  EXPECT_EQ(eoi[0].Offset, jpeg.size() - 2);
}

TEST(JPEGHeaderParser, EndOfImageInFrontOfTheScanEndsTheWalk) {
  const TBytes jpeg = test::Concat({{0xFF, 0xD8, 0xFF, 0xD9}, test::JpegSegment(0xFE, "after")});
  EXPECT_TRUE(Collect(jpeg, {jm::kCOM}).empty());
  EXPECT_EQ(Codes(Collect(jpeg, TJPEGMarkers::All())), (std::vector<std::uint8_t>{jm::kEOI}));
}

TEST(JPEGHeaderParser, AStreamCutInsideTheHeadersRaisesTheReadError) {
  const TBytes& jpeg = SampleJpeg();
  const std::size_t scan = test::ScanData(jpeg).size();
  const std::size_t scan_at = jpeg.size() - scan;
  // Every cut from just after SOI up to the end of the start-of-scan header.
  for (std::size_t cut = 2; cut < scan_at + 14; ++cut) {
    TByteStream stream(std::span<const std::uint8_t>(jpeg).first(cut));
    EXPECT_THROW(Collect(stream, TJPEGMarkers::All()), EReadError) << "cut at " << cut;
  }
}

TEST(JPEGHeaderParser, ALengthFieldBelowTwoIsRefused) {
  for (std::uint8_t low : {0, 1}) {
    const TBytes jpeg{0xFF, 0xD8, 0xFF, 0xE1, 0x00, low, 0xFF, 0xD9};
    try {
      Collect(jpeg, TJPEGMarkers::All());
      ADD_FAILURE() << "accepted length " << int{low};
    } catch (const EInvalidJPEGHeader& e) {
      EXPECT_EQ(std::string(e.what()),
                "JPEG segment length is not valid (" + std::to_string(low) + ")");
    }
  }
}

TEST(MarkerKinds, LengthlessAndFrameMarkersAreTheListedCodes) {
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    EXPECT_EQ(IsLengthlessMarker(c), c == 0x00 || c == 0x01 || (c >= 0xD0 && c <= 0xD9)) << code;
    EXPECT_EQ(IsStartOfFrameMarker(c), (c >= 0xC0 && c <= 0xC7 && c != 0xC4)) << code;
  }
}

TEST(WriteJPEGSegment, WritesMarkerLengthAndData) {
  TByteStream out;
  WriteJPEGSegmentToStream(out, 0xE1, Bytes("abc"));
  WriteJPEGSegmentToStream(out, 0xFE, std::span<const std::uint8_t>());
  EXPECT_EQ(out.Buffer(),
            test::Concat({{0xFF, 0xE1, 0x00, 0x05}, Bytes("abc"), {0xFF, 0xFE, 0x00, 0x02}}));
}

TEST(WriteJPEGSegment, StreamFormTakesTheWholeStreamOrALengthFromItsPosition) {
  TByteStream data(Bytes("0123456789"));
  data.Seek(6);
  TByteStream whole;
  WriteJPEGSegmentToStream(whole, 0xE2, data, 0);
  EXPECT_EQ(whole.Buffer(), test::JpegSegment(0xE2, "0123456789"));

  data.Seek(2);
  TByteStream part;
  WriteJPEGSegmentToStream(part, 0xE2, data, 3);
  EXPECT_EQ(part.Buffer(), test::JpegSegment(0xE2, "234"));
  EXPECT_EQ(data.Position(), 5u);
  EXPECT_THROW(WriteJPEGSegmentToStream(part, 0xE2, data, 6), EReadError);
}

TEST(WriteJPEGSegment, RefusesDataBeyondWhatTheLengthFieldCounts) {
  const TBytes fits(kMaxJPEGSegmentData, 0x41);
  TByteStream out;
  WriteJPEGSegmentToStream(out, 0xE1, fits);
  EXPECT_EQ(out.Size(), fits.size() + 4);
  EXPECT_EQ(out.Buffer()[2], 0xFF);
  EXPECT_EQ(out.Buffer()[3], 0xFF);

  const TBytes too_large(kMaxJPEGSegmentData + 1, 0x41);
  TByteStream refused;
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
