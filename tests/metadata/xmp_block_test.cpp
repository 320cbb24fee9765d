#include <gtest/gtest.h>

#include <string>

// The XMP of a photo's file: kept as read until the packet is asked for,
// parsed then, and written back as the rules say when the file is rebuilt.
#include "base/kovra_errors.h"
#include "metadata/kovra_xmp.h"
#include "tests/metadata/exif_test_payloads.h"
#include "tests/metadata/jpeg_test_util.h"
#include "tests/support/kovra_test_jpeg.h"

namespace kovra {
namespace {

using test::Bytes;
using test::TBytes;

const std::string kPacket =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\">"
    "<photoshop:City>Tver</photoshop:City></rdf:Description></rdf:RDF></x:xmpmeta>"
    "<?xpacket end=\"w\"?>";

TBytes XmpSegmentData(const std::string& xml) {
  return test::Concat({Bytes(std::string_view("http://ns.adobe.com/xap/1.0/\0", 29)), Bytes(xml)});
}

// A 64 x 48 JPEG with an Exif block holding PixelXDimension and an XMP segment.
TBytes PhotoWithXmp(const std::string& xml) {
  return test::InsertAfterSoi(test::MakeTestJpeg(64, 48, false),
                              {test::JpegSegment(0xE1, test::SamplePayload(false)),
                               test::JpegSegment(0xE1, XmpSegmentData(xml))});
}

TBytes XmpSegmentOf(const TBytes& jpeg) {
  for (const auto& s : test::WalkSegments(jpeg))
    if (s.code == 0xE1 && s.data.size() > 29 && s.data[0] == 'h')
      return s.data;
  return {};
}

TBytes Rebuild(TJpegMetadata& blocks, const TBytes& jpeg) {
  return test::Rebuilt(jpeg, blocks, test::TRewrite::App1);
}

TEST(XmpBlock, PacketIsParsedOnFirstRequestOnly) {
  const TBytes jpeg = PhotoWithXmp(kPacket);
  TJpegMetadata blocks;
  test::LoadBlocks(jpeg, blocks);
  TXMPBlock& xmp = blocks.XMP;
  EXPECT_TRUE(xmp.HasUnparsed());
  EXPECT_EQ(xmp.WritePolicy(), TXMPWritePolicy::UpdateIfExists);

  TXMPSchema* schema = nullptr;
  ASSERT_TRUE(xmp.Packet().FindSchema(TXMPKnownNamespace::Photoshop, schema));
  EXPECT_FALSE(xmp.HasUnparsed());
  // Parsed but unchanged: the raw text goes back, with its trailing blank.
  EXPECT_EQ(XmpSegmentOf(Rebuild(blocks, jpeg)), XmpSegmentData(kPacket + " "));

  // A reload forgets the parsed packet.
  test::LoadBlocks(test::MakeTestJpeg(8, 8), blocks);
  EXPECT_TRUE(xmp.Packet().Empty());
}

TEST(XmpBlock, ChangedPacketIsSerialisedAndAnEmptyOneRemovesXmp) {
  const TBytes jpeg = PhotoWithXmp(kPacket);
  TJpegMetadata blocks;
  test::LoadBlocks(jpeg, blocks);
  TXMPBlock& xmp = blocks.XMP;
  xmp.Packet().Clear();
  xmp.SetWritePolicy(TXMPWritePolicy::AlwaysUpdate);
  xmp.Packet().UpdateProperty(TXMPKnownNamespace::Photoshop, "City", TXMPPropertyKind::Simple,
                              "Pskov");
  const TBytes out = Rebuild(blocks, jpeg);
  const TBytes segment = XmpSegmentOf(out);
  ASSERT_FALSE(segment.empty());
  const std::string text(segment.begin() + 29, segment.end());
  EXPECT_NE(text.find("<photoshop:City>Pskov</photoshop:City>"), std::string::npos) << text;
  // The frame size reached the packet under "always update".
  EXPECT_NE(text.find("<exif:PixelXDimension>64</exif:PixelXDimension>"), std::string::npos);
  EXPECT_NE(text.find("<exif:PixelYDimension>48</exif:PixelYDimension>"), std::string::npos);

  xmp.Packet().Clear();
  xmp.SetWritePolicy(TXMPWritePolicy::UpdateIfExists);
  EXPECT_TRUE(XmpSegmentOf(Rebuild(blocks, jpeg)).empty()) << "an empty packet writes nothing";
}

TEST(XmpBlock, PixelDimensionsReachOnlyAParsedPacket) {
  const TBytes jpeg = PhotoWithXmp(kPacket);
  TJpegMetadata blocks;
  test::LoadBlocks(jpeg, blocks);
  blocks.XMP.SetWritePolicy(TXMPWritePolicy::AlwaysUpdate);
  // Never asked for: written back as read, whatever the policy.
  EXPECT_EQ(XmpSegmentOf(Rebuild(blocks, jpeg)), XmpSegmentData(kPacket));

  // Parsed, under "update if exists": no exif schema, so nothing is added.
  TJpegMetadata other;
  test::LoadBlocks(jpeg, other);
  other.XMP.Packet();
  const TBytes out = Rebuild(other, jpeg);
  const TBytes segment = XmpSegmentOf(out);
  EXPECT_EQ(std::string(segment.begin(), segment.end()).find("PixelXDimension"), std::string::npos);
}

TEST(XmpBlock, BrokenPacketsFollowTheRules) {
  // Well-formed XML without rdf:RDF: the packet stays empty, silently, and is dropped.
  {
    const TBytes jpeg = PhotoWithXmp("<root><child/></root>");
    TJpegMetadata blocks;
    test::LoadBlocks(jpeg, blocks);
    EXPECT_TRUE(blocks.XMP.Packet().Empty());
    EXPECT_TRUE(XmpSegmentOf(Rebuild(blocks, jpeg)).empty());
  }
  // Not well-formed: the parser's error, and the segment is kept as it was.
  {
    const TBytes jpeg = PhotoWithXmp("<x:xmpmeta><rdf:RDF>");
    TJpegMetadata blocks;
    test::LoadBlocks(jpeg, blocks);
    EXPECT_THROW(blocks.XMP.Packet(), EXMLParseError);
    EXPECT_TRUE(blocks.XMP.HasUnparsed());
    EXPECT_EQ(XmpSegmentOf(Rebuild(blocks, jpeg)), XmpSegmentData("<x:xmpmeta><rdf:RDF>"));
  }
}

TEST(XmpBlock, OversizedPacketIsRefusedBeforeWriting) {
  TJpegMetadata blocks;
  blocks.XMP.SetWritePolicy(TXMPWritePolicy::AlwaysUpdate);
  blocks.XMP.Packet().UpdateProperty(TXMPKnownNamespace::Photoshop, "Instructions",
                                     TXMPPropertyKind::Simple, std::string(70000, 'a'));
  EXPECT_THROW(Rebuild(blocks, test::MakeTestJpeg(8, 8)), EJPEGSegmentTooLarge);
}

}  // namespace
}  // namespace kovra
