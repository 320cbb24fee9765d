#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

// The Exif block through the rebuild of a file's head: where its segment
// goes, what stays, and what is refused.
#include "base/kovra_errors.h"
#include "metadata/kovra_exif.h"
#include "metadata/kovra_jpeg_segments.h"
#include "tests/metadata/exif_test_payloads.h"
#include "tests/metadata/jpeg_test_util.h"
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

// The file's head rebuilt with its Exif and XMP segments, the Photoshop
// resources left alone, as a stored thumbnail rewrites a photo.
TBytes Rebuild(TJpegMetadata& blocks, const TBytes& jpeg) {
  return test::Rebuilt(jpeg, blocks, test::TRewrite::App1);
}

void Load(TJpegMetadata& blocks, const TBytes& jpeg) {
  test::LoadBlocks(jpeg, blocks);
}

TEST(ExifRebuild, PlacesTheSegmentsAndKeepsTheImageData) {
  const TBytes exif1 = test::JpegSegment(0xE1, test::SamplePayload(false));
  const TBytes exif2 = test::JpegSegment(0xE1, test::SamplePayload(true));
  const TBytes jfif =
      test::JpegSegment(0xE0, Bytes(std::string_view("JFIF\0\1\1\0\0\1\0\1\0\0", 14)));
  const TBytes jfxx = test::JpegSegment(0xE0, Bytes(std::string_view("JFXX\0\x13", 6)));
  const TBytes other = test::JpegSegment(0xE1, "http://example.com/other\0");
  const TBytes xmp = test::JpegSegment(0xE1, kXmpData);
  const TBytes jpeg = test::InsertAfterSoi(
      Plain(64, 48), {jfif, test::JpegSegment(0xFE, "comment"), exif1, xmp, other,
                      test::JpegSegment(0xE2, "ICC_PROFILE"), exif2, jfxx, xmp});

  TJpegMetadata exif_blocks;
  Load(exif_blocks, jpeg);
  TExifData& exif = exif_blocks.Exif;
  EXPECT_EQ(exif.ByteOrder(), TExifByteOrder::LittleEndian) << "the first Exif block counts";
  const TBytes out = Rebuild(exif_blocks, jpeg);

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
  TJpegMetadata again_blocks;
  Load(again_blocks, out);
  EXPECT_EQ(Rebuild(again_blocks, out), out);
}

TEST(ExifRebuild, FillBytesGoWithTheRemovedSegment) {
  // A comment whose data ends in FF, fill bytes, the Exif segment, and after
  // it bytes that are not a marker: left behind, the fill bytes would make
  // them one. The comment must keep its last byte.
  const TBytes comment = test::JpegSegment(0xFE, Bytes("note\xFF"));
  const TBytes exif_segment = test::JpegSegment(0xE1, test::SamplePayload(false));
  const TBytes jpeg =
      test::Concat({{0xFF, 0xD8}, comment, {0xFF, 0xFF, 0xFF}, exif_segment, {0x12, 0x34, 0x56}});
  TJpegMetadata exif_blocks;
  Load(exif_blocks, jpeg);
  const TBytes out = Rebuild(exif_blocks, jpeg);
  const TBytes tail(out.end() - static_cast<std::ptrdiff_t>(comment.size() + 3), out.end());
  EXPECT_EQ(tail, test::Concat({comment, {0x12, 0x34, 0x56}}));
  TJpegMetadata again_blocks;
  EXPECT_NO_THROW(Load(again_blocks, out));
  EXPECT_EQ(Rebuild(again_blocks, out), out);
}

TEST(ExifRebuild, MarkerLookalikesInTheImageDataAreImageData) {
  // Bytes right behind the scan header that read like an APP0 and an Exif
  // APP1: neither is loaded nor moved, the image data stays as it is.
  const TBytes plain = Plain(16, 16);
  const auto segments = test::WalkSegments(plain);
  const auto& sos = segments.back();
  ASSERT_EQ(sos.code, 0xDA);
  const std::size_t scan = sos.offset + 4 + sos.data.size();
  const TBytes jpeg = test::InsertSegments(
      plain, scan,
      {test::JpegSegment(0xE0, "JFIF"), test::JpegSegment(0xE1, test::SamplePayload(true))});
  TJpegMetadata exif_blocks;
  Load(exif_blocks, jpeg);
  TExifData& exif = exif_blocks.Exif;
  EXPECT_TRUE(exif.Empty());
  exif.CreateThumbnail(test::TestPicture(40, 30), 16, 16);
  const TBytes out = Rebuild(exif_blocks, jpeg);
  EXPECT_EQ(test::ScanData(out), test::ScanData(jpeg));
}

