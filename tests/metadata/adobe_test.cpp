/*
 * Checks how Adobe image resource blocks are read from a stream, written back, found in APP13 data
 * and packed into a new segment. The block tests go through Saved and Loaded, which join
 * TAdobeBlock to a TByteStream, and compare the result with bytes that the test helpers lay out
 * independently. The segment tests put a header in front of such blocks and walk them with
 * AdobeBlocks or directly with TAdobeBlockEnumerator. Sizes matter throughout: an empty block
 * takes 12 bytes, and names and data are each padded to an even length.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/kovra_errors.h"
#include "metadata/kovra_adobe.h"
#include "tests/support/kovra_test_jpeg.h"

namespace kovra {
namespace {

using test::Bytes;
using test::TBytes;

TBytes Saved(const TAdobeBlock& block) {
  TByteStream out;
  block.SaveToStream(out);
  return out.TakeBytes();
}

// Besides loading, this checks that the block consumed its bytes exactly, final padding included.
// Input with bytes after the block, or without its last padding byte, therefore needs a stream of
// its own. The check is not fatal, so the block is returned even when it fails.
TAdobeBlock Loaded(const TBytes& bytes) {
  TByteStream in(bytes);
  TAdobeBlock block;
  block.LoadFromStream(in);
  EXPECT_EQ(in.Position(), bytes.size()) << "the stream is left after the block";
  return block;
}

// The pair "ab" and 3 uses both paddings: 4 signature + 2 type + (1 + 2 + 1) name + 4 size + (3 +
// 1) data = 18 bytes.
TEST(AdobeBlock, ReadsAndWritesBackByteForByte) {
  // Both paddings in every combination: a name length byte + name of odd size
  // gets a zero byte, and so does odd data.
  struct TCase {
    std::string_view name;
    std::size_t data_size;
  };
  const TCase cases[] = {{"", 0}, {"", 5}, {"a", 4}, {"ab", 3}, {"Resolution", 16}, {"odd", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + std::to_string(c.data_size));
    // The pattern gives 1, 38, 75 and so on, with no zero byte at the sizes used here, so data
    // can't be mistaken for padding.
    TBytes data(c.data_size);
    for (std::size_t i = 0; i < data.size(); ++i)
      data[i] = static_cast<std::uint8_t>(i * 37 + 1);
    const TBytes bytes = test::AdobeBlockBytes(0x03ED, c.name, data);
    EXPECT_EQ(bytes.size() % 2, 0u);
    const TAdobeBlock block = Loaded(bytes);
    EXPECT_EQ(block.TypeID, 0x03ED);
    EXPECT_EQ(block.Name, c.name);
    EXPECT_EQ(block.Data, data);
    EXPECT_EQ(Saved(block), bytes);
    // StoredSize has to count the padding bytes too, or it would differ from the bytes written.
    EXPECT_EQ(block.StoredSize(), bytes.size());
  }
}

TEST(AdobeBlock, KeepsAForeignSignatureAndGivesNewBlocks8BIM) {
  TBytes bytes = test::AdobeBlockBytes(0x0404, "", Bytes("\x1C\x02\x05\0\x01x"));
  // The new signature has the same four-byte length, so the fields behind it keep their places.
  std::copy_n("PHUT", 4, bytes.begin());
  EXPECT_EQ(Saved(Loaded(bytes)), bytes);
  const TAdobeBlock fresh = CreateAdobeBlock(0x0404, "", Bytes("data"));
  EXPECT_EQ(Saved(fresh), test::AdobeBlockBytes(0x0404, "", Bytes("data")));
}

TEST(AdobeBlock, ANegativeDataSizeReadsAsEmpty) {
  // The size field 0xFFFFFFF0 is -16 as a signed 32-bit number. Reading ends at 4 + 2 + 2 + 4 =
  // 12, with "rest" still unread.
  const TBytes bytes = test::Concat(
      {Bytes("8BIM"), {0x04, 0x04, 0x00, 0x00}, {0xFF, 0xFF, 0xFF, 0xF0}, Bytes("rest")});
  TByteStream in(bytes);
  TAdobeBlock block;
  block.LoadFromStream(in);
  EXPECT_TRUE(block.Data.empty());
  EXPECT_EQ(in.Position(), 12u);
}

TEST(AdobeBlock, ABlockCutShortRaisesAndLeavesTheBlockAsItWas) {
  const TBytes bytes = test::AdobeBlockBytes(0x0404, "name", Bytes("0123456789"));
  // One block object serves all the cuts, so a failed load that had already stored the new name
  // would show in the check after the loop.
  TAdobeBlock block = CreateAdobeBlock(0x0001, "before", Bytes("x"));
  for (std::size_t cut = 0; cut < bytes.size() - 1; ++cut) {
    TByteStream in(std::span<const std::uint8_t>(bytes).first(cut));
    EXPECT_THROW(block.LoadFromStream(in), EReadError) << "cut at " << cut;
  }
  EXPECT_EQ(block.Name, "before");
}

// The three data bytes need one byte of padding, and pop_back removes just that: 15 bytes are left
// of 16, with the data complete.
TEST(AdobeBlock, AMissingFinalPaddingByteIsTolerated) {
  TBytes bytes = test::AdobeBlockBytes(0x0404, "", Bytes("odd"));
  bytes.pop_back();
  TByteStream in(bytes);
  TAdobeBlock block;
  block.LoadFromStream(in);
  EXPECT_EQ(block.Data, Bytes("odd"));
}

// Data that comes back intact shows that the length byte and the name bytes written agree. With a
// length of 255 but 300 bytes written, the loader would take the data size from the middle of the
// name.
TEST(AdobeBlock, ANameLongerThanTheLengthByteCountsIsCutTo255Bytes) {
  const TAdobeBlock block = CreateAdobeBlock(0x0404, std::string(300, 'n'), Bytes("ab"));
  const TAdobeBlock back = Loaded(Saved(block));
  EXPECT_EQ(back.Name, std::string(255, 'n'));
  EXPECT_EQ(back.Data, Bytes("ab"));
}

TEST(AdobeBlock, HoldsIPTCDataOnlyWithTheRightTypeSizeAndFirstByte) {
  struct TCase {
    std::uint16_t type;
    TBytes data;
    bool iptc;
  };
  // Five bytes are the length of a standard IPTC dataset header: marker, record, dataset and a
  // two-byte size. The empty case matters because there is no first byte to look at.
  const TCase cases[] = {
      {0x0404, {0x1C, 2, 5, 0, 0}, true},
      {0x0404, {0x1C, 2, 5, 0}, false},  // 4 bytes are not
                                         // enough
      {0x0404, {0x1D, 2, 5, 0, 0}, false},
      {0x0405, {0x1C, 2, 5, 0, 0}, false},
      {0x0404, {}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CreateAdobeBlock(c.type, "", c.data).HasIPTCData(), c.iptc);
}

TEST(AdobeApp13, IsRecognisedByMarkerSizeAndHeader) {
  using std::string_view_literals::operator""sv;
  // The sv literal keeps the closing zero byte, which belongs to the 14-byte header; a string_view
  // made from a plain char pointer would stop before it.
  const std::string_view v3 = "Photoshop 3.0\0"sv;
  const std::string_view v25 = "Adobe_Photoshop2.5:"sv;
  struct TCase {
    std::uint8_t marker;
    TBytes data;
    std::size_t header;
  };
  // Either header is accepted from 20 bytes of data on: 14 + 6 or 19 + 1. The last two cases also
  // have 20 bytes, so it is their header text that rules them out.
  const TCase cases[] = {
      {0xED, test::Concat({Bytes(v3), TBytes(6)}), 14},
      {0xED, test::Concat({Bytes(v3), TBytes(5)}), 0},  // 19 bytes
      {0xED, test::Concat({Bytes(v25), TBytes(1)}), 19},
      {0xED, Bytes(v25), 0},
      {0xEC, test::Concat({Bytes(v3), TBytes(6)}), 0},
      {0xED, test::Concat({Bytes("Photoshop 3.0 "), TBytes(6)}), 0},
      {0xED, test::Concat({Bytes("Photoshop 3.1"), TBytes(7)}), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AdobeApp13HeaderSize(c.marker, c.data), c.header);
    EXPECT_EQ(IsAdobeApp13(c.marker, c.data), c.header != 0);
  }
}

std::vector<TAdobeBlock> App13Blocks(const TBytes& data) {
  return AdobeBlocks(jm::kAPP13, data);
}

// The older header is 19 bytes long, so the blocks behind it start at an odd offset. Padding must
// therefore be worked out from the lengths within a block, not from the position in the segment.
TEST(AdobeApp13, EnumeratesTheBlocksAfterEitherHeader) {
  const TBytes first = test::AdobeBlockBytes(0x03ED, "", TBytes(16, 1));
  const TBytes second = test::AdobeBlockBytes(0x0404, "IPTC", test::IptcDataset(2, 5, "Odd"));
  for (std::string_view header :
       {std::string_view("Photoshop 3.0\0", 14), std::string_view("Adobe_Photoshop2.5:")}) {
    const auto blocks = App13Blocks(test::Concat({Bytes(header), first, second}));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].TypeID, 0x03ED);
    EXPECT_FALSE(blocks[0].HasIPTCData());
    EXPECT_EQ(blocks[1].Name, "IPTC");
    EXPECT_TRUE(blocks[1].HasIPTCData());
  }
  // An unknown header, or the right header under another marker, gives an empty list and no
  // exception.
  EXPECT_TRUE(App13Blocks(test::Concat({Bytes("Photoshop 2.0 "), first})).empty());
  EXPECT_TRUE(
      AdobeBlocks(jm::kAPP1, test::Concat({Bytes(std::string_view("Photoshop 3.0\0", 14)), first}))
          .empty());
}

// The tail begins like a block but is shorter than the 12 bytes even an empty one takes, so the
// walk ends there without raising.
TEST(AdobeApp13, ATailTooShortForABlockIsIgnored) {
  const TBytes block = test::AdobeBlockBytes(0x0404, "", test::IptcDataset(2, 5, "T"));
  const auto blocks = App13Blocks(test::Concat(
      {Bytes(std::string_view("Photoshop 3.0\0", 14)), block, Bytes("8BIM\x04\x04\0\0\0\0\0")}));
  EXPECT_EQ(blocks.size(), 1u);
}

TEST(AdobeApp13, ABrokenBlockRaisesAfterTheBlocksBeforeIt) {
  const TBytes good = test::AdobeBlockBytes(0x0404, "", test::IptcDataset(2, 5, "T"));
  // The size field says 0x1000, 4096 bytes, while 8 follow. With 20 bytes in all this is long
  // enough to be tried as a block, so it raises where a shorter tail would be ignored.
  const TBytes lying = test::Concat({Bytes("8BIM"), {0x03, 0xED, 0, 0, 0, 0, 0x10, 0}, TBytes(8)});
  const TBytes data = test::Concat({Bytes(std::string_view("Photoshop 3.0\0", 14)), good, lying});
  // The enumerator reads one block per MoveNext, so the good block can be used before the broken
  // one raises.
  TAdobeBlockEnumerator blocks(jm::kAPP13, data);
  ASSERT_TRUE(blocks.MoveNext());
  EXPECT_TRUE(blocks.Current().HasIPTCData());
  EXPECT_THROW(blocks.MoveNext(), EReadError);
}

TEST(AdobeApp13, NewSegmentHasTheVersion3HeaderAndTheBlocksInOrder) {
  const TUserJPEGSegment empty = CreateAdobeApp13Segment({});
  EXPECT_EQ(empty.MarkerNum, jm::kAPP13);
  EXPECT_EQ(TBytes(empty.Data.Bytes().begin(), empty.Data.Bytes().end()),
            Bytes(std::string_view("Photoshop 3.0\0", 14)));

  // The second block has three data bytes, so its padding byte must also appear in the segment.
  const std::vector<TAdobeBlock> blocks = {CreateAdobeBlock(0x0404, "", Bytes("\x1C\x02\x05\0\0")),
                                           CreateAdobeBlock(0x03ED, "r", TBytes(3, 9))};
  const TUserJPEGSegment segment = CreateAdobeApp13Segment(blocks);
  EXPECT_EQ(TBytes(segment.Data.Bytes().begin(), segment.Data.Bytes().end()),
            test::Concat({Bytes(std::string_view("Photoshop 3.0\0", 14)), Saved(blocks[0]),
                          Saved(blocks[1])}));
}

TEST(AdobeApp13, BlocksThatDoNotFitOneSegmentAreRefused) {
  // 14 header bytes + 12 block header bytes + data, padded to an even size:
  // 65506 bytes fit, 65507 need a padding byte that takes the segment over.
  const std::vector<TAdobeBlock> fits = {CreateAdobeBlock(0x0404, "", TBytes(65506))};
  // 14 + 12 + 65506 = 65532, one below the limit of 65533. The header and the padded blocks have
  // even sizes, so the odd limit itself can't be reached.
  EXPECT_EQ(CreateAdobeApp13Segment(fits).Data.Size(), kMaxJPEGSegmentData - 1);
  const std::vector<TAdobeBlock> too_large = {CreateAdobeBlock(0x0404, "", TBytes(65507))};
  // 65507 is padded to 65508, which makes 65534 bytes, one over the limit.
  EXPECT_THROW(CreateAdobeApp13Segment(too_large), EJPEGSegmentTooLarge);
}

}  // namespace
}  // namespace kovra
