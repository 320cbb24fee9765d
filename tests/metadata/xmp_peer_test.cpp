// The packet against the other programs that read and write XMP: exiftool must
// read what we write, and packets written by exiftool, exiv2 and the software
// behind the real-world fixtures must parse into the expected tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// jpeglib.h needs FILE declared first.
#include <jpeglib.h>

#include "base/kovra_errors.h"
#include "base/kovra_file.h"
#include "base/kovra_stream.h"
#include "metadata/kovra_xmp.h"
#include "metadata/kovra_xmp_writer.h"
#include "tests/support/kovra_test_files.h"
#include "tests/support/kovra_test_peers.h"

namespace kovra {
namespace {

using K = TXMPPropertyKind;
using test::Values;
using NS = TXMPKnownNamespace;
namespace fs = std::filesystem;

// --- small JPEG helpers, local until the segment layer offers them -----------

// An 8x8 grey baseline JPEG. The input is fixed and valid, so libjpeg's
// default error handler (which exits) cannot fire.
std::vector<std::uint8_t> SmallJpeg() {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // The error manager has to be in place before jpeg_create_compress, because libjpeg reports even
  // its early errors through c.err.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // With a null buffer and a size of 0, jpeg_mem_dest allocates the output itself and grows it as
  // needed. The final address and length land in these two variables, so they must outlive the
  // compression.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = 8;
  c.image_height = 8;
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  // The defaults are chosen from in_color_space, so the input fields above must be set first.
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  // One row is 8 pixels of 1 component, so 8 samples of mid grey. The same row serves all 8
  // scanlines, since the loop runs on next_scanline, which libjpeg advances.
  std::vector<JSAMPLE> row(8, 128);
  while (c.next_scanline < c.image_height) {
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  // Finishing flushes the last bytes and updates buffer and size. Neither may be read before this
  // call.
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  // The memory came from malloc inside libjpeg, and jpeg_destroy_compress does not release it. The
  // bytes have been copied into out by now.
  std::free(buffer);
  return out;
}

// The JPEG with one APP1 segment holding payload right after SOI.
std::vector<std::uint8_t> WithApp1(const std::vector<std::uint8_t>& jpeg,
                                   const std::vector<std::uint8_t>& payload) {
  // The 16-bit length field counts its own two bytes, so the largest payload is 65535 - 2 = 65533.
  // A larger one would wrap in the two bytes written below.
  EXPECT_LE(payload.size(), 65533u);
  std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  const std::size_t length = payload.size() + 2;
  // The length is stored high byte first. A payload of 300 bytes gives length 302, or 0x012E,
  // written as 01 2E.
  out.insert(out.end(), {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8),
                         static_cast<std::uint8_t>(length & 0xFF)});
  out.insert(out.end(), payload.begin(), payload.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// The payload of the first APP1 segment that starts with the XMP header, or
// nothing. Walks the marker segments up to the start of scan.
std::vector<std::uint8_t> XmpPayload(std::span<const std::uint8_t> jpeg) {
  // Starts behind the two SOI bytes, which have no length field.
  std::size_t at = 2;
  // Four bytes must remain, two for the marker and two for the length, or the reads below would
  // pass the end.
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const std::uint8_t marker = jpeg[at + 1];
    // Entropy-coded data follows the start of scan (DA) and nothing follows the end of image (D9),
    // so lengths can no longer be walked from here.
    if (marker == 0xDA || marker == 0xD9)
      break;
    const std::size_t length = ReadU16BE(jpeg, at + 2);
    // A length below 2 would make length - 2 wrap around, and one past the end would take subspan
    // out of range. Either ends the walk with an empty result.
    if (length < 2 || at + 2 + length > jpeg.size())
      break;
    const auto data = jpeg.subspan(at + 4, length - 2);
    // APP1 also carries Exif, so the marker alone is not enough. The returned payload still
    // includes the segment header, which the packet loader accepts.
    if (marker == 0xE1 && HasXMPSegmentHeader(data))
      return std::vector<std::uint8_t>(data.begin(), data.end());
    // The length leaves out the two marker bytes. A segment at 2 with length 16 puts the next
    // marker at 2 + 2 + 16 = 20.
    at += 2 + length;
  }
  return {};
}

std::string Text(std::span<const std::uint8_t> bytes) {
  return std::string(bytes.begin(), bytes.end());
}
std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// What the packet writes to a stream, as plain bytes. For a packet that kept its raw text this is
// that text rather than a fresh serialisation, so it suits byte comparisons but not checks of the
// tree writer.
std::vector<std::uint8_t> Saved(const TXMPPacket& packet) {
  TByteStream out;
  packet.SaveToStream(out);
  return std::vector<std::uint8_t>(out.Bytes().begin(), out.Bytes().end());
}

// Looks up a property that the test takes for granted. A missing schema or property throws with
// the name, which gtest reports as a failure of the running test, so callers need no null check.
// The reference points into the packet and is good only while the property stays there.
TXMPProperty& Property(const TXMPPacket& packet, NS ns, const std::string& name) {
  TXMPSchema* schema = nullptr;
  TXMPProperty* property = nullptr;
  if (!packet.FindSchema(ns, schema) || !schema->FindProperty(name, property))
    throw std::runtime_error("missing " + name);
  return *property;
}

// --- running the peers --------------------------------------------------------

class XMPPeer : public ::testing::Test {
 protected:
  // Runs a command line built only from fixed text and paths under dir_.
  static std::string Run(const std::string& command) {
    // Standard error is merged into the output, so a peer's complaints appear in the failure
    // messages that print it.
    return test::RunTool(command + " 2>&1").output;
  }

  // Puts the bytes into the test's own directory and gives back the path. The stream is a
  // temporary that closes at the end of its statement, so the file is complete before a peer opens
  // it.
  fs::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  static std::string Quoted(const fs::path& path) { return test::ShellQuote(path.string()); }

  // A multimap, because one tag can come back several times, as photoshop:City does with two
  // languages.
  static std::multimap<std::string, std::string> XmpTags(const fs::path& file) {
    return test::ExiftoolTags(file, "-xmp:all");
  }

  // What a peer wrote, and our serialisation of the tree we read from it,
  // carry the same XMP tags for exiftool (apart from the toolkit name, which
  // we do not keep). Both packets go into the same small JPEG, so that
  // nothing else of the original file counts.
  void ExpectSameTagsAfterOurRewrite(const std::vector<std::uint8_t>& payload) {
    // The ASSERT below leaves only this helper, not the calling test, so callers use it as their
    // last step on a payload.
    TXMPPacket packet;
    TByteStream stream(payload);
    ASSERT_TRUE(packet.TryLoadFromStream(stream));
    // The tree serialiser's text goes behind a segment header added here, because WithApp1
    // supplies just the marker and length and readers know an XMP segment by that header.
    std::vector<std::uint8_t> ours(kXMPSegmentHeader.begin(), kXMPSegmentHeader.end());
    // Serialises from the tree on purpose. Saving the packet could hand back the peer's own text
    // unchanged, and the comparison would then prove nothing about our writer.
    const std::string tree = SerialiseXMPTree(packet);
    ours.insert(ours.end(), tree.begin(), tree.end());
    const fs::path theirs = Write("theirs.jpg", WithApp1(SmallJpeg(), payload));
    const fs::path rewritten = Write("ours.jpg", WithApp1(SmallJpeg(), ours));
    auto before = XmpTags(theirs);
    auto after = XmpTags(rewritten);
    before.erase("XMP-x:XMPToolkit");
    after.erase("XMP-x:XMPToolkit");
    std::vector<std::pair<std::string, std::string>> a(before.begin(), before.end());
    std::vector<std::pair<std::string, std::string>> b(after.begin(), after.end());
    // A multimap orders by key but keeps equal keys in order of insertion. Sorting whole pairs
    // makes the order of repeated tags irrelevant.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    // Without this check two empty lists would compare equal, and a run in which exiftool found no
    // XMP at all would pass.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
  }

  test::TTempDir dir_;
};

// Writes the English text as the default alternative and the national one as an added "ru" item.
// The property must exist after the update, so the packet needs the always-update policy. Each
// call appends another "ru", so call it once for each name.
void UpdateBilingual(TXMPPacket& packet, NS ns, const char* name, const char* eng,
                     const char* nat) {
  packet.UpdateProperty(ns, name, K::AltArray, eng);
  Property(packet, ns, name).AddSubProperty("ru").WriteValue(nat);
}

TEST_F(XMPPeer, ExiftoolReadsWhatWeWrite) {
  KOVRA_NEED_PEER("exiftool");
  TXMPPacket packet;
  // The other policies leave missing properties out, so on this empty packet none of the updates
  // below would create anything.
  packet.SetUpdatePolicy(TXMPWritePolicy::AlwaysUpdate);
  packet.UpdateProperty(NS::XMPBasic, "CreateDate", K::Simple, "2019-05-12");
  packet.UpdateProperty(NS::DublinCore, "format", K::Simple, "image/jpeg");
  UpdateBilingual(packet, NS::DublinCore, "title", "Fire & <smoke>", "Пожар в «Москве»");
  packet.UpdateProperty(NS::DublinCore, "creator", K::OrderedArray, "Ivan Petrov");
  UpdateBilingual(packet, NS::DublinCore, "description", "Caption \"quoted\" 'too'", "Подпись");
  UpdateBilingual(packet, NS::DublinCore, "rights", "(c) Agency", "© Агентство");
  // Comma and semicolon both separate keywords, so this becomes the three items fire, пожар and
  // city.
  packet.UpdateProperty(NS::DublinCore, "subject", K::OrderedArray, "fire,пожар;city");
  packet.UpdateProperty(NS::DublinCore, "keywords", K::OrderedArray, "");
  UpdateBilingual(packet, NS::Photoshop, "City", "Moscow", "Москва");
  packet.UpdateProperty(NS::Photoshop, "DateCreated", K::Simple, "2019-05-12");
  // The saved bytes must start with the segment header, since WithApp1 adds only marker and
  // length.
  packet.SetHasSegmentHeader(true);

  const fs::path file = Write("ours.jpg", WithApp1(SmallJpeg(), Saved(packet)));
  const auto tags = XmpTags(file);
  struct TExpect {
    const char* tag;
    std::vector<std::string> values;
  };
  // For title, description and rights exiftool reports the Russian text under a separate "-ru"
  // tag. For photoshop:City both languages are expected under the one tag, default first. Dates
  // come back with colons in exiftool's own notation.
  const TExpect expected[] = {
      {"XMP-dc:Title", {"Fire & <smoke>"}},
      {"XMP-dc:Title-ru", {"Пожар в «Москве»"}},
      {"XMP-dc:Description", {"Caption \"quoted\" 'too'"}},
      {"XMP-dc:Description-ru", {"Подпись"}},
      {"XMP-dc:Rights", {"(c) Agency"}},
      {"XMP-dc:Rights-ru", {"© Агентство"}},
      {"XMP-dc:Subject", {"fire, пожар, city"}},
      {"XMP-dc:Creator", {"Ivan Petrov"}},
      {"XMP-dc:Format", {"image/jpeg"}},
      {"XMP-xmp:CreateDate", {"2019:05:12"}},
      {"XMP-photoshop:City", {"Moscow", "Москва"}},
      {"XMP-photoshop:DateCreated", {"2019:05:12"}},
  };
  for (const auto& e : expected)
    EXPECT_EQ(Values(tags, e.tag), e.values) << e.tag;

  // The photo model writes an empty keyword list as an empty rdf:Seq, which
  // exiftool accepts with a minor warning; nothing else may be reported.
  const std::string validation =
      Run("exiftool -validate -warning -error -a -G1 -s " + Quoted(file));
  EXPECT_EQ(Values(test::ParseExiftoolTags(validation), "ExifTool:Warning"),
            std::vector<std::string>{"[minor] Ignored empty rdf:Seq list for dc:keywords"})
      << validation;
  EXPECT_EQ(Values(test::ParseExiftoolTags(validation), "ExifTool:Error"),
            std::vector<std::string>{})
      << validation;

  // With the empty list gone there is nothing left to warn about, so the same validation must now
  // answer a plain OK.
  packet.RemoveProperty(NS::DublinCore, "keywords");
  const fs::path full = Write("full.jpg", WithApp1(SmallJpeg(), Saved(packet)));
  const std::string clean = Run("exiftool -validate -warning -error -a -G1 -s " + Quoted(full));
  EXPECT_EQ(Values(test::ParseExiftoolTags(clean), "ExifTool:Validate"),
            std::vector<std::string>{"OK"})
      << clean;
}

TEST_F(XMPPeer, ExiftoolPacketsParseIntoTheTree) {
  KOVRA_NEED_PEER("exiftool");
  // The two History tags are flattened names for fields of one structure, so they should come back
  // as a single history entry with two fields.
  const std::string tags =
      "-XMP-dc:Title='Title & co' -XMP-dc:Title-ru='Заголовок' -XMP-dc:Subject=one "
      "-XMP-dc:Subject=two -XMP-photoshop:City=Moscow -XMP-xmp:Rating=3 "
      "-XMP-xmpMM:HistoryAction=saved -XMP-xmpMM:HistoryWhen='2020:01:01 10:00:00'";
  struct TCase {
    const char* name;
    const char* options;
    bool attributes;  // simple properties written as attributes
  };
  const TCase cases[] = {{"plain.xmp", "", false}, {"shorthand.xmp", "-api XMPShorthand=1", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir_ / c.name;
    // No source file is given, so exiftool builds a new packet from the tags alone.
    Run(std::string("exiftool -q ") + c.options + " -o " + Quoted(out) + " " + tags);
    const std::vector<std::uint8_t> bytes = ReadWholeFile(out);
    const std::string text = Text(bytes);
    // Stops here if exiftool wrote no usable packet. The next check confirms that the option
    // really switched the form, so that the two cases do not test the same syntax twice.
    ASSERT_EQ(text.find("<dc:subject") != std::string::npos, true) << text;
    EXPECT_EQ(text.find("photoshop:City='Moscow'") != std::string::npos, c.attributes);

    TXMPPacket packet;
    TByteStream stream(bytes);
    ASSERT_TRUE(packet.TryLoadFromStream(stream));
    EXPECT_FALSE(packet.HasSegmentHeader());
    EXPECT_EQ(packet.RawXML(), text) << "wrapped in xpacket, so kept";
    EXPECT_EQ(Property(packet, NS::DublinCore, "title").ReadValue(), "Title & co");
    TXMPProperty* ru = nullptr;
    ASSERT_TRUE(Property(packet, NS::DublinCore, "title").FindSubProperty("ru", ru));
    EXPECT_EQ(ru->Value(), "Заголовок");
    // The kind comes from the packet's rdf:Bag, whereas our own update in the test above writes
    // the subject as an ordered list.
    EXPECT_EQ(Property(packet, NS::DublinCore, "subject").Kind(), K::UnorderedArray);
    EXPECT_EQ(Property(packet, NS::DublinCore, "subject").ReadValue(), "one,two");
    EXPECT_EQ(Property(packet, NS::Photoshop, "City").Kind(), K::Simple);
    EXPECT_EQ(Property(packet, NS::Photoshop, "City").Value(), "Moscow");
    EXPECT_EQ(Property(packet, NS::XMPBasic, "Rating").Value(), "3");
    TXMPProperty& history = Property(packet, NS::MediaManagement, "History");
    EXPECT_EQ(history.Kind(), K::OrderedArray);
    ASSERT_EQ(history.SubPropertyCount(), 1);
    TXMPProperty& event = history.Item(0);
    EXPECT_EQ(event.Kind(), K::Structure);
    ASSERT_EQ(event.SubPropertyCount(), 2);
    EXPECT_EQ(event.Item(0).Name(), "action");
    EXPECT_EQ(event.Item(0).Value(), "saved");
    // A structure field keeps its own namespace, here the resource event one, instead of taking
    // that of the History property around it.
    EXPECT_EQ(event.Item(0).NamespaceInfo().URI, KnownNamespaceURI(NS::ResourceEvent));
    // An unchanged packet is saved from its kept raw text, with one blank added behind it.
    EXPECT_EQ(Saved(packet), Bytes(text + " "));

    // The .xmp file has no segment header, so one is put in front before the packet can serve as
    // an APP1 payload.
    const fs::path jpeg = Write(std::string(c.name) + ".jpg",
                                WithApp1(SmallJpeg(), Bytes(Text(kXMPSegmentHeader) + text)));
    ExpectSameTagsAfterOurRewrite(XmpPayload(ReadWholeFile(jpeg)));
  }
}

TEST_F(XMPPeer, Exiv2PacketParsesIntoTheTree) {
  KOVRA_NEED_PEER("exiv2");
  // exiv2 edits this file in place, so the XMP is read back from the same path.
  const fs::path jpeg = Write("exiv2.jpg", SmallJpeg());
  // The order of the commands matters: History is first made a sequence, then its entry 1 a
  // structure, and only then can the action field be set. Setting the subject twice adds a second
  // bag item.
  const std::string output = Run(
      "exiv2 -M'set Xmp.dc.title lang=x-default Title & co' -M'set Xmp.dc.title lang=ru Заголовок' "
      "-M'set Xmp.dc.subject XmpBag one' -M'set Xmp.dc.subject XmpBag two' "
      "-M'set Xmp.photoshop.City Moscow' -M'set Xmp.xmpMM.History XmpText type=Seq' "
      "-M'set Xmp.xmpMM.History[1] XmpText type=Struct' "
      "-M'set Xmp.xmpMM.History[1]/stEvt:action saved' "
      "-M'set Xmp.xmpMM.DerivedFrom/stRef:documentID doc-1' " +
      Quoted(jpeg));
  const std::vector<std::uint8_t> payload = XmpPayload(ReadWholeFile(jpeg));
  // An empty payload means that exiv2 failed or wrote no XMP. Its output is shown, as the parse
  // errors that would follow explain nothing.
  ASSERT_FALSE(payload.empty()) << output;

  TXMPPacket packet;
  TByteStream stream(payload);
  ASSERT_TRUE(packet.TryLoadFromStream(stream));
  EXPECT_TRUE(packet.HasSegmentHeader());
  EXPECT_EQ(Property(packet, NS::Photoshop, "City").Value(), "Moscow") << "an attribute";
  EXPECT_EQ(Property(packet, NS::DublinCore, "title").ReadValue(), "Title & co");
  EXPECT_EQ(Property(packet, NS::DublinCore, "subject").ReadValue(), "one,two");
  TXMPProperty& event = Property(packet, NS::MediaManagement, "History").Item(0);
  EXPECT_EQ(event.Kind(), K::Structure) << "an empty rdf:li with field attributes";
  ASSERT_EQ(event.SubPropertyCount(), 1);
  EXPECT_EQ(event.Item(0).Value(), "saved");
  TXMPProperty& derived = Property(packet, NS::MediaManagement, "DerivedFrom");
  EXPECT_EQ(derived.Kind(), K::Structure);
  ASSERT_EQ(derived.SubPropertyCount(), 1);
  EXPECT_EQ(derived.Item(0).Name(), "documentID");
  EXPECT_EQ(derived.Item(0).Value(), "doc-1");
  // exiv2 pads the packet with blanks and ends it without one.
  std::vector<std::uint8_t> expected = payload;
  expected.push_back(' ');
  EXPECT_EQ(Saved(packet), expected);

  ExpectSameTagsAfterOurRewrite(payload);
}

TEST_F(XMPPeer, RealWorldFixturesParseIntoTheTree) {
  const fs::path fixtures(KOVRA_FIXTURES_DIR);

  {  // No xpacket wrapper; structures given as attributes of an empty element.
    const fs::path file = fixtures / "xmp-without-xpacket.jpg";
    const auto payload = XmpPayload(ReadWholeFile(file));
    TXMPPacket packet;
    TByteStream stream(payload);
    ASSERT_TRUE(packet.TryLoadFromStream(stream));
    // Raw text is kept only for a packet with an xpacket wrapper, so here there is just the tree.
    EXPECT_EQ(packet.RawXML(), "");
    TXMPSchema* hdr = nullptr;
    TXMPProperty* version = nullptr;
    ASSERT_TRUE(packet.FindSchema("http://ns.adobe.com/hdr-gain-map/1.0/", hdr));
    EXPECT_EQ(hdr->PreferredPrefix(), "hdrgm");
    ASSERT_TRUE(hdr->FindProperty("Version", version));
    EXPECT_EQ(version->Value(), "1.0");
    TXMPSchema* container = nullptr;
    TXMPProperty* directory = nullptr;
    ASSERT_TRUE(packet.FindSchema("http://ns.google.com/photos/1.0/container/", container));
    ASSERT_TRUE(container->FindProperty("Directory", directory));
    EXPECT_EQ(directory->Kind(), K::OrderedArray);
    ASSERT_EQ(directory->SubPropertyCount(), 2);
    // The second entry is a structure whose field Item is itself a structure, so the values sit
    // two levels below the array entry.
    TXMPProperty& second = directory->Item(1);
    EXPECT_EQ(second.Kind(), K::Structure);
    TXMPProperty* item = nullptr;
    ASSERT_TRUE(second.FindSubProperty("Item", item));
    EXPECT_EQ(item->Kind(), K::Structure);
    std::vector<std::string> fields;
    for (const auto& f : *item)
      fields.push_back(f.Name() + "=" + f.Value());
    EXPECT_EQ(fields,
              (std::vector<std::string>{"Length=52666", "Mime=image/jpeg", "Semantic=GainMap"}));
    // "Item" is here the prefix of the fields' namespace, which happens to equal the name of the
    // structure around them. As that namespace differs from the parent's, ParentNamespace is
    // false.
    EXPECT_EQ(item->Item(0).NamespaceInfo().Prefix, "Item");
    EXPECT_FALSE(item->Item(0).ParentNamespace());
    // Only the round trip needs exiftool. Asking for it here lets the tree checks above run on a
    // machine without it.
    if (test::UsePeer("exiftool"))
      ExpectSameTagsAfterOurRewrite(payload);
  }
  {  // The old x:xapmeta root, a plain "about" attribute, comments among the properties.
    const fs::path file = fixtures / "xmp-xapmeta-iptc.jpg";
    const auto payload = XmpPayload(ReadWholeFile(file));
    TXMPPacket packet;
    TByteStream stream(payload);
    ASSERT_TRUE(packet.TryLoadFromStream(stream));
    EXPECT_EQ(packet.AboutValue(), "uuid:a0996802-c1c3-11d6-ba05-e2e3316db31d");
    // The entity in the packet's text is decoded on parsing, so the value holds a bare ampersand.
    EXPECT_EQ(Property(packet, NS::Photoshop, "State").Value(), "Tyne & Wear");
    EXPECT_EQ(Property(packet, NS::Photoshop, "City").Value(), "Gateshead");
    EXPECT_EQ(Property(packet, NS::Photoshop, "SupplementalCategories").Kind(), K::UnorderedArray);
    TXMPSchema* pdf = nullptr;
    EXPECT_FALSE(packet.FindSchema(NS::Pdf, pdf))
        << "a description holding only comments adds nothing";
    EXPECT_EQ(Saved(packet), Bytes(Text(payload) + " ")) << "byte for byte, plus one blank";
    if (test::UsePeer("exiftool"))
      ExpectSameTagsAfterOurRewrite(payload);
  }
  {  // Written to the metadata working group's guidance by exiftool.
    const fs::path file = fixtures / "iptc-xmp-mwg.jpg";
    const auto payload = XmpPayload(ReadWholeFile(file));
    TXMPPacket packet;
    TByteStream stream(payload);
    ASSERT_TRUE(packet.TryLoadFromStream(stream));
    // Two separate creators in the file, joined by ReadValue with a comma and no blank.
    EXPECT_EQ(Property(packet, NS::DublinCore, "creator").ReadValue(),
              "WRONG1of2-XMP-Creator,WRONG2of2-XMP-Creator");
    EXPECT_EQ(Property(packet, NS::DublinCore, "rights").ReadValue(), "RIGHT-XMP-Copyright");
    EXPECT_EQ(Property(packet, NS::Photoshop, "City").Value(), "RIGHT-XMP-City");
    EXPECT_EQ(Property(packet, NS::XMPBasic, "Rating").Value(), "3");
    if (test::UsePeer("exiftool"))
      ExpectSameTagsAfterOurRewrite(payload);
  }
}

}  // namespace
}  // namespace kovra