TEST(ExifRebuild, NothingToWriteLeavesAPlainFileAsItWas) {
  for (bool jfif : {false, true}) {
    const TBytes jpeg = test::MakeTestJpeg(32, 16, jfif);
    TJpegMetadata exif_blocks;
    Load(exif_blocks, jpeg);
    TExifData& exif = exif_blocks.Exif;
    EXPECT_TRUE(exif.Empty());
    EXPECT_EQ(Rebuild(exif_blocks, jpeg), jpeg);
  }
}

TEST(ExifRebuild, PixelDimensionsFollowTheFrame) {
  const TBytes jpeg =
      test::InsertAfterSoi(Plain(64, 48), {test::JpegSegment(0xE1, test::SamplePayload(true))});
  TJpegMetadata exif_blocks;
  Load(exif_blocks, jpeg);
  TJpegMetadata back_blocks;
  Load(back_blocks, Rebuild(exif_blocks, jpeg));
  TExifData& back = back_blocks.Exif;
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
  TJpegMetadata exif_blocks;
  TExifData& exif = exif_blocks.Exif;
  EXPECT_THROW(Rebuild(exif_blocks, Bytes("GIF89a....")), EInvalidJPEGHeader);

  // A block that cannot fit one segment.
  TExifTag big;
  big.id = 0x010E;
  big.type = tiff::kAscii;
  big.data.assign(70000, 'x');
  big.count = static_cast<std::uint32_t>(big.data.size());
  exif.Section(Kind::General).Set(big);
  try {
    Rebuild(exif_blocks, Plain(16, 16));
    ADD_FAILURE() << "wrote an oversized Exif segment";
  } catch (const EJPEGSegmentTooLarge& e) {
    EXPECT_NE(std::string(e.what()).find("70"), std::string::npos) << e.what();
  }
}

TEST(ExifRebuild, DamagedThumbnailStaysAsItWasOverSaves) {
  // Found by fuzzing with real-world seeds: a thumbnail without its end
  // marker, and a maker note kept at an offset behind where the rewritten
  // thumbnail ends. Every load must give the thumbnail the rewrite was given.
  const TBytes input = test::ReadFile(std::filesystem::path(KOVRA_SOURCE_DIR) /
                                      "fuzz/corpus/exif_block/regression-thumbnail-grows.jpg");
  TJpegMetadata exif_blocks;
  Load(exif_blocks, input);
  TExifData& exif = exif_blocks.Exif;
  const TBytes thumbnail(exif.GetThumbnail().Data().begin(), exif.GetThumbnail().Data().end());
  ASSERT_FALSE(thumbnail.empty());
  TBytes file = input;
  for (int save = 1; save <= 3; ++save) {
    SCOPED_TRACE(save);
    TJpegMetadata current_blocks;
    Load(current_blocks, file);
    const TBytes again = Rebuild(current_blocks, file);
    TJpegMetadata back_blocks;
    Load(back_blocks, again);
    TExifData& back = back_blocks.Exif;
    EXPECT_EQ(TBytes(back.GetThumbnail().Data().begin(), back.GetThumbnail().Data().end()),
              thumbnail);
    if (save > 1) {
      EXPECT_EQ(again, file) << "a second rewrite changes nothing";
    }
    file = again;
  }
}

