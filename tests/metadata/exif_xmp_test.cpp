/*
 * Follows an XMP packet through TExifData: LoadFromJPEGStream picks it up unparsed, the first call
 * of XMPPacket() parses it, and WriteToStream puts raw text, a fresh serialisation or nothing into
 * the rebuilt JPEG. Which of these happens depends on whether the packet was parsed, whether it
 * was changed and on the write policy. The helpers build a JPEG with known Exif and XMP segments,
 * rebuild it and pull the XMP segment out again for comparison.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/kovra_errors.h"
#include "metadata/kovra_exif.h"
#include "metadata/kovra_xmp.h"
#include "tests/metadata/exif_test_payloads.h"
#include "tests/support/kovra_test_jpeg.h"

namespace kovra {
namespace {

using test::Bytes;
using test::TBytes;

// Holds one photoshop property and no exif one. The tests on pixel dimensions depend on that: a
// PixelXDimension in the output can only have been added by the write.
const std::string kPacket =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\">"
    "<photoshop:City>Tver</photoshop:City></rdf:Description></rdf:RDF></x:xmpmeta>"
    "<?xpacket end=\"w\"?>";

TBytes XmpSegmentData(const std::string& xml) {
  // The explicit length 29 keeps the NUL that ends the namespace header; without it the view would
  // stop after 28 characters.
  return test::Concat({Bytes(std::string_view("http://ns.adobe.com/xap/1.0/\0", 29)), Bytes(xml)});
}

// A 64 x 48 JPEG with an Exif block holding PixelXDimension and an XMP segment.
TBytes PhotoWithXmp(const std::string& xml) {
  return test::InsertAfterSoi(test::MakeTestJpeg(64, 48, false),
                              {test::JpegSegment(0xE1, test::SamplePayload(false)),
                               test::JpegSegment(0xE1, XmpSegmentData(xml))});
}

// Exif and XMP share the marker 0xE1, so the first payload byte decides: 'h' of the namespace URI
// against 'E' of an Exif header. The size test comes first to keep the index in range. An empty
// result stands for "no XMP segment".
TBytes XmpSegmentOf(const TBytes& jpeg) {
  for (const auto& s : test::WalkSegments(jpeg))
    if (s.code == 0xE1 && s.data.size() > 29 && s.data[0] == 'h')
      return s.data;
  return {};
}

// The input stream is made afresh on each call, so one TExifData can be written several times.
TBytes Rebuild(TExifData& exif, const TBytes& jpeg) {
  TByteStream in(jpeg);
  TByteStream out;
  exif.WriteToStream(in, out);
  return out.TakeBytes();
}

TEST(ExifXmp, PacketIsParsedOnFirstRequestOnly) {
  const TBytes jpeg = PhotoWithXmp(kPacket);
  TExifData exif;
  TByteStream in(jpeg);
  exif.LoadFromJPEGStream(in);
  EXPECT_TRUE(exif.HasUnparsedXMP());
  EXPECT_EQ(exif.XMPWritePolicy(), TXMPWritePolicy::UpdateIfExists);

  TXMPSchema* schema = nullptr;
  ASSERT_TRUE(exif.XMPPacket().FindSchema(TXMPKnownNamespace::Photoshop, schema));
  EXPECT_FALSE(exif.HasUnparsedXMP());
  // Parsed but unchanged: the raw text goes back, with its trailing blank.
  EXPECT_EQ(XmpSegmentOf(Rebuild(exif, jpeg)), XmpSegmentData(kPacket + " "));

  // A reload forgets the parsed packet.
  TByteStream again(test::MakeTestJpeg(8, 8));
  // This image carries no XMP, so an empty packet shows that the schema found above did not
  // survive the reload.
  exif.LoadFromJPEGStream(again);
  EXPECT_TRUE(exif.XMPPacket().Empty());
}

TEST(ExifXmp, ChangedPacketIsSerialisedAndAnEmptyOneRemovesXmp) {
  const TBytes jpeg = PhotoWithXmp(kPacket);
  TExifData exif;
  TByteStream in(jpeg);
  exif.LoadFromJPEGStream(in);
  exif.XMPPacket().Clear();
  exif.SetXMPWritePolicy(TXMPWritePolicy::AlwaysUpdate);
  exif.XMPPacket().UpdateProperty(TXMPKnownNamespace::Photoshop, "City", TXMPPropertyKind::Simple,
                                  "Pskov");
  const TBytes out = Rebuild(exif, jpeg);
  const TBytes segment = XmpSegmentOf(out);
  ASSERT_FALSE(segment.empty());
  // Skips the 29-byte namespace header. The ASSERT has to come first, since begin() + 29 is out of
  // range for an empty segment.
  const std::string text(segment.begin() + 29, segment.end());
  EXPECT_NE(text.find("<photoshop:City>Pskov</photoshop:City>"), std::string::npos) << text;
  // The frame size reached the packet under "always update".
  EXPECT_NE(text.find("<exif:PixelXDimension>64</exif:PixelXDimension>"), std::string::npos);
  EXPECT_NE(text.find("<exif:PixelYDimension>48</exif:PixelYDimension>"), std::string::npos);

  exif.XMPPacket().Clear();
  // The policy goes back as well, since "always update" has just added exif dimensions to a packet
  // that had none.
  exif.SetXMPWritePolicy(TXMPWritePolicy::UpdateIfExists);
  EXPECT_TRUE(XmpSegmentOf(Rebuild(exif, jpeg)).empty()) << "an empty packet writes nothing";
}

TEST(ExifXmp, PixelDimensionsReachOnlyAParsedPacket) {
  const TBytes jpeg = PhotoWithXmp(kPacket);
  TExifData exif;
  TByteStream in(jpeg);
  exif.LoadFromJPEGStream(in);
  exif.SetXMPWritePolicy(TXMPWritePolicy::AlwaysUpdate);
  // Never asked for: written back as read, whatever the policy.
  EXPECT_EQ(XmpSegmentOf(Rebuild(exif, jpeg)), XmpSegmentData(kPacket));

  // Parsed, under "update if exists": no exif schema, so nothing is added.
  TExifData other;
  TByteStream in2(jpeg);
  other.LoadFromJPEGStream(in2);
  // Called for its side effect, the parsing.
  other.XMPPacket();
  const TBytes out = Rebuild(other, jpeg);
  const TBytes segment = XmpSegmentOf(out);
  EXPECT_EQ(std::string(segment.begin(), segment.end()).find("PixelXDimension"), std::string::npos);
}

TEST(ExifXmp, BrokenPacketsFollowTheRules) {
  // Well-formed XML without rdf:RDF: the packet stays empty, silently, and is dropped.
  {
    const TBytes jpeg = PhotoWithXmp("<root><child/></root>");
    TExifData exif;
    TByteStream in(jpeg);
    exif.LoadFromJPEGStream(in);
    EXPECT_TRUE(exif.XMPPacket().Empty());
    EXPECT_TRUE(XmpSegmentOf(Rebuild(exif, jpeg)).empty());
  }
  // Not well-formed: the parser's error, and the segment is kept as it was.
  {
    const TBytes jpeg = PhotoWithXmp("<x:xmpmeta><rdf:RDF>");
    TExifData exif;
    TByteStream in(jpeg);
    exif.LoadFromJPEGStream(in);
    EXPECT_THROW(exif.XMPPacket(), EXMLParseError);
    // The failed parse must leave the raw text in place; the write then treats it like a packet
    // that was never asked for.
    EXPECT_TRUE(exif.HasUnparsedXMP());
    EXPECT_EQ(XmpSegmentOf(Rebuild(exif, jpeg)), XmpSegmentData("<x:xmpmeta><rdf:RDF>"));
  }
}

TEST(ExifXmp, OversizedPacketIsRefusedBeforeWriting) {
  TExifData exif;
  exif.SetXMPWritePolicy(TXMPWritePolicy::AlwaysUpdate);
  // One segment cannot hold this: its 16-bit length counts its own two bytes, which leaves 65533
  // for data.
  exif.XMPPacket().UpdateProperty(TXMPKnownNamespace::Photoshop, "Instructions",
                                  TXMPPropertyKind::Simple, std::string(70000, 'a'));
  TByteStream in(test::MakeTestJpeg(8, 8));
  TByteStream out;
  EXPECT_THROW(exif.WriteToStream(in, out), EJPEGSegmentTooLarge);
  EXPECT_EQ(out.Size(), 0u);
}

}  // namespace
}  // namespace kovra
