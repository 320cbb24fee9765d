/*
 * Builds JPEG heads segment by segment, sends them through loading and rewriting of the IPTC block
 * and examines the bytes that come out. LoadedFromJpeg reads a block, Rewritten puts one back, and
 * App13Segments and ResourceRuns show how the result is laid out; comparing ScanData shows that
 * the compressed image did not change. Resource 0x0404 is the IPTC block, while others such as
 * 0x03ED are neighbours that must survive. The last group works on disk, where a failed save must
 * leave the old file as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// The IPTC block in a JPEG: found among the Photoshop resources of the head,
// and written back where it stands (or as a new APP13 segment) when the head
// is rebuilt.
#include "base/kovra_errors.h"
#include "metadata/kovra_adobe.h"
#include "metadata/kovra_iptc.h"
#include "metadata/kovra_jpeg_segments.h"
#include "tests/metadata/jpeg_test_util.h"
#include "tests/support/kovra_test_jpeg.h"

namespace kovra {
namespace {

using test::Bytes;
using test::IptcDataset;
using test::TBytes;

// Fourteen bytes: the 13 characters and the NUL that belongs to the header. Built without a
// length, the view would lose the NUL.
const std::string_view kPhotoshop3(std::string_view("Photoshop 3.0\0", 14));

// The head rebuilt with the IPTC block only, the Exif and XMP left alone.
TBytes Rewritten(const TIPTCData& data, const TBytes& jpeg) {
  // The other members stay as constructed, so the TRewrite::IPTC flag matters: it names the one
  // part of blocks that is to be used.
  TJpegMetadata blocks;
  blocks.IPTC = data;
  return test::Rebuilt(jpeg, blocks, test::TRewrite::IPTC);
}

// Starts from a new TJpegMetadata, so the result comes from jpeg alone. Exceptions pass through,
// and several tests expect them.
TIPTCData LoadedFromJpeg(const TBytes& jpeg) {
  TJpegMetadata blocks;
  test::LoadBlocks(jpeg, blocks);
  return blocks.IPTC;
}

// The runs of Photoshop resources of a JPEG's head.
std::vector<TAdobeResourceRun> ResourceRuns(const TBytes& jpeg) {
  TMemorySource source(jpeg);
  const TJpegHead head(source, TJpegPolicy::Save);
  std::vector<TSegmentView> views;
  // The last member tells whether a segment follows its predecessor directly: Gap equal to Offset
  // means that no bytes lie between them. The first view has no predecessor, and views is still
  // empty when its value is computed, so it gets false.
  for (const TJpegSegment& s : head.Segments())
    views.push_back({s.Marker, head.Payload(s), !views.empty() && s.Gap == s.Offset});
  return FindAdobeResourceRuns(views);
}

// Selects by marker only and keeps the file order, so APP13 segments that do not belong to
// Photoshop are included.
std::vector<test::TSegmentInfo> App13Segments(const TBytes& jpeg) {
  std::vector<test::TSegmentInfo> out;
  for (auto& s : test::WalkSegments(jpeg)) {
    if (s.code == 0xED)
      out.push_back(std::move(s));
  }
  return out;
}

TIPTCData Headline(std::string_view text) {
  TIPTCData data;
  data.SetApplicationString(iptc::kHeadline, text);
  return data;
}

TEST(IPTCRewrite, GoesAfterTheLeadingAPP0AndAPP1WhenThereIsNoAPP13) {
  const TBytes image = test::MakeTestJpeg(16, 16);
  // Offset 20 is the two bytes of SOI plus the 18 bytes of the JFIF APP0 segment, so the two APP1
  // segments land directly behind APP0.
  const TBytes jpeg = test::InsertSegments(
      image, 20,
      {test::JpegSegment(0xE1, Bytes(std::string_view("Exif\0\0MM\0\x2A\0\0\0\x08", 14))),
       test::JpegSegment(0xE1, "http://ns.adobe.com/xap/1.0/\0<x/>")});
  TIPTCData data = Headline("News");
  const TBytes out = Rewritten(data, jpeg);
  const auto codes = test::MarkerCodes(out);
  ASSERT_GE(codes.size(), 5u);
  EXPECT_EQ(std::vector<std::uint8_t>(codes.begin(), codes.begin() + 4),
            (std::vector<std::uint8_t>{0xE0, 0xE1, 0xE1, 0xED}));
  EXPECT_EQ(test::ScanData(out), test::ScanData(jpeg));
  EXPECT_EQ(LoadedFromJpeg(out).GetApplicationString(iptc::kHeadline), "News");
  // Nothing else moved: taking the new segment out gives the input back.
  const auto app13 = App13Segments(out).at(0);
  // The offset is that of the marker. Marker and length field take 4 bytes, so offset + 4 + data
  // size is the first byte behind the segment.
  TBytes without(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(app13.offset));
  without.insert(without.end(),
                 out.begin() + static_cast<std::ptrdiff_t>(app13.offset + 4 + app13.data.size()),
                 out.end());
  EXPECT_EQ(without, jpeg);
}

TEST(IPTCRewrite, ReplacesTheBlockInPlaceAndKeepsOtherResourcesByteForByte) {
  const TBytes resolution = test::AdobeBlockBytes(0x03ED, "", TBytes(16, 7));
  // The name "ab" with its length byte takes 3 bytes and so does the data "odd"; each gets a pad
  // byte to reach an even length.
  const TBytes odd_named = test::AdobeBlockBytes(0x0BB7, "ab", Bytes("odd"));  // both paddings
  const TBytes old_iptc = test::AdobeBlockBytes(0x0404, "", IptcDataset(2, 105, "Old"));
  const TBytes jpeg = test::InsertAfterSoi(
      test::MakeTestJpeg(8, 8, false),
      {test::JpegSegment(0xFE, "c"), test::AdobeApp13({resolution, old_iptc, odd_named}),
       test::JpegSegment(0xEE, "Adobe")});
  TIPTCData data = Headline("New");
  const TBytes out = Rewritten(data, jpeg);
  // The same markers in the same order: the existing APP13 was reused, and the comment segment
  // before it and the APP14 behind it kept their places.
  EXPECT_EQ(test::MarkerCodes(out), test::MarkerCodes(jpeg));
  TIPTCData expected_block = Headline("New");
  TByteStream block_bytes;
  expected_block.SaveToStream(block_bytes);
  // The new block goes to the front of the segment, and the others follow in their old order,
  // although the old IPTC stood between them. "In place" thus holds for the segment, not for the
  // position among the resources.
  EXPECT_EQ(
      App13Segments(out).at(0).data,
      test::Concat({Bytes(kPhotoshop3), test::AdobeBlockBytes(0x0404, "", block_bytes.Buffer()),
                    resolution, odd_named}));
  EXPECT_EQ(test::ScanData(out), test::ScanData(jpeg));
}

TEST(IPTCRewrite, TheSecondAdobeSegmentLosesItsIPTCBlock) {
  const TBytes fixture = test::ReadFile(test::Fixture("two-app13-both-iptc.jpg"));
  ASSERT_EQ(LoadedFromJpeg(fixture).GetApplicationString(iptc::kCredit),
            "This is credit number one");
  // A new block, not a changed copy of the loaded one. It has no credit, so any credit read back
  // later must come from an old block that was left behind.
  TIPTCData data = Headline("Only one");
  const TBytes out = Rewritten(data, fixture);
  const auto before = App13Segments(fixture);
  const auto after = App13Segments(out);
  ASSERT_EQ(after.size(), 2u);
  const auto blocks_of = [](const test::TSegmentInfo& s) { return AdobeBlocks(0xED, s.data); };
  const auto first = blocks_of(after[0]);
  const auto second = blocks_of(after[1]);
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(first[0].HasIPTCData());
  for (const auto& b : second)
    EXPECT_FALSE(b.HasIPTCData());
  // Exactly one resource is gone from the second segment, its IPTC block; the rest stay.
  EXPECT_EQ(second.size() + 1, blocks_of(before[1]).size());
  const TIPTCData back = LoadedFromJpeg(out);
  EXPECT_EQ(back.GetApplicationString(iptc::kHeadline), "Only one");
  EXPECT_EQ(back.GetApplicationString(iptc::kCredit), "");
  EXPECT_EQ(test::ScanData(out), test::ScanData(fixture));
}

TEST(IPTCRewrite, AnOldPhotoshopHeaderIsRewrittenAsVersion3) {
  const TBytes other = test::AdobeBlockBytes(0x03ED, "", TBytes(16, 1));
  const TBytes old_segment = test::JpegSegment(
      0xED, test::Concat({Bytes("Adobe_Photoshop2.5:"), other,
                          test::AdobeBlockBytes(0x0404, "", IptcDataset(2, 5, "x"))}));
  const TBytes jpeg = test::InsertAfterSoi(test::MakeTestJpeg(8, 8), {old_segment});
  TIPTCData data = Headline("h");
  const TBytes out = Rewritten(data, jpeg);
  const auto app13 = App13Segments(out);
  ASSERT_EQ(app13.size(), 1u);
  // The old header has 19 bytes and the new one 14, so the resources behind it shift. The end of
  // the segment is compared to show that the neighbour moved unchanged, with the new IPTC block in
  // front of it.
  EXPECT_EQ(TBytes(app13[0].data.begin(), app13[0].data.begin() + 14), Bytes(kPhotoshop3));
  EXPECT_EQ(
      TBytes(app13[0].data.end() - static_cast<std::ptrdiff_t>(other.size()), app13[0].data.end()),
      other);
  EXPECT_EQ(LoadedFromJpeg(out).GetApplicationString(iptc::kHeadline), "h");
}

TEST(IPTCRewrite, AnEmptyBlockRemovesEveryIPTCResource) {
  const TBytes image = test::MakeTestJpeg(8, 8);
  const TBytes only_iptc = test::InsertAfterSoi(
      image, {test::AdobeApp13({test::AdobeBlockBytes(0x0404, "", IptcDataset(2, 5, "x"))})});
  TIPTCData empty;
  const TBytes out = Rewritten(empty, only_iptc);
  // The segment stays even though it holds no resource any more, and loading it gives an empty
  // block, not an error.
  ASSERT_EQ(App13Segments(out).size(), 1u);
  EXPECT_EQ(App13Segments(out)[0].data, Bytes(kPhotoshop3)) << "the header alone, in place";
  EXPECT_TRUE(LoadedFromJpeg(out).GetEmpty());

  EXPECT_EQ(Rewritten(empty, image), image) << "no APP13 is added for nothing";
}

TEST(IPTCRewrite, SegmentsWithoutTheAdobeHeaderAreLeftAlone) {
  const TBytes foreign = test::JpegSegment(0xED, "not photoshop at all, just bytes");
  const TBytes jpeg = test::InsertAfterSoi(test::MakeTestJpeg(8, 8, false), {foreign});
  TIPTCData data = Headline("h");
  const TBytes out = Rewritten(data, jpeg);
  const auto app13 = App13Segments(out);
  // The foreign segment is neither reused nor removed. A payload counts as Photoshop's only if it
  // begins with the header, so the rewrite needs a segment of its own.
  ASSERT_EQ(app13.size(), 2u);
  EXPECT_TRUE(IsAdobeApp13(0xED, app13[0].data)) << "the new one goes in front";
  EXPECT_EQ(app13[1].data, Bytes("not photoshop at all, just bytes"));
}

TEST(IPTCRewrite, NeverTouchesWhatFollowsTheStartOfScan) {
  // Found by fuzzing: image data that begins like an Adobe APP13 segment was
  // taken for one and rewritten.
  const TBytes after_scan =
      test::AdobeApp13({test::AdobeBlockBytes(0x0404, "", IptcDataset(2, 5, "inside the scan"))});
  // The head ends at marker 0xDA, so everything from there on is image data, whatever it looks
  // like. The loader must not find the IPTC hidden there, and the rewrite must add its segment
  // before the scan.
  const TBytes jpeg = test::Concat(
      {{0xFF, 0xD8}, test::JpegSegment(0xDA, "scan header"), after_scan, {0x12, 0xFF, 0xD9}});
  EXPECT_TRUE(LoadedFromJpeg(jpeg).GetEmpty());
  TIPTCData data = Headline("h");
  const TBytes out = Rewritten(data, jpeg);
  EXPECT_EQ(test::ScanData(out), test::ScanData(jpeg));
  EXPECT_EQ(test::MarkerCodes(out), (std::vector<std::uint8_t>{0xED, 0xDA}));
  EXPECT_EQ(LoadedFromJpeg(out).GetApplicationString(iptc::kHeadline), "h");
}

// The given resource stream cut into APP13 segments of at most `room` bytes
// each after the header, as Photoshop and exiftool store large resources.
std::vector<TBytes> SplitResources(const TBytes& stream, std::size_t room) {
  std::vector<TBytes> segments;
  // The cuts ignore block boundaries on purpose: 25 bytes with a room of 10 give pieces of 10, 10
  // and 5, each behind a header of its own. The room must not be zero, or the loop would not
  // advance.
  for (std::size_t at = 0; at < stream.size(); at += room) {
    const TBytes piece(
        stream.begin() + static_cast<std::ptrdiff_t>(at),
        stream.begin() + static_cast<std::ptrdiff_t>(std::min(stream.size(), at + room)));
    segments.push_back(test::JpegSegment(0xED, test::Concat({Bytes(kPhotoshop3), piece})));
  }
  return segments;
}

// The numbers make lost or swapped keywords visible. With 5 header bytes each, 1500 keywords come
// to about 86 KB, which is more than one segment holds but less than two.
std::vector<std::string> ManyKeywords(std::size_t count) {
  std::vector<std::string> keywords;
  for (std::size_t i = 0; i < count; ++i)
    keywords.push_back("keyword number " + std::to_string(i) +
                       " with some padding to make it long");
  return keywords;
}

// An IPTC block larger than a segment is read across the consecutive APP13
// segments it was split over, and written back split the same way.
TEST(IPTCRewrite, ResourcesLargerThanASegmentSpanConsecutiveSegments) {
  TIPTCData big;
  big.SetKeywords(ManyKeywords(1500));
  TByteStream iptc_bytes;
  big.SaveToStream(iptc_bytes);
  const TBytes iptc(iptc_bytes.Bytes().begin(), iptc_bytes.Bytes().end());
  const TBytes resolution = test::AdobeBlockBytes(0x03ED, "", TBytes(16, 7));
  const TBytes stream =
      test::Concat({resolution, test::AdobeBlockBytes(0x0404, "", iptc), resolution});
  // Guards the test data: if the stream fitted into one segment, the cases below would not show
  // any splitting on the way out.
  ASSERT_GT(stream.size(), kMaxJPEGSegmentData);
  const TBytes jpeg = test::MakeTestJpeg(16, 16);
  struct TCase {
    const char* name;
    std::size_t room;  // bytes of resources per segment
  };
  // The first resource is 28 bytes long: 16 of data and 12 for signature, type, empty name and
  // size. Two bytes more cut the next block's signature in half, and 4 + 2 more end just behind
  // its type. The room applies to every piece, so these two files have over two thousand segments.
  const TCase cases[] = {
      {"full segments, as Photoshop and exiftool cut them", kMaxJPEGSegmentData - 14},
      {"a cut inside a block's header", 16 + 12 + 4 + 2},
      {"a cut inside the signature", 16 + 12 + 2},
      {"many small segments", 5000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pieces = SplitResources(stream, c.room);
    // The first two bytes are the SOI. The pieces follow it without a gap, so that they form one
    // run, and the rest of the image comes after them.
    TBytes file(jpeg.begin(), jpeg.begin() + 2);
    for (const auto& piece : pieces)
      file = test::Concat({file, piece});
    file.insert(file.end(), jpeg.begin() + 2, jpeg.end());

    const TIPTCData loaded = LoadedFromJpeg(file);
    EXPECT_EQ(loaded.GetKeywords(), ManyKeywords(1500));
    TIPTCData changed = loaded;
    changed.SetApplicationString(iptc::kHeadline, "Long story");
    const TBytes out = Rewritten(changed, file);
    const auto segments = App13Segments(out);
    ASSERT_EQ(segments.size(), 2u) << "written over as few segments as it takes";
    // The first segment is filled to the limit before a second one is begun, however the input was
    // cut.
    EXPECT_EQ(segments[0].data.size(), kMaxJPEGSegmentData);
    const TIPTCData back = LoadedFromJpeg(out);
    EXPECT_EQ(back.GetKeywords(), ManyKeywords(1500));
    EXPECT_EQ(back.GetApplicationString(iptc::kHeadline), "Long story");
    // The other resources are all still there, around the new block.
    const auto found = ResourceRuns(out);
    // Both segments read back as a single run of three blocks. The IPTC block now leads, although
    // it stood between the two resolution blocks before.
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0].Blocks.size(), 3u);
    EXPECT_EQ(found[0].Blocks[0].TypeID, 0x0404);
    EXPECT_EQ(found[0].Blocks[1].TypeID, 0x03ED);
    EXPECT_EQ(found[0].Blocks[2].TypeID, 0x03ED);
    EXPECT_EQ(test::ScanData(out), test::ScanData(jpeg));
    // Once it fits again, one segment holds it.
    changed.SetKeywords({"short"});
    // The input here is the file with two segments, so the rewrite also has to drop the one it no
    // longer needs.
    EXPECT_EQ(App13Segments(Rewritten(changed, out)).size(), 1u);
  }
  // A block that runs past its last segment is cut short, as before.
  const auto pieces = SplitResources(stream, kMaxJPEGSegmentData - 14);
  // Only the first piece is kept, so the IPTC block announces more bytes than follow. The rewrite
  // fails like the load, although it brings a block of its own and does not need the old text.
  const TBytes cut = test::InsertAfterSoi(jpeg, {pieces[0]});
  EXPECT_THROW(LoadedFromJpeg(cut), EReadError);
  TIPTCData data = Headline("h");
  EXPECT_THROW(Rewritten(data, cut), EReadError);
  // A new block too large for one segment is split too.
  const TBytes fresh = Rewritten(big, jpeg);
  EXPECT_EQ(App13Segments(fresh).size(), 2u);
  EXPECT_EQ(LoadedFromJpeg(fresh).GetKeywords(), ManyKeywords(1500));
}

TEST(IPTCRewrite, RefusesAStreamThatIsNotAJpeg) {
  EXPECT_THROW(Rewritten(Headline("h"), Bytes("\x89PNG\r\n\x1A\n")), EInvalidJPEGHeader);
}

TEST(IPTCLoad, TakesTheFirstIPTCResourceOfTheFirstAdobeSegmentHavingOne) {
  // The 0x0404 resource in the second segment must be passed over: IPTC data begins with the byte
  // 0x1C, and this one begins with 0x1D. The search goes on to the third segment, where the first
  // of two blocks wins.
  const TBytes jpeg = test::InsertAfterSoi(
      test::MakeTestJpeg(8, 8),
      {test::JpegSegment(0xED, "foreign"),
       test::AdobeApp13({test::AdobeBlockBytes(0x03ED, "", TBytes(16)),
                         test::AdobeBlockBytes(0x0404, "", Bytes("\x1D not iptc"))}),
       test::AdobeApp13({test::AdobeBlockBytes(0x0404, "", IptcDataset(2, 5, "first")),
                         test::AdobeBlockBytes(0x0404, "", IptcDataset(2, 5, "second"))})});
  EXPECT_EQ(LoadedFromJpeg(jpeg).GetApplicationString(5), "first");
}

TEST(IPTCLoad, AFileWithoutIPTCClearsTheBlockButKeepsTheMark) {
  TJpegMetadata blocks;
  blocks.IPTC = Headline("stale");
  // Set to false by hand so that a load which turned the flag back on would be noticed.
  blocks.IPTC.UTF8Encoded = false;
  test::LoadBlocks(test::MakeTestJpeg(8, 8), blocks);
  EXPECT_TRUE(blocks.IPTC.GetEmpty());
  EXPECT_FALSE(blocks.IPTC.UTF8Encoded);
}

TEST(IPTCLoad, AStreamCutInsideTheHeadersRaises) {
  const TBytes jpeg = test::InsertAfterSoi(
      test::MakeTestJpeg(8, 8),
      {test::AdobeApp13({test::AdobeBlockBytes(0x0404, "", IptcDataset(2, 5, "x"))})});
  // The APP13 segment starts at byte 2. A cut at 3 leaves half of its marker, 10 ends inside the
  // Photoshop header (bytes 6 to 19), and 30 inside the resource's own header (bytes 20 to 31).
  for (std::size_t cut : {std::size_t{3}, std::size_t{10}, std::size_t{30}})
    EXPECT_THROW(
        LoadedFromJpeg(TBytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(cut))),
        EReadError)
        << cut;
  // Without an SOI the error is a different one: not a JPEG at all, as opposed to a JPEG that ends
  // too early.
  EXPECT_THROW(LoadedFromJpeg(Bytes("text")), EInvalidJPEGHeader);
}

TEST(IPTCLoad, RealFilesGiveTheirValues) {
  struct TCase {
    const char* file;
    bool utf8;
    std::uint8_t dataset;
    std::vector<std::string> values;
  };
  const TCase cases[] = {
      {"iptc-utf8-xmp.jpg",
       true,
       iptc::kKeywords,
       {"1st", "2nd", "next1", "next2", "root", "root0"}},
      {"iptc-latin1-trailer.jpg", false, iptc::kCopyrightNotice, {"© 2004 Nobody"}},
      {"iptc-latin1-trailer.jpg", false, iptc::kKeywords, {"Green", "Smiley", "Dude"}},
      {"app13-iptc-between-resources.jpg", false, iptc::kByline, {"This is a by-line"}},
      {"xmp-xapmeta-iptc.jpg", false, iptc::kBylineTitle, {"Photographer"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TJpegMetadata blocks;
    test::LoadBlocks(test::Fixture(c.file), blocks);
    EXPECT_EQ(blocks.IPTC.UTF8Encoded, c.utf8);
    EXPECT_EQ(blocks.IPTC.GetApplicationStrings(c.dataset), c.values);
  }
  TJpegMetadata dated;
  test::LoadBlocks(test::Fixture("iptc-latin1-trailer.jpg"), dated);
  EXPECT_EQ(dated.IPTC.GetDate(kIPTCDateCreatedIndex), EncodeDate(2004, 7, 13));
}

TEST(IPTCLoad, RealFilesSurviveARewriteWithTheirImageData) {
  for (const char* name : {"app13-iptc-between-resources.jpg", "iptc-latin1-trailer.jpg",
                           "iptc-utf8-xmp.jpg", "iptc-xmp-mwg.jpg", "iptc-xmp-trailer.jpg",
                           "xmp-xapmeta-iptc.jpg", "progressive-small.jpg"}) {
    SCOPED_TRACE(name);
    const TBytes original = test::ReadFile(test::Fixture(name));
    TIPTCData data = LoadedFromJpeg(original);
    const std::size_t count_before = data.Section(2).Count();
    // Has to be read before the change below, as the count at the end depends on it.
    const bool had_city = !data.GetApplicationString(iptc::kCity).empty();
    data.SetApplicationString(iptc::kCity, "Новосибирск");
    const TBytes out = Rewritten(data, original);
    EXPECT_EQ(test::ScanData(out), test::ScanData(original));
    const TIPTCData back = LoadedFromJpeg(out);
    EXPECT_EQ(back.GetApplicationString(iptc::kCity), "Новосибирск");
    // Setting the city replaces an existing dataset but adds one where there was none, so section
    // 2 grows by 0 or 1. A larger or smaller number would mean that other datasets were doubled or
    // lost.
    EXPECT_EQ(back.Section(2).Count(), count_before + (had_city ? 0 : 1));
  }
}

class IPTCFile : public ::testing::Test {
 protected:
  test::TTempDir dir_;
};

TEST_F(IPTCFile, SaveAndLoadThroughAFile) {
  const auto path = dir_ / "photo.jpg";
  const TBytes image = test::MakeTestJpeg(32, 24);
  test::WriteFile(path, image);
  TJpegMetadata blocks;
  TIPTCData& data = blocks.IPTC;
  data.SetApplicationString(iptc::kHeadline, "Заголовок");
  data.SetKeywords({"one", "два"});
  data.SetDate(kIPTCDateCreatedIndex, EncodeDate(2026, 12, 14));
  test::SaveBlocks(path, blocks, test::TRewrite::IPTC);

  TJpegMetadata back_blocks;
  test::LoadBlocks(path, back_blocks);
  const TIPTCData& back = back_blocks.IPTC;
  // The mark was never set by this test, so it comes from the defaults of a new block and has to
  // survive the way through the file.
  EXPECT_TRUE(back.UTF8Encoded);
  EXPECT_EQ(back.GetApplicationString(iptc::kHeadline), "Заголовок");
  EXPECT_EQ(back.GetKeywords(), (std::vector<std::string>{"one", "два"}));
  EXPECT_EQ(back.GetDate(kIPTCDateCreatedIndex), EncodeDate(2026, 12, 14));
  EXPECT_EQ(test::ScanData(test::ReadFile(path)), test::ScanData(image));

  // Saving what was loaded changes nothing.
  const TBytes once = test::ReadFile(path);
  test::SaveBlocks(path, back_blocks, test::TRewrite::IPTC);
  EXPECT_EQ(test::ReadFile(path), once);
}

TEST_F(IPTCFile, AFailedRewriteLeavesThePhotoUntouched) {
  const auto path = dir_ / "photo.jpg";
  const TBytes image = test::MakeTestJpeg(16, 16);
  test::WriteFile(path, image);
  TJpegMetadata blocks;
  blocks.IPTC.SetApplicationString(iptc::kCaption, "short");
  const TBytes not_jpeg = Bytes("\x89PNG\r\n\x1A\n");
  // The photo is replaced by the bytes of a PNG signature, so the save fails at the very start and
  // must leave exactly these bytes behind.
  test::WriteFile(path, not_jpeg);
  EXPECT_THROW(test::SaveBlocks(path, blocks, test::TRewrite::IPTC), EInvalidJPEGHeader);
  EXPECT_EQ(test::ReadFile(path), not_jpeg);

  const auto cut_path = dir_ / "cut.jpg";
  // Forty bytes keep a valid start but break off inside the headers, so this failure comes later,
  // in the middle of reading.
  const TBytes cut(image.begin(), image.begin() + 40);
  test::WriteFile(cut_path, cut);
  EXPECT_THROW(test::SaveBlocks(cut_path, blocks, test::TRewrite::IPTC), EReadError);
  EXPECT_EQ(test::ReadFile(cut_path), cut);
  // The two entries are photo.jpg and cut.jpg. A third one would be a leftover from one of the
  // failed saves.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()),
                          std::filesystem::directory_iterator()),
            2)
      << "no temporary file left behind";
}

TEST_F(IPTCFile, AMissingFileRaisesTheFileError) {
  TJpegMetadata blocks;
  EXPECT_THROW(test::LoadBlocks(dir_ / "missing.jpg", blocks), EFileError);
  EXPECT_THROW(test::SaveBlocks(dir_ / "missing.jpg", blocks, test::TRewrite::IPTC), EFileError);
  // A save rewrites an existing photo, so the failed call must not create the file either.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.jpg"));
}

}  // namespace
}  // namespace kovra
