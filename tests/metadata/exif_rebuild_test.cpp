#include <gtest/gtest.h>

#include <string>

#include "metadata/kovra_errors.h"
#include "metadata/kovra_exif.h"
#include "metadata/kovra_jpeg_segments.h"
#include "tests/metadata/exif_test_payloads.h"
#include "tests/support/kovra_test_jpeg.h"

namespace kovra {
namespace {

using test::Bytes;
using test::TBytes;
using Kind = TExifSectionKind;

const TBytes kXmpData =
    test::Concat({Bytes(std::string_view("http://ns.adobe.com/xap/1.0/\0", 29)),
                  Bytes("<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta "
                        "xmlns:x=\"adobe:ns:meta/\"/><?xpacket end=\"w\"?>")});

// The test image without its JFIF segment.
TBytes Plain(int w, int h) {
  return test::MakeTestJpeg(w, h, false);
}

TBytes Rebuild(TExifData& exif, const TBytes& jpeg) {
  TByteStream in(jpeg);
  TByteStream out;
  exif.WriteToStream(in, out);
  return out.TakeBytes();
}

void Load(TExifData& exif, const TBytes& jpeg) {
  TByteStream in(jpeg);
  exif.LoadFromJPEGStream(in);
}

TEST(ExifRebuild, PlacesTheSegmentsAndKeepsTheImageData) {
  const TBytes exif1 = test::JpegSegment(0xE1, testing::SamplePayload(false));
  const TBytes exif2 = test::JpegSegment(0xE1, testing::SamplePayload(true));
  const TBytes jfif =
      test::JpegSegment(0xE0, Bytes(std::string_view("JFIF\0\1\1\0\0\1\0\1\0\0", 14)));
  const TBytes jfxx = test::JpegSegment(0xE0, Bytes(std::string_view("JFXX\0\x13", 6)));
  const TBytes other = test::JpegSegment(0xE1, "http://example.com/other\0");
  const TBytes xmp = test::JpegSegment(0xE1, kXmpData);
  const TBytes jpeg = test::InsertAfterSoi(
      Plain(64, 48), {jfif, test::JpegSegment(0xFE, "comment"), exif1, xmp, other,
                      test::JpegSegment(0xE2, "ICC_PROFILE"), exif2, jfxx, xmp});

  TExifData exif;
  Load(exif, jpeg);
  EXPECT_EQ(exif.ByteOrder(), TExifByteOrder::LittleEndian) << "the first Exif block counts";
  const TBytes out = Rebuild(exif, jpeg);

  const auto segments = test::WalkSegments(out);
  std::vector<std::uint8_t> head;
  for (std::size_t i = 0; i < 10 && i < segments.size(); ++i)
    head.push_back(segments[i].code);
  ASSERT_EQ(head, (std::vector<std::uint8_t>{0xE0, 0xE0, 0xE1, 0xE1, 0xFE, 0xE1, 0xE2, 0xE1, 0xE1,
                                             0xDB}));
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0xD8);
  EXPECT_EQ(segments[0].data, TBytes(jfif.begin() + 4, jfif.end()));
  EXPECT_EQ(segments[1].data, TBytes(jfxx.begin() + 4, jfxx.end()));
  EXPECT_EQ(segments[2].data, exif.BuildExifPayload());
  EXPECT_EQ(segments[3].data, kXmpData) << "an unrequested packet is written as read";
  EXPECT_EQ(segments[7].data, TBytes(exif2.begin() + 4, exif2.end())) << "later Exif stays";
  EXPECT_EQ(segments[8].data, kXmpData) << "later XMP stays";
  EXPECT_EQ(test::ScanData(out), test::ScanData(jpeg));
  EXPECT_FALSE(test::ScanData(out).empty());

