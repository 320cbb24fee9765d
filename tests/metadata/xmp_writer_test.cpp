/*
 * Checks the XMP writer by building packets in memory, saving them and comparing the result with
 * literal text, down to the tabs, line ends and the closing space. A packet is filled either
 * through property updates, as a photo is, or by building the schema and property tree directly,
 * and is then turned into a string by one shared helper. The expected photo packet is shared by
 * the fill helper and the layout test, so a change to the updates or their order needs the
 * matching change in that text. Escaping is also tested alone, through the function that takes
 * plain text.
 */
#include <gtest/gtest.h>

#include <string>

#include "metadata/kovra_xmp.h"
#include "metadata/kovra_xmp_writer.h"

namespace kovra {
namespace {

using K = TXMPPropertyKind;
using NS = TXMPKnownNamespace;

// The bytes are copied as a range rather than as a C string, so the zero byte that ends the
// segment header is kept and text after it still takes part in the comparison.
std::string Saved(const TXMPPacket& packet) {
  TByteStream out;
  packet.SaveToStream(out);
  return std::string(out.Bytes().begin(), out.Bytes().end());
}

// Writes the English value first, which becomes the x-default item, then looks the property up
// again and appends a second item named "ru". That name comes out as the xml:lang of the item, so
// English stands before Russian in the saved list. The function returns void because ASSERT_TRUE
// needs it; a failed lookup leaves only this helper, and the calling test goes on.
void UpdateBilingual(TXMPPacket& packet, NS ns, const char* name, const char* eng,
                     const char* nat) {
  packet.UpdateProperty(ns, name, K::AltArray, eng);
  TXMPSchema* schema = nullptr;
  TXMPProperty* property = nullptr;
  ASSERT_TRUE(packet.FindSchema(ns, schema) && schema->FindProperty(name, property));
  property->AddSubProperty("ru").WriteValue(nat);
}

// The packet the photo model writes on save, in its order of updates.
void FillLikeAPhoto(TXMPPacket& packet) {
  packet.Clear();
  packet.SetUpdatePolicy(TXMPWritePolicy::AlwaysUpdate);
  packet.UpdateProperty(NS::XMPBasic, "CreateDate", K::Simple, "2019-05-12");
  packet.UpdateProperty(NS::DublinCore, "format", K::Simple, "image/jpeg");
  // The English title holds an ampersand and angle brackets so that escaping is exercised inside a
  // whole packet; the quotes in the Russian description below do the same.
  UpdateBilingual(packet, NS::DublinCore, "title", "Fire & <smoke>", "Пожар");
  packet.UpdateProperty(NS::DublinCore, "creator", K::OrderedArray, "Ivan Petrov");
  UpdateBilingual(packet, NS::DublinCore, "description", "Firemen at work", "Пожарные \"в\" деле");
  UpdateBilingual(packet, NS::DublinCore, "rights", "(c) Agency", "© Агентство");
  // An empty value for an ordered array leaves the property in place with no items, so it is saved
  // as an empty rdf:Seq.
  packet.UpdateProperty(NS::DublinCore, "keywords", K::OrderedArray, "");
  packet.UpdateProperty(NS::Photoshop, "Country", K::AltArray, "Russia");
  UpdateBilingual(packet, NS::Photoshop, "City", "Moscow", "Москва");
  packet.UpdateProperty(NS::Photoshop, "DateCreated", K::Simple, "2019-05-12");
  // Unlike the empty ordered array above, an empty language list keeps its items: both x-default
  // and ru are written, each with no text.
  UpdateBilingual(packet, NS::Photoshop, "State", "", "");
  packet.UpdateProperty(NS::Photoshop, "Category", K::AltArray, "POL");
}

// Two orders meet here. Blocks are sorted by namespace URI, so photoshop comes first although
// XMPBasic was updated first, while the properties within a block keep the order of their updates:
// Country, City, DateCreated, State, Category. The text ends with a space and no line break.
const char* const kPhotoPacket =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" VylExifVersion=\"1.1.2\">\n"
    "\t<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "\t\t<rdf:Description rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\">\n"
    "\t\t\t<photoshop:Country>\n"
    "\t\t\t\t<rdf:Alt>\n"
    "\t\t\t\t\t<rdf:li xml:lang=\"x-default\">Russia</rdf:li>\n"
    "\t\t\t\t</rdf:Alt>\n"
    "\t\t\t</photoshop:Country>\n"
    "\t\t\t<photoshop:City>\n"
    "\t\t\t\t<rdf:Alt>\n"
    "\t\t\t\t\t<rdf:li xml:lang=\"x-default\">Moscow</rdf:li>\n"
    "\t\t\t\t\t<rdf:li xml:lang=\"ru\">Москва</rdf:li>\n"
    "\t\t\t\t</rdf:Alt>\n"
    "\t\t\t</photoshop:City>\n"
    "\t\t\t<photoshop:DateCreated>2019-05-12</photoshop:DateCreated>\n"
    "\t\t\t<photoshop:State>\n"
    "\t\t\t\t<rdf:Alt>\n"
    "\t\t\t\t\t<rdf:li xml:lang=\"x-default\"></rdf:li>\n"
    "\t\t\t\t\t<rdf:li xml:lang=\"ru\"></rdf:li>\n"
    "\t\t\t\t</rdf:Alt>\n"
    "\t\t\t</photoshop:State>\n"
    "\t\t\t<photoshop:Category>\n"
    "\t\t\t\t<rdf:Alt>\n"
    "\t\t\t\t\t<rdf:li xml:lang=\"x-default\">POL</rdf:li>\n"
    "\t\t\t\t</rdf:Alt>\n"
    "\t\t\t</photoshop:Category>\n"
    "\t\t</rdf:Description>\n"
    "\t\t<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
    "\t\t\t<xmp:CreateDate>2019-05-12</xmp:CreateDate>\n"
    "\t\t</rdf:Description>\n"
    "\t\t<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
    "\t\t\t<dc:format>image/jpeg</dc:format>\n"
    "\t\t\t<dc:title>\n"
    "\t\t\t\t<rdf:Alt>\n"
    "\t\t\t\t\t<rdf:li xml:lang=\"x-default\">Fire &amp; &lt;smoke&gt;</rdf:li>\n"
    "\t\t\t\t\t<rdf:li xml:lang=\"ru\">Пожар</rdf:li>\n"
    "\t\t\t\t</rdf:Alt>\n"
    "\t\t\t</dc:title>\n"
    "\t\t\t<dc:creator>\n"
    "\t\t\t\t<rdf:Seq>\n"
    "\t\t\t\t\t<rdf:li>Ivan Petrov</rdf:li>\n"
    "\t\t\t\t</rdf:Seq>\n"
    "\t\t\t</dc:creator>\n"
    "\t\t\t<dc:description>\n"
    "\t\t\t\t<rdf:Alt>\n"
    "\t\t\t\t\t<rdf:li xml:lang=\"x-default\">Firemen at work</rdf:li>\n"
    "\t\t\t\t\t<rdf:li xml:lang=\"ru\">Пожарные &quot;в&quot; деле</rdf:li>\n"
    "\t\t\t\t</rdf:Alt>\n"
    "\t\t\t</dc:description>\n"
    "\t\t\t<dc:rights>\n"
    "\t\t\t\t<rdf:Alt>\n"
    "\t\t\t\t\t<rdf:li xml:lang=\"x-default\">(c) Agency</rdf:li>\n"
    "\t\t\t\t\t<rdf:li xml:lang=\"ru\">© Агентство</rdf:li>\n"
    "\t\t\t\t</rdf:Alt>\n"
    "\t\t\t</dc:rights>\n"
    "\t\t\t<dc:keywords>\n"
    "\t\t\t\t<rdf:Seq/>\n"
    "\t\t\t</dc:keywords>\n"
    "\t\t</rdf:Description>\n"
    "\t</rdf:RDF>\n"
    "</x:xmpmeta>\n"
    "<?xpacket end=\"w\"?> ";

TEST(XMPWriter, PhotoPacketIsWrittenInTheFixedLayout) {
  TXMPPacket packet;
  FillLikeAPhoto(packet);
  EXPECT_EQ(Saved(packet), kPhotoPacket);

  // With the segment header in front, and nothing else changed.
  packet.SetHasSegmentHeader(true);
  // The length is given because the header ends in a zero byte, where a string made from the bare
  // literal would stop: 28 characters of URI plus the zero make 29.
  EXPECT_EQ(Saved(packet), std::string("http://ns.adobe.com/xap/1.0/\0", 29) + kPhotoPacket);
}

TEST(XMPWriter, BlocksFollowURIOrderWhateverTheOrderOfUpdates) {
  // Each namespace takes the first, second and third place once, and none of the three rows is
  // already in URI order, so a writer that kept the order of updates would fail on every row.
  const NS orders[][3] = {{NS::DublinCore, NS::XMPBasic, NS::Photoshop},
                          {NS::XMPBasic, NS::Photoshop, NS::DublinCore},
                          {NS::Photoshop, NS::DublinCore, NS::XMPBasic}};
  for (const auto& order : orders) {
    TXMPPacket packet;
    packet.SetUpdatePolicy(TXMPWritePolicy::AlwaysUpdate);
    for (const NS ns : order)
      packet.UpdateProperty(ns, "p", K::Simple, "v");
    const std::string text = Saved(packet);
    const auto ps = text.find("xmlns:photoshop=");
    const auto xmp = text.find("xmlns:xmp=");
    const auto dc = text.find("xmlns:dc=");
    ASSERT_NE(ps, std::string::npos);
    EXPECT_LT(ps, xmp);
    EXPECT_LT(xmp, dc);
  }
}

TEST(XMPWriter, EmptyPacketIsTheHeadAndTailOnly) {
  TXMPPacket packet;
  const std::string empty =
      "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" VylExifVersion=\"1.1.2\">\n"
      "\t<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "\t</rdf:RDF>\n"
      "</x:xmpmeta>\n"
      "<?xpacket end=\"w\"?> ";
  EXPECT_EQ(Saved(packet), empty);
  // A schema whose last property was removed writes no empty description,
  // which would not read back as a schema and so would change the next save.
  packet.SetUpdatePolicy(TXMPWritePolicy::AlwaysUpdate);
  packet.UpdateProperty(TXMPKnownNamespace::XMPBasic, "CreateDate", K::Simple, "2019-05-12");
  packet.RemoveProperty(TXMPKnownNamespace::XMPBasic, "CreateDate");
  // The same text is expected as for the untouched packet, so adding a property and removing it
  // must leave no trace in the output.
  EXPECT_EQ(Saved(packet), empty);
}

TEST(XMPWriter, StructuresBagsAndForeignNamespacesNest) {
  TXMPPacket packet;
  packet.SetAboutValue("uuid:1");
  TXMPSchema& mm = packet.FindOrAddSchema(NS::MediaManagement);
  TXMPProperty& history = mm.AddProperty("History");
  history.SetKind(K::OrderedArray);
  // An item of an array has no name of its own, hence the empty string; it is saved as rdf:li.
  // Being a structure, it holds a nested rdf:Description without rdf:about, whose fields take the
  // prefix of the schema, xmpMM.
  TXMPProperty& event = history.AddSubProperty("");
  event.SetKind(K::Structure);
  event.AddSubProperty("action").WriteValue("saved");
  TXMPProperty& tags = event.AddSubProperty("tags");
  tags.SetKind(K::UnorderedArray);
  // With the kind already set to an unordered array, the value is split at the semicolon: "a;b"
  // becomes the two items a and b in an rdf:Bag.
  tags.WriteValue("a;b");
  EXPECT_EQ(Saved(packet),
            "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" VylExifVersion=\"1.1.2\">\n"
            "\t<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
            "\t\t<rdf:Description rdf:about=\"uuid:1\" "
            "xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\">\n"
            "\t\t\t<xmpMM:History>\n"
            "\t\t\t\t<rdf:Seq>\n"
            "\t\t\t\t\t<rdf:li>\n"
            "\t\t\t\t\t\t<rdf:Description>\n"
            "\t\t\t\t\t\t\t<xmpMM:action>saved</xmpMM:action>\n"
            "\t\t\t\t\t\t\t<xmpMM:tags>\n"
            "\t\t\t\t\t\t\t\t<rdf:Bag>\n"
            "\t\t\t\t\t\t\t\t\t<rdf:li>a</rdf:li>\n"
            "\t\t\t\t\t\t\t\t\t<rdf:li>b</rdf:li>\n"
            "\t\t\t\t\t\t\t\t</rdf:Bag>\n"
            "\t\t\t\t\t\t\t</xmpMM:tags>\n"
            "\t\t\t\t\t\t</rdf:Description>\n"
            "\t\t\t\t\t</rdf:li>\n"
            "\t\t\t\t</rdf:Seq>\n"
            "\t\t\t</xmpMM:History>\n"
            "\t\t</rdf:Description>\n"
            "\t</rdf:RDF>\n"
            "</x:xmpmeta>\n"
            "<?xpacket end=\"w\"?> ");
}

TEST(XMPWriter, EscapesTheFiveCharactersAndNothingElse) {
  struct TCase {
    const char* in;
    const char* out;
  };
  // Text that already looks escaped gets no special treatment: "&amp;" becomes "&amp;amp;", so a
  // reader gets back the same five characters. The control character row is cut into several
  // literals because a hex escape takes in all the hex digits after it, and "\x01b" would be one
  // character. In the last row each stray byte gives its own U+FFFD, written EF BF BD, so two
  // bytes give two marks.
  const TCase cases[] = {
      {"a & b < c > d", "a &amp; b &lt; c &gt; d"},
      {"\"q\" 'a'", "&quot;q&quot; &apos;a&apos;"},
      {"&amp;", "&amp;amp;"},
      {"Привет\tмир\n", "Привет\tмир\n"},
      {"%d \\ ; , ]]>", "%d \\ ; , ]]&gt;"},
      // Characters no XML 1.0 text can hold are left out, a carriage return
      // is kept as a reference so that it survives a read.
      {"a\x01"
       "b\x1f"
       "c\rd",
       "abc&#13;d"},
      // A byte that is not UTF-8 (8-bit text from an old IPTC block) cannot
      // reach the packet: it would make the whole packet unreadable.
      {"Caf\xE9 & \xCF\xEE", "Caf\xEF\xBF\xBD &amp; \xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EscapeXMPText(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kovra