// A large Exif block (long maker notes, embedded camera data) with a
// thumbnail the program generated: the thumbnail gives way so that the save
// goes through, and every later save too.
TEST(ExifRebuild, AGeneratedThumbnailGivesWayToALargeBlock) {
  TExifData sized;
  sized.CreateThumbnail(test::TestPicture(160, 120), 160, 120);
  const std::size_t thumb = sized.GetThumbnail().Data().size();
  ASSERT_GT(thumb, 2000u);
  struct TCase {
    const char* name;
    std::size_t room;  // what a block without thumbnail leaves of one segment
    bool kept;         // a thumbnail is still written
    bool as_generated;
  };
  const TCase cases[] = {
      {"room enough", thumb + 2000, true, true},
      {"room for a smaller one", thumb / 2, true, false},
      {"no room", 100, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TExifData empty;
    TExifTag note;
    note.id = 0x9286;  // UserComment
    note.type = tiff::kUndefined;
    note.data.assign(1000, 'c');
    note.count = 1000;
    empty.Section(Kind::Details).Set(note);
    const std::size_t base = empty.BuildExifPayload().size();
    note.data.assign(1000 + kMaxJPEGSegmentData - c.room - base, 'c');
    note.count = static_cast<std::uint32_t>(note.data.size());

    TJpegMetadata exif_blocks;
    TExifData& exif = exif_blocks.Exif;
    exif.Section(Kind::Details).Set(note);
    exif.CreateThumbnail(test::TestPicture(160, 120), 160, 120);
    const TBytes generated(exif.GetThumbnail().Data().begin(), exif.GetThumbnail().Data().end());
    TBytes out;
    ASSERT_NO_THROW(out = Rebuild(exif_blocks, Plain(16, 16)));
    TJpegMetadata back_blocks;
    Load(back_blocks, out);
    TExifData& back = back_blocks.Exif;
    EXPECT_EQ(!back.GetThumbnail().Empty(), c.kept);
    EXPECT_EQ(std::ranges::equal(back.GetThumbnail().Data(), generated), c.as_generated);
    if (c.kept) {
      EXPECT_GT(DecodeJpeg(back.GetThumbnail().Data()).width, 0);
    }
    ASSERT_NE(back.Section(Kind::Details).Find(0x9286), nullptr);
    EXPECT_EQ(back.Section(Kind::Details).Find(0x9286)->data, note.data);
    // The next save of the same photo goes through too, with the same result.
    EXPECT_EQ(Rebuild(exif_blocks, Plain(16, 16)), out);
  }
}

TEST(ExifRebuild, SavingReplacesTheFileOrLeavesIt) {
  test::TTempDir dir;
  const auto path = dir / "photo.jpg";
  const TBytes original = Plain(320, 200);
  test::WriteFile(path, original);

  TJpegMetadata blocks;
  test::LoadBlocks(path, blocks);
  TExifData& exif = blocks.Exif;
  EXPECT_TRUE(exif.Empty());
  exif.CreateThumbnail(DecodeJpegForThumbnail(original, 160, 120), 160, 120);
  test::SaveBlocks(path, blocks, test::TRewrite::App1);

  TJpegMetadata back_blocks;
  test::LoadBlocks(path, back_blocks);
  TExifData& back = back_blocks.Exif;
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
  EXPECT_THROW(test::SaveBlocks(path, back_blocks, test::TRewrite::App1), EJPEGSegmentTooLarge);
  EXPECT_EQ(test::ReadFile(path), before);

  EXPECT_THROW(test::LoadBlocks(dir / "missing.jpg", blocks), EFileError);
  test::WriteFile(dir / "text.jpg", Bytes("not a jpeg"));
  EXPECT_THROW(test::LoadBlocks(dir / "text.jpg", blocks), EInvalidJPEGHeader);
  EXPECT_THROW(test::SaveBlocks(dir / "text.jpg", blocks), EInvalidJPEGHeader);
  EXPECT_EQ(test::ReadFile(dir / "text.jpg"), Bytes("not a jpeg"));
}

TEST(ExifRebuild, LoadsAHeadLongerThanTheFirstRead) {
  // Eight 60 kB APP2 segments in front of the Exif block: the loader has to
  // read on past its first 256 kB.
  const TBytes filler = test::JpegSegment(0xE2, TBytes(60000, 0x55));
  const TBytes jpeg = test::InsertAfterSoi(
      Plain(16, 16), {filler, filler, filler, filler, filler, filler, filler, filler,
                      test::JpegSegment(0xE1, test::SamplePayload(true))});
  test::TTempDir dir;
  test::WriteFile(dir / "long.jpg", jpeg);
  TJpegMetadata blocks;
  test::LoadBlocks(dir / "long.jpg", blocks);
  EXPECT_EQ(blocks.Exif.ByteOrder(), TExifByteOrder::BigEndian);
  EXPECT_FALSE(blocks.Exif.GetThumbnail().Empty());
}

TEST(ExifRebuild, TruncatedFilesRaiseReadErrors) {
  const TBytes jpeg = test::InsertAfterSoi(
      Plain(16, 16),
      {test::JpegSegment(0xE1, test::SamplePayload(false)), test::JpegSegment(0xE1, kXmpData)});
  const std::size_t exif_end = 2 + 4 + test::SamplePayload(false).size();
  for (std::size_t size = 0; size < jpeg.size(); size += 7) {
    const TBytes cut(jpeg.begin(), jpeg.begin() + size);
    TJpegMetadata blocks;
    if (size < 2) {
      EXPECT_THROW(Load(blocks, cut), EInvalidJPEGHeader) << size;
    } else if (size < exif_end) {
      EXPECT_THROW(Load(blocks, cut), EReadError) << size;
    } else {
      // Cut after the Exif block: either the walk runs out of header bytes or
      // the cut lands in the image data, which the walk never reads.
      try {
        Load(blocks, cut);
        EXPECT_FALSE(blocks.Exif.Empty()) << size;
      } catch (const EReadError&) {
      }
    }
  }
}

TEST(ExifRebuild, RealFilesLoadAndRebuildKeepingTheirImageData) {
  for (const char* name :
       {"app13-iptc-between-resources.jpg", "apple-makernote-bigendian.jpg", "canon-makernote.jpg",
        "iptc-latin1-trailer.jpg", "iptc-utf8-xmp.jpg", "iptc-xmp-mwg.jpg", "iptc-xmp-trailer.jpg",
        "nikon-makernote-bigendian.jpg", "progressive-small.jpg", "two-app13-both-iptc.jpg",
        "xmp-without-xpacket.jpg", "xmp-xapmeta-iptc.jpg"}) {
    SCOPED_TRACE(name);
    const TBytes original = test::ReadFile(test::Fixture(name));
    TJpegMetadata exif_blocks;
    ASSERT_NO_THROW(test::LoadBlocks(test::Fixture(name), exif_blocks));
    TExifData& exif = exif_blocks.Exif;
    EXPECT_NO_THROW(exif_blocks.XMP.Packet());
    const TBytes out = Rebuild(exif_blocks, original);
    EXPECT_EQ(test::ScanData(out), test::ScanData(original));
    TJpegMetadata again_blocks;
    ASSERT_NO_THROW(Load(again_blocks, out));
    const TExifData& again = again_blocks.Exif;
    EXPECT_EQ(again.Empty(), exif.Empty());
    EXPECT_EQ(again.GetDetailsDateTime(exiftag::kDateTimeOriginal),
              exif.GetDetailsDateTime(exiftag::kDateTimeOriginal));
  }
}

TEST(ExifRebuild, ACameraFileCutInItsHeaderSegmentsIsAReadError) {
  // The file ends inside a Huffman table, before its scan: the walk runs out
  // of bytes, even though the Exif block in front is whole.
  TJpegMetadata blocks;
  EXPECT_THROW(test::LoadBlocks(test::Fixture("truncated-canon.jpg"), blocks), EReadError);
  EXPECT_THROW(Rebuild(blocks, test::ReadFile(test::Fixture("truncated-canon.jpg"))), EReadError);
}

TEST(ExifRebuild, BrokenByteOrderMarkIsReported) {
  TBytes payload = test::SamplePayload(false);
  payload[6] = 'X';
  payload[7] = 'X';
  const TBytes jpeg = test::InsertAfterSoi(Plain(16, 16), {test::JpegSegment(0xE1, payload)});
  TJpegMetadata blocks;
  try {
    Load(blocks, jpeg);
    ADD_FAILURE() << "loaded a block with mark XX";
  } catch (const EInvalidTIFFData& e) {
    EXPECT_STREQ(e.what(), "Malformed TIFF data");
  }
}

}  // namespace
}  // namespace kovra