  // Rebuilding the result changes nothing more.
  TExifData again;
  Load(again, out);
  EXPECT_EQ(Rebuild(again, out), out);
}

TEST(ExifRebuild, NothingToWriteLeavesAPlainFileAsItWas) {
  for (bool jfif : {false, true}) {
    const TBytes jpeg = test::MakeTestJpeg(32, 16, jfif);
    TExifData exif;
    Load(exif, jpeg);
    EXPECT_TRUE(exif.Empty());
    EXPECT_EQ(Rebuild(exif, jpeg), jpeg);
  }
}

TEST(ExifRebuild, PixelDimensionsFollowTheFrame) {
  const TBytes jpeg =
      test::InsertAfterSoi(Plain(64, 48), {test::JpegSegment(0xE1, testing::SamplePayload(true))});
  TExifData exif;
  Load(exif, jpeg);
  TExifData back;
  Load(back, Rebuild(exif, jpeg));
  std::int64_t w = 0, h = 0;
  const TExifTag* x = back.Section(Kind::Details).Find(exiftag::kPixelXDimension);
  const TExifTag* y = back.Section(Kind::Details).Find(exiftag::kPixelYDimension);
  ASSERT_TRUE(x && y);
  EXPECT_EQ(x->type, tiff::kShort) << "a one-element SHORT stays SHORT";
  ASSERT_TRUE(x->GetInteger(0, back.ByteOrder(), w));
  ASSERT_TRUE(y->GetInteger(0, back.ByteOrder(), h));
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
}

TEST(ExifRebuild, RefusesBeforeWritingAnything) {
  TExifData exif;
  TByteStream out;
  TByteStream not_jpeg(Bytes("GIF89a...."));
  EXPECT_THROW(exif.WriteToStream(not_jpeg, out), EInvalidJPEGHeader);
  EXPECT_EQ(out.Size(), 0u);

  // A block that cannot fit one segment.
  TExifTag big;
  big.id = 0x010E;
  big.type = tiff::kAscii;
  big.data.assign(70000, 'x');
  big.count = static_cast<std::uint32_t>(big.data.size());
  exif.Section(Kind::General).Set(big);
  TByteStream jpeg(Plain(16, 16));
  try {
    exif.WriteToStream(jpeg, out);
    ADD_FAILURE() << "wrote an oversized Exif segment";
  } catch (const EJPEGSegmentTooLarge& e) {
    EXPECT_NE(std::string(e.what()).find("70"), std::string::npos) << e.what();
  }
  EXPECT_EQ(out.Size(), 0u);
}

TEST(ExifRebuild, SaveToJPEGReplacesTheFileOrLeavesIt) {
  test::TTempDir dir;
  const auto path = dir / "photo.jpg";
  const TBytes original = Plain(320, 200);
  test::WriteFile(path, original);

  TExifData exif;
  exif.LoadFromJPEG(path);
  EXPECT_TRUE(exif.Empty());
  exif.CreateThumbnail(DecodeJpegForThumbnail(original, 160, 120), 160, 120);
  exif.SaveToJPEG(path, true);
  EXPECT_FALSE(exif.Modified());

  TExifData back;
  back.LoadFromJPEG(path);
  EXPECT_EQ(back.ByteOrder(), TExifByteOrder::LittleEndian);
  EXPECT_TRUE(back.Section(Kind::General).Empty());
  EXPECT_EQ(back.GetThumbnail().Width(), 160);
  EXPECT_EQ(back.GetThumbnail().Height(), 100);
  EXPECT_TRUE(std::ranges::equal(back.GetThumbnail().Data(), exif.GetThumbnail().Data()));
  EXPECT_EQ(test::ScanData(test::ReadFile(path)), test::ScanData(original));

  // An error leaves the file alone.
  const TBytes before = test::ReadFile(path);
  TExifTag big;
  big.id = 0x010E;
  big.type = tiff::kAscii;
  big.data.assign(66000, 'x');
  big.count = static_cast<std::uint32_t>(big.data.size());
  back.Section(Kind::General).Set(big);
  EXPECT_THROW(back.SaveToJPEG(path), EJPEGSegmentTooLarge);
  EXPECT_EQ(test::ReadFile(path), before);

  EXPECT_THROW(exif.LoadFromJPEG(dir / "missing.jpg"), EFileError);
  test::WriteFile(dir / "text.jpg", Bytes("not a jpeg"));
  EXPECT_THROW(exif.LoadFromJPEG(dir / "text.jpg"), EInvalidJPEGHeader);
  EXPECT_THROW(exif.SaveToJPEG(dir / "text.jpg"), EInvalidJPEGHeader);
}

TEST(ExifRebuild, LoadsAHeadLongerThanTheFirstRead) {
  // Eight 60 kB APP2 segments in front of the Exif block: the loader has to
  // read on past its first 256 kB.
  const TBytes filler = test::JpegSegment(0xE2, TBytes(60000, 0x55));
  const TBytes jpeg = test::InsertAfterSoi(
      Plain(16, 16), {filler, filler, filler, filler, filler, filler, filler, filler,
                      test::JpegSegment(0xE1, testing::SamplePayload(true))});
  test::TTempDir dir;
  test::WriteFile(dir / "long.jpg", jpeg);
  TExifData exif;
  exif.LoadFromJPEG(dir / "long.jpg");
  EXPECT_EQ(exif.ByteOrder(), TExifByteOrder::BigEndian);
  EXPECT_FALSE(exif.GetThumbnail().Empty());
}

TEST(ExifRebuild, TruncatedFilesRaiseReadErrors) {
  const TBytes jpeg = test::InsertAfterSoi(
      Plain(16, 16),
      {test::JpegSegment(0xE1, testing::SamplePayload(false)), test::JpegSegment(0xE1, kXmpData)});
  const std::size_t exif_end = 2 + 4 + testing::SamplePayload(false).size();
  for (std::size_t size = 0; size < jpeg.size(); size += 7) {
    const TBytes cut(jpeg.begin(), jpeg.begin() + size);
    TExifData exif;
    TByteStream in(cut);
    if (size < 2) {
      EXPECT_THROW(exif.LoadFromJPEGStream(in), EInvalidJPEGHeader) << size;
    } else if (size < exif_end) {
      EXPECT_THROW(exif.LoadFromJPEGStream(in), EReadError) << size;
    } else {
      // Cut after the Exif block: either the walk runs out of header bytes or
      // the cut lands in the image data, which the walk never reads.
      try {
        exif.LoadFromJPEGStream(in);
        EXPECT_FALSE(exif.Empty()) << size;
      } catch (const EReadError&) {
      }
    }
  }
}

TEST(ExifRebuild, BrokenByteOrderMarkIsReported) {
  TBytes payload = testing::SamplePayload(false);
  payload[6] = 'X';
  payload[7] = 'X';
  const TBytes jpeg = test::InsertAfterSoi(Plain(16, 16), {test::JpegSegment(0xE1, payload)});
  TExifData exif;
  TByteStream in(jpeg);
  try {
    exif.LoadFromJPEGStream(in);
    ADD_FAILURE() << "loaded a block with mark XX";
  } catch (const EInvalidTIFFData& e) {
    EXPECT_STREQ(e.what(), "Malformed TIFF data");
  }
}

}  // namespace
}  // namespace kovra
