/*
 * Runs XMP packets as text through TXMPPacket's loader and checks the tree of schemas and
 * properties that results, the raw text kept beside it, and what is written back. A typical test
 * builds its input with Packet(), loads it with Load() and looks values up by namespace URI and
 * name with Property(). Output comes from two sources: Saved() uses the packet's own writer, which
 * prefers the raw text while it is still held, and SerialiseXMPTree works from the tree alone. A
 * test that wants the serialiser to run on a loaded packet through Saved() must therefore change
 * the packet first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/kovra_errors.h"
#include "metadata/kovra_xmp.h"
#include "metadata/kovra_xmp_writer.h"

namespace kovra {
namespace {

using K = TXMPPropertyKind;
using NS = TXMPKnownNamespace;

// The length is given because the NUL after the URI belongs to the header: 28 characters plus one.
// Without the 29 the string would end before the NUL.
const std::string kHeader("http://ns.adobe.com/xap/1.0/\0", 29);
const char* const kRdfOpen = "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";

// The size is passed along with the pointer, so NUL bytes inside the text reach the loader instead
// of ending it.
TByteStream StreamOf(const std::string& text) {
  return TByteStream(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Reports three outcomes: true when a tree was loaded, false for well-formed XML without rdf:RDF
// where one is looked for, and an EXMLParseError thrown through to the caller when the text is not
// well-formed.
bool Load(TXMPPacket& packet, const std::string& text) {
  TByteStream stream = StreamOf(text);
  return packet.TryLoadFromStream(stream);
}

// Returns the whole stream, so the 29-byte segment header is part of the result when the packet
// has one.
std::string Saved(const TXMPPacket& packet) {
  TByteStream out;
  packet.SaveToStream(out);
  return std::string(out.Bytes().begin(), out.Bytes().end());
}

// Wraps descriptions in rdf:RDF (and optionally x:xmpmeta and the xpacket lines).
std::string Packet(const std::string& descriptions, bool wrapper = true) {
  std::string text = std::string(kRdfOpen) + descriptions + "</rdf:RDF>";
  if (!wrapper)
    return text;
  // Raw text is kept only when the xpacket line comes first, so the default wrapper gives a packet
  // that keeps it and wrapper = false gives one that is parsed but has to be serialised from the
  // tree.
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" +
         text + "</x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

// Throws instead of returning null, so a failed lookup ends the test with the property's name in
// the report. The reference points into the packet's tree: writing through it changes the packet,
// and it must not be used after another load replaces that tree.
TXMPProperty& Property(TXMPPacket& packet, const std::string& uri, const std::string& name) {
  TXMPSchema* schema = nullptr;
  TXMPProperty* property = nullptr;
  if (!packet.FindSchema(uri, schema) || !schema->FindProperty(name, property))
    throw std::runtime_error("missing " + name);
  return *property;
}

// The URI behind TXMPKnownNamespace::DublinCore. Tests add properties by the enum value and look
// them up by this string, so the two have to agree.
const std::string kDC = "http://purl.org/dc/elements/1.1/";

TEST(XMPParser, WrappedPacketIsWrittenBackByteForByte) {
  struct TCase {
    std::string text;
    bool header;
    std::string expected;  // without the header
  };
  // Single quotes, a doubled blank, a CR LF and a comment are details the tree does not hold.
  // Getting them back unchanged shows that the raw text was written and not a serialised tree.
  const std::string body = Packet(
      "<rdf:Description rdf:about=''  xmlns:dc='http://purl.org/dc/elements/1.1/'>\r\n"
      "  <dc:format>image/jpeg</dc:format>\n  <!-- kept -->\n</rdf:Description>");
  // One blank is appended on saving unless the text already ends in one. A body ending in "?>" or
  // in a line feed gains a blank, while one ending in 1 or 2000 blanks goes out as it came.
  const TCase cases[] = {
      {body, false, body + " "},
      {body, true, body + " "},
      {body + " ", true, body + " "},
      {body + std::string(2000, ' '), false, body + std::string(2000, ' ')},
      {body + "\n", false, body + "\n "},
  };
  for (const auto& c : cases) {
    TXMPPacket packet;
    ASSERT_TRUE(Load(packet, (c.header ? kHeader : "") + c.text));
    EXPECT_EQ(packet.HasSegmentHeader(), c.header);
    // The raw text holds neither the segment header nor the added blank; both are put on only when
    // the packet is saved.
    EXPECT_EQ(packet.RawXML(), c.text);
    EXPECT_EQ(Property(packet, kDC, "format").Value(), "image/jpeg");
    EXPECT_EQ(Saved(packet), (c.header ? kHeader : "") + c.expected);
  }
}

TEST(XMPParser, AnyChangeDropsTheRawText) {
  TXMPPacket packet;
  int changes = 0;
  // Set before loading, so that the report made by the load itself is counted too.
  packet.OnChange = [&](TXMPPacket&) { ++changes; };
  ASSERT_TRUE(Load(packet, Packet("<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'>"
                                  "<dc:format>a</dc:format></rdf:Description>")));
  EXPECT_EQ(changes, 1) << "a successful parse reports once";
  ASSERT_FALSE(packet.RawXML().empty());
  // The write goes to a property, yet the packet notices: it drops its raw text and calls
  // OnChange. Without that link Saved() would still write the old value "a".
  Property(packet, kDC, "format").WriteValue("b");
  EXPECT_TRUE(packet.RawXML().empty()) << "the raw text no longer says what the tree holds";
  EXPECT_NE(Saved(packet).find("<dc:format>b</dc:format>"), std::string::npos);
  // One report from the load and one from the write. Saving the packet in between added none.
  EXPECT_EQ(changes, 2);
}

TEST(XMPParser, TextWithoutXpacketIsNotKeptRaw) {
  // Three ways to lack a leading xpacket line: bare rdf:RDF, a meta element around it, and an
  // xpacket line with a blank in front. The last shows that the line must be at the very start of
  // the text.
  const std::string texts[] = {
      Packet("<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='f'/>", false),
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'>" +
          Packet("<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='f'/>",
                 false) +
          "</x:xmpmeta>",
      " <?xpacket begin='' id='x'?>" +
          Packet("<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='f'/>",
                 false),
  };
  for (const auto& text : texts) {
    TXMPPacket packet;
    ASSERT_TRUE(Load(packet, text)) << text;
    EXPECT_EQ(packet.RawXML(), "");
    EXPECT_EQ(Property(packet, kDC, "format").Value(), "f");
    // With no raw text and no segment header, saving gives exactly the serialiser's text.
    EXPECT_EQ(Saved(packet), SerialiseXMPTree(packet));
  }
}

TEST(XMPParser, FindsRdfAtTopOrUnderXmpmetaOrXapmeta) {
  const std::string description =
      "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='f'/>";
  const std::string rdf = Packet(description, false);
  struct TCase {
    std::string text;
    bool found;
  };
  const TCase cases[] = {
      {rdf, true},
      {"<?pi x?><!-- c -->" + rdf, true},
      {"<x:xmpmeta xmlns:x='adobe:ns:meta/'>" + rdf + "</x:xmpmeta>", true},
      {"<x:xapmeta xmlns:x='adobe:ns:meta/'>" + rdf + "</x:xapmeta>", true},
      // rdf:RDF is looked for only directly under the meta element.
      {"<x:xmpmeta xmlns:x='adobe:ns:meta/'><a>" + rdf + "</a></x:xmpmeta>", false},
      {"<other>" + rdf + "</other>", false},
      {"<x:xmpmeta xmlns:x='adobe:ns:meta/'/>", false},
      {"<?xpacket begin='' id='x'?><a/><?xpacket end='w'?>", false},
  };
  for (const auto& c : cases) {
    TXMPPacket packet;
    // The packet is still empty, and this policy lets UpdateProperty create a property that does
    // not exist yet.
    packet.SetUpdatePolicy(TXMPWritePolicy::AlwaysUpdate);
    packet.UpdateProperty(NS::XMPBasic, "Kept", K::Simple, "yes");
    // The counter is attached after the property has been added, so it sees only what the load
    // does: one report on success, none when no rdf:RDF is found.
    int changes = 0;
    packet.OnChange = [&](TXMPPacket&) { ++changes; };
    EXPECT_EQ(Load(packet, c.text), c.found) << c.text;
    if (c.found) {
      EXPECT_EQ(Property(packet, kDC, "format").Value(), "f");
      // The load brings in the dc schema alone. A count of 2 would mean that the schema holding
      // "Kept" had been merged with it.
      EXPECT_EQ(packet.SchemaCount(), 1) << "the old tree is replaced";
      EXPECT_EQ(changes, 1);
    } else {
      EXPECT_EQ(Property(packet, std::string(KnownNamespaceURI(NS::XMPBasic)), "Kept").Value(),
                "yes")
          << "a packet without rdf:RDF leaves the tree as it was";
      EXPECT_EQ(changes, 0);
    }
  }
}

// LoadFromStream has no result to return, so a packet without rdf:RDF raises EInvalidXMPPacket,
// unless OnLoadError is set, in which case the hook is called and nothing is thrown.
TEST(XMPParser, LoadFromStreamRaisesOrCallsTheHookWithoutRdf) {
  const std::string text = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
  TXMPPacket packet;
  TByteStream stream = StreamOf(text);
  try {
    packet.LoadFromStream(stream);
    FAIL();
  } catch (const EInvalidXMPPacket& e) {
    EXPECT_STREQ(e.what(), "XMP packet is not valid");
  }
  int calls = 0;
  packet.OnLoadError = [&](TXMPPacket& p, TByteStream& s) {
    ++calls;
    EXPECT_EQ(&p, &packet);
    EXPECT_EQ(&s, &stream);
  };
  // Rewinds so that the second load reads the same text from its start; at the end of the stream
  // it would be given an empty document, which is a parse error and not the case meant here.
  stream.Seek(0);
  packet.LoadFromStream(stream);
  EXPECT_EQ(calls, 1);
  // The hook is still attached, so a count that stays at 1 shows that a successful load does not
  // call it.
  stream = StreamOf(Packet(""));
  packet.LoadFromStream(stream);
  EXPECT_EQ(calls, 1) << "an empty rdf:RDF is a packet";
  EXPECT_TRUE(packet.Empty());
}

TEST(XMPParser, SimplePropertiesFromAttributesAndElements) {
  TXMPPacket packet;
  ASSERT_TRUE(
      Load(packet, Packet("<rdf:Description rdf:about='' xmlns:xap='http://ns.adobe.com/xap/1.0/' "
                          "xap:CreatorTool='Tool &amp; Co' rdf:ID='ignored' plain='ignored'>"
                          "<xap:Rating>3</xap:Rating><xap:Label>  padded  </xap:Label><xap:Empty/>"
                          "<NoNamespace>x</NoNamespace></rdf:Description>"
                          "<rdf:description about='second' xmlns:ex='http://example.com/ns/'>"
                          "<ex:Item>v</ex:Item></rdf:description>")));
  const std::string xmp(KnownNamespaceURI(NS::XMPBasic));
  // The first description has rdf:about='' and is passed over; the value comes from the plain
  // "about" of the second.
  EXPECT_EQ(packet.AboutValue(), "second") << "the first non-empty about, plain or qualified";
  EXPECT_EQ(Property(packet, xmp, "CreatorTool").Value(), "Tool & Co");
  EXPECT_EQ(Property(packet, xmp, "Rating").Value(), "3");
  EXPECT_EQ(Property(packet, xmp, "Label").Value(), "  padded  ");
  // An element with neither text nor attributes is a value that happens to be empty, not a
  // structure without fields.
  EXPECT_EQ(Property(packet, xmp, "Empty").Kind(), K::Simple);
  EXPECT_EQ(Property(packet, xmp, "Empty").Value(), "");
  TXMPSchema* schema = nullptr;
  ASSERT_TRUE(packet.FindSchema(NS::XMPBasic, schema));
  // The four are CreatorTool from an attribute and Rating, Label and Empty from elements; both
  // forms end up in one schema.
  EXPECT_EQ(schema->Count(), 4) << "rdf:ID, an unqualified attribute and a no-namespace element "
                                   "are not properties";
  EXPECT_EQ(schema->PreferredPrefix(), "xap") << "the file's prefix wins";
  EXPECT_TRUE(schema->Item(0).ParentNamespace());
  EXPECT_EQ(Property(packet, "http://example.com/ns/", "Item").Value(), "v")
      << "rdf:Description is recognised without regard to letter case";
  ASSERT_TRUE(packet.FindSchema("http://example.com/ns/", schema));
  EXPECT_EQ(schema->PreferredPrefix(), "ex");
}

TEST(XMPParser, ArraysAndAlternatives) {
  TXMPPacket packet;
  ASSERT_TRUE(Load(packet, Packet(R"(<rdf:Description xmlns:dc="http://purl.org/dc/elements/1.1/">
  <dc:title>
    <rdf:Alt>
      <rdf:li xml:lang="x-default">Headline</rdf:li>
      <rdf:li>no language: dropped</rdf:li>
      <rdf:li xml:lang="ru">Заголовок</rdf:li>
      <rdf:li xml:lang="de"/>
    </rdf:Alt>
  </dc:title>
  <dc:subject><rdf:Bag><rdf:li>a</rdf:li><rdf:li></rdf:li><rdf:li> </rdf:li></rdf:Bag></dc:subject>
  <dc:creator><rdf:Seq>
    <rdf:li>first</rdf:li>
    <x:other xmlns:x="urn:x">not an item</x:other>
  </rdf:Seq></dc:creator>
  <dc:empty><rdf:Seq/></dc:empty>
</rdf:Description>)")));
  TXMPProperty& title = Property(packet, kDC, "title");
  EXPECT_EQ(title.Kind(), K::AltArray);
  // Four rdf:li elements give three items, because an alternative is identified by its language
  // and the one without xml:lang has nothing to be found by.
  ASSERT_EQ(title.SubPropertyCount(), 3);
  // In an alternative array the item's name holds its language, while items of the other arrays
  // have an empty name.
  EXPECT_EQ(title.Item(0).Name(), "x-default");
  EXPECT_EQ(title.Item(1).Name(), "ru");
  EXPECT_EQ(title.Item(1).Value(), "Заголовок");
  EXPECT_EQ(title.Item(2).Name(), "de");
  // Other attributes on an rdf:li turn it into a structure, as the History items in the next test
  // show, so xml:lang has to be left out of that decision.
  EXPECT_EQ(title.Item(2).Kind(), K::Simple) << "an empty item with only xml:lang is a value";
  // Reading an alternative as one value gives its x-default item, not the items joined together.
  EXPECT_EQ(title.ReadValue(), "Headline");

  TXMPProperty& subject = Property(packet, kDC, "subject");
  EXPECT_EQ(subject.Kind(), K::UnorderedArray);
  ASSERT_EQ(subject.SubPropertyCount(), 3);
  EXPECT_EQ(subject.Item(0).Name(), "");
  EXPECT_EQ(subject.Item(2).Value(), " ") << "whitespace that is the whole value stays";
  // The items "a", "" and " " joined by commas. The empty item is kept, which is why two commas
  // stand side by side.
  EXPECT_EQ(subject.ReadValue(), "a,, ");

  TXMPProperty& creator = Property(packet, kDC, "creator");
  EXPECT_EQ(creator.Kind(), K::OrderedArray);
  // Only rdf:li children count as items, so the x:other element beside the first one is skipped.
  EXPECT_EQ(creator.SubPropertyCount(), 1);
  // The container element alone decides the kind, even when it holds no items.
  EXPECT_EQ(Property(packet, kDC, "empty").Kind(), K::OrderedArray);
  EXPECT_EQ(Property(packet, kDC, "empty").SubPropertyCount(), 0);
}

// A structure's fields may be child elements under rdf:parseType="Resource", attributes on the
// element itself, or the contents of a nested rdf:Description, which can mix the two. All three
// must give the same tree.
TEST(XMPParser, StructuresInTheirThreeForms) {
  TXMPPacket packet;
  ASSERT_TRUE(Load(packet, Packet(R"(<rdf:Description
      xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/"
      xmlns:stEvt="http://ns.adobe.com/xap/1.0/sType/ResourceEvent#"
      xmlns:stRef="http://ns.adobe.com/xap/1.0/sType/ResourceRef#">
  <xmpMM:History><rdf:Seq>
    <rdf:li rdf:parseType="Resource"><stEvt:action>saved</stEvt:action><stEvt:when>2020</stEvt:when></rdf:li>
    <rdf:li stEvt:action="converted" stEvt:params="from a to b"/>
    <rdf:li><rdf:Description stEvt:action="edited"><stEvt:changed>/metadata</stEvt:changed></rdf:Description></rdf:li>
  </rdf:Seq></xmpMM:History>
  <xmpMM:DerivedFrom stRef:documentID="doc" xml:lang="en"/>
  <xmpMM:Ingredients rdf:parseType="Resource"/>
</rdf:Description>)")));
  const std::string mm(KnownNamespaceURI(NS::MediaManagement));
  const std::string evt(KnownNamespaceURI(NS::ResourceEvent));
  TXMPProperty& history = Property(packet, mm, "History");
  ASSERT_EQ(history.SubPropertyCount(), 3);
  struct TField {
    int item;
    int field;
    const char* name;
    const char* value;
  };
  // In the last item one field is an attribute and the other an element; the attribute comes first
  // in the tree.
  const TField fields[] = {
      {0, 0, "action", "saved"},       {0, 1, "when", "2020"},     {1, 0, "action", "converted"},
      {1, 1, "params", "from a to b"}, {2, 0, "action", "edited"}, {2, 1, "changed", "/metadata"},
  };
  for (const auto& f : fields) {
    TXMPProperty& item = history.Item(f.item);
    EXPECT_EQ(item.Kind(), K::Structure);
    EXPECT_EQ(item.Name(), "");
    ASSERT_EQ(item.SubPropertyCount(), 2);
    TXMPProperty& field = item.Item(f.field);
    EXPECT_EQ(field.Name(), f.name);
    EXPECT_EQ(field.Value(), f.value);
    EXPECT_EQ(field.NamespaceInfo(), (TXMPNamespaceInfo{"stEvt", evt}));
    EXPECT_FALSE(field.ParentNamespace()) << "a field in another namespace declares it";
  }
  TXMPProperty& derived = Property(packet, mm, "DerivedFrom");
  // No parseType here: the stRef:documentID attribute on an otherwise empty element is enough to
  // make the property a structure.
  EXPECT_EQ(derived.Kind(), K::Structure);
  ASSERT_EQ(derived.SubPropertyCount(), 1) << "xml:lang is not a field";
  EXPECT_EQ(derived.Item(0).Name(), "documentID");
  // With parseType="Resource" an empty element is a structure with no fields, where a plain empty
  // element would be a simple value.
  EXPECT_EQ(Property(packet, mm, "Ingredients").Kind(), K::Structure);
  EXPECT_EQ(Property(packet, mm, "Ingredients").SubPropertyCount(), 0);
}

TEST(XMPParser, NamespacesOfPropertiesAndSchemas) {
  TXMPPacket packet;
  ASSERT_TRUE(Load(packet, Packet(R"(<rdf:Description xmlns:dc="http://purl.org/dc/elements/1.1/">
  <dc:a>1</dc:a></rdf:Description>
<rdf:Description xmlns:d2="http://purl.org/dc/elements/1.1/"><d2:b>2</d2:b></rdf:Description>
<rdf:Description><title xmlns="http://purl.org/dc/elements/1.1/">3</title>
  <u:p xmlns:u="urn:unknown">4</u:p></rdf:Description>)")));
  TXMPSchema* dc = nullptr;
  // Schemas are matched by URI and not by prefix, so "dc", "d2" and the default namespace all lead
  // to one schema, which takes the prefix it met first.
  ASSERT_TRUE(packet.FindSchema(NS::DublinCore, dc));
  EXPECT_EQ(dc->PreferredPrefix(), "dc");
  ASSERT_EQ(dc->Count(), 3);
  // ParentNamespace is true when the property uses the same prefix as its schema. The two below
  // came under another prefix, or none, and so must declare the namespace on their own element
  // when written.
  EXPECT_TRUE(dc->Item(0).ParentNamespace());
  EXPECT_EQ(dc->Item(1).NamespaceInfo().Prefix, "d2");
  EXPECT_FALSE(dc->Item(1).ParentNamespace());
  EXPECT_EQ(dc->Item(2).NamespaceInfo().Prefix, "");
  EXPECT_FALSE(dc->Item(2).ParentNamespace());

  // Written back, every element is in the namespace it was read in.
  const std::string text = SerialiseXMPTree(packet);
  EXPECT_NE(text.find("<d2:b xmlns:d2=\"http://purl.org/dc/elements/1.1/\">2</d2:b>"),
            std::string::npos);
  EXPECT_NE(text.find("<title xmlns=\"http://purl.org/dc/elements/1.1/\">3</title>"),
            std::string::npos);
  TXMPPacket again;
  ASSERT_TRUE(Load(again, text));
  // Reading the output and writing it again must change nothing, otherwise each save would alter
  // the file a little more.
  EXPECT_EQ(SerialiseXMPTree(again), text);
}

TEST(XMPParser, NulBytesBecomeBlanks) {
  std::string text = Packet(
      "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'>"
      "<dc:format>a__b</dc:format></rdf:Description>");
  // The NULs are put in afterwards because a string built from a plain literal would end at the
  // first one.
  text.replace(text.find("__"), 2, std::string(2, '\0'));
  text.append(3, '\0');  // padding some writers leave after the packet
  TXMPPacket packet;
  ASSERT_TRUE(Load(packet, kHeader + text));
  EXPECT_EQ(Property(packet, kDC, "format").Value(), "a  b");
  EXPECT_EQ(packet.RawXML().find('\0'), std::string::npos);
  // Each NUL is replaced by one blank, neither removed nor merged: the two inside the value give
  // "a  b", and the three at the end still count towards the length.
  EXPECT_EQ(packet.RawXML().size(), text.size());
}

TEST(XMPParser, TextThatIsNotXmlRaisesTheParsersMessage) {
  struct TCase {
    std::string text;
    const char* message;
  };
  // A header with nothing after it gives the same message as an empty text, since the header is
  // taken off before the parser sees the rest.
  const TCase cases[] = {
      {"", "Document is empty"},
      {kHeader, "Document is empty"},
      {"<a><b></a>", "Opening and ending tag mismatch: b line 1 and a"},
      {"<a x='1' x='2'/>", "Attribute x redefined"},
      {"not xml", "Start tag expected, '<' not found"},
      {"<a>&undeclared;</a>", "Entity 'undeclared' not defined"},
  };
  for (const auto& c : cases) {
    TXMPPacket packet;
    packet.SetUpdatePolicy(TXMPWritePolicy::AlwaysUpdate);
    // Something to lose: after the failed load this value must still be there.
    packet.UpdateProperty(NS::DublinCore, "format", K::Simple, "kept");
    try {
      Load(packet, c.text);
      ADD_FAILURE() << c.text;
    } catch (const EXMLParseError& e) {
      // Finding the text at position 0 is a prefix test, as the parser may add more after the part
      // compared here.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
      EXPECT_GE(e.Line(), 1);
    }
    EXPECT_EQ(Property(packet, kDC, "format").Value(), "kept") << "the packet is unchanged";
  }
}

TEST(XMPParser, TruncatedPacketsFailCleanly) {
  TXMPPacket source;
  source.SetUpdatePolicy(TXMPWritePolicy::AlwaysUpdate);
  source.UpdateProperty(NS::DublinCore, "title", K::AltArray, "Headline & more");
  source.UpdateProperty(NS::DublinCore, "subject", K::OrderedArray, "a,b");
  source.SetHasSegmentHeader(true);
  const std::string full = [&] {
    TByteStream out;
    source.SaveToStream(out);
    return std::string(out.Bytes().begin(), out.Bytes().end());
  }();
  // The first length at which the root element is complete. With any shorter cut the document
  // cannot be well-formed, so those must throw.
  const std::size_t closeOfMeta = full.find("</x:xmpmeta>") + std::string("</x:xmpmeta>").size();
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    TXMPPacket packet;
    const std::string part = full.substr(0, cut);
    if (cut < closeOfMeta) {
      EXPECT_THROW(Load(packet, part), EXMLParseError) << "cut at " << cut;
      EXPECT_TRUE(packet.Empty());
      // The header is recognised on its own before the XML is parsed, so the flag is set even
      // though the load throws. A cut at 28 lacks the NUL and leaves it false; a cut at 29 leaves
      // just the header and sets it.
      EXPECT_EQ(packet.HasSegmentHeader(), cut >= kHeader.size());
    } else {
      // Cut inside the closing processing instruction after the root: libxml2
      // may or may not call that well-formed, but it never half-loads.
      try {
        if (Load(packet, part)) {
          EXPECT_EQ(Property(packet, kDC, "title").ReadValue(), "Headline & more");
        }
      } catch (const EXMLParseError&) {
        EXPECT_TRUE(packet.Empty());
      }
    }
  }
}

TEST(XMPParser, HostileDocumentTypeDeclarationsExpandAndReadNothing) {
  // Each entity holds ten of the one before, so expanding l9 would give 10^9 copies of "lol",
  // about three billion characters from a text of a few hundred.
  const std::string billionLaughs =
      "<?xml version='1.0'?><!DOCTYPE x [<!ENTITY l0 'lol'>"
      "<!ENTITY l1 '&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;'>"
      "<!ENTITY l2 '&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;'>"
      "<!ENTITY l3 '&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;'>"
      "<!ENTITY l4 '&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;'>"
      "<!ENTITY l5 '&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;'>"
      "<!ENTITY l6 '&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;'>"
      "<!ENTITY l7 '&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;'>"
      "<!ENTITY l8 '&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;'>"
      "<!ENTITY l9 '&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;'>]>" +
      Packet(
          "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'>"
          "<dc:format>&l9;</dc:format></rdf:Description>",
          false);
  const std::string withFormat =
      "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'>"
      "<dc:format>&e;</dc:format></rdf:Description>";
  struct TCase {
    std::string text;
    const char* message;  // nullptr: parses, with the reference left unexpanded
  };
  // Entities declared in the document count as not defined, so using one is an error before
  // anything is expanded or fetched. The messages are compared in full, which shows that the load
  // stopped at the reference and not at some later point.
  const TCase cases[] = {
      {billionLaughs, "Entity 'l9' not defined"},
      {"<!DOCTYPE x [<!ENTITY e SYSTEM 'file:///etc/passwd'>]>" + Packet(withFormat, false),
       "Entity 'e' not defined"},
      {"<!DOCTYPE x [<!ENTITY e SYSTEM 'http://127.0.0.1:9/x'>]>" + Packet(withFormat, false),
       "Entity 'e' not defined"},
      {"<!DOCTYPE x [<!ENTITY % p SYSTEM 'file:///etc/passwd'> %p;]>" + Packet(withFormat, false),
       "PEReference: %p; not found"},
      // An external subset is neither loaded nor used to resolve the entity.
      {"<!DOCTYPE x SYSTEM 'file:///etc/passwd'>" + Packet(withFormat, false), nullptr},
  };
  for (const auto& c : cases) {
    TXMPPacket packet;
    // When a document names an external subset, XML does not treat an undeclared entity as a
    // well-formedness error, because the declaration might be there. The load therefore succeeds
    // and the reference adds no text to the value.
    if (c.message == nullptr) {
      ASSERT_TRUE(Load(packet, c.text));
      EXPECT_EQ(Property(packet, kDC, "format").Value(), "");
      // Entries in the password file named above usually include one starting with "root:", so
      // this would catch its contents ending up in the tree.
      EXPECT_EQ(SerialiseXMPTree(packet).find("root:"), std::string::npos);
      continue;
    }
    try {
      Load(packet, c.text);
      ADD_FAILURE() << c.text;
    } catch (const EXMLParseError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // A declared entity that is harmless is still not expanded: the packet then
  // is not well-formed, which is what a reader without DTD support sees.
  TXMPPacket packet;
  EXPECT_THROW(Load(packet, "<!DOCTYPE x [<!ENTITY e 'v'>]>" + Packet(withFormat, false)),
               EXMLParseError);
}

TEST(XMPParser, NestingIsBoundedByTheParser) {
  // Each level is a structure; the tree and the writer recurse per level, so
  // the parser's depth limit is what keeps a hostile packet off the stack.
  const auto nested = [](int levels) {
    // Builds levels of dc:s inside each other, with the innermost one empty. For 2 levels the text
    // is two opening tags followed by two closing ones.
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
      open += "<dc:s rdf:parseType='Resource'>";
      close += "</dc:s>";
    }
    return Packet("<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'>" + open + close +
                  "</rdf:Description>");
  };
  struct TCase {
    int levels;
    int loaded;
  };
  // Our text for a structure nests twice as deep as the input may have done;
  // loading stops where that text would no longer be readable, and the
  // property at the cut is an empty value.
  const TCase cases[] = {{3, 3}, {100, 100}, {101, 101}, {200, 101}};
  for (const auto& c : cases) {
    TXMPPacket packet;
    ASSERT_TRUE(Load(packet, nested(c.levels)));
    const TXMPProperty* p = &Property(packet, kDC, "s");
    // Starts at 1 for the property itself and then follows the first child at each level, so an
    // input of 3 levels gives 3.
    int depth = 1;
    while (p->SubPropertyCount() > 0) {
      p = &p->Item(0);
      ++depth;
    }
    EXPECT_EQ(depth, c.loaded) << c.levels;
    // Up to 100 levels the innermost element is still the empty structure it was in the input.
    // From 101 on, the walk ends at the cut, where the 101st property is a simple value: 200
    // levels give 101 as well.
    EXPECT_EQ(p->Kind(), c.levels <= 100 ? K::Structure : K::Simple);
    TXMPPacket again;
    EXPECT_TRUE(Load(again, SerialiseXMPTree(packet))) << c.levels;
    EXPECT_EQ(SerialiseXMPTree(again), SerialiseXMPTree(packet)) << c.levels;
  }
  TXMPPacket packet;
  try {
    // Far beyond the loader's own cut, the parser refuses the text, so this is an error and not a
    // shortened tree.
    Load(packet, nested(100000));
    FAIL();
  } catch (const EXMLParseError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Excessive depth in document", 0), 0u) << e.what();
  }
}

TEST(XMPParser, ElementsWithUndeclaredPrefixesAreLeftOut) {
  // Found by fuzzing: such a field was written back with its unbound prefix.
  TXMPPacket packet;
  // An undeclared prefix breaks the namespace rules but not well-formedness, so the load succeeds
  // and the loader itself has to leave such names out. The three cases are a field element, a
  // field attribute and a property directly in the description.
  ASSERT_TRUE(Load(packet, Packet(R"(<rdf:Description xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/">
  <xmpMM:History><rdf:Seq><rdf:li rdf:parseType="Resource">
    <stEvt:action>saved</stEvt:action><xmpMM:kept>1</xmpMM:kept>
  </rdf:li></rdf:Seq></xmpMM:History>
  <xmpMM:Derived undeclared:a="1" xmpMM:b="2"/>
  <undeclared:top>x</undeclared:top>
</rdf:Description>)")));
  const std::string mm(KnownNamespaceURI(NS::MediaManagement));
  TXMPProperty& event = Property(packet, mm, "History").Item(0);
  ASSERT_EQ(event.SubPropertyCount(), 1);
  EXPECT_EQ(event.Item(0).Name(), "kept");
  TXMPProperty& derived = Property(packet, mm, "Derived");
  ASSERT_EQ(derived.SubPropertyCount(), 1);
  EXPECT_EQ(derived.Item(0).Name(), "b");
  // The property undeclared:top must not leave a schema behind either; the only one is xmpMM.
  EXPECT_EQ(packet.SchemaCount(), 1);
}

TEST(XMPParser, PrefixesTheLayoutUsesKeepTheirMeaning) {
  // Found by fuzzing: a property read under the prefix "rdf" bound to another
  // URI declared that binding on its rdf:Description, which a reader then no
  // longer recognised.
  TXMPPacket packet;
  // Both children bind "rdf" to urn:other for themselves, so they are ordinary properties in spite
  // of their names. In particular, this rdf:li is no array item.
  ASSERT_TRUE(Load(packet, Packet("<rdf:Description><rdf:Title xmlns:rdf='urn:other'>t</rdf:Title>"
                                  "<rdf:li xmlns:rdf='urn:other'>u</rdf:li></rdf:Description>")));
  TXMPSchema* schema = nullptr;
  ASSERT_TRUE(packet.FindSchema("urn:other", schema));
  // The tree keeps the prefix as it was read; only the writer replaces it, with ns_rdf, so that
  // "rdf" still means RDF on the rdf:Description it writes.
  EXPECT_EQ(schema->PreferredPrefix(), "rdf");
  const std::string text = SerialiseXMPTree(packet);
  EXPECT_NE(text.find("<rdf:Description rdf:about=\"\" xmlns:ns_rdf=\"urn:other\">"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<ns_rdf:Title>t</ns_rdf:Title>"), std::string::npos) << text;
  TXMPPacket again;
  ASSERT_TRUE(Load(again, text));
  EXPECT_EQ(Property(again, "urn:other", "Title").Value(), "t");
  EXPECT_EQ(Property(again, "urn:other", "li").Value(), "u");
}

// The same packet in each encoding the XMP standard allows.
std::string Encoded(const std::string& utf8, const char* form, bool bom) {
  // First decodes the UTF-8 into code points, then writes each one in the wanted form. The input
  // has to be valid UTF-8, as the bytes are not checked.
  std::u32string chars;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    // The mask keeps the payload bits of the lead byte: 0x1F for a two-byte character, 0x0F for
    // three, 0x07 for four. For D0 9F it leaves 0x10, and the loop then makes 0x10 << 6 | 0x1F =
    // U+041F.
    char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    chars.push_back(cp);
    i += extra + 1;
  }
  const std::string f = form;
  const bool wide = f.starts_with("UTF-32");
  // A form that does not end in "BE" is written little-endian.
  const bool big = f.ends_with("BE");
  std::string out;
  // Writes one code unit of 2 or 4 bytes; the cast keeps the low 8 bits of each shift. 0x041F
  // becomes 04 1F in big-endian and 1F 04 in little-endian UTF-16.
  const auto unit = [&](std::uint32_t v) {
    const int n = wide ? 4 : 2;
    for (int k = 0; k < n; ++k)
      out += static_cast<char>(big ? v >> (8 * (n - 1 - k)) : v >> (8 * k));
  };
  if (bom)
    unit(0xFEFF);
  for (const char32_t cp : chars) {
    // Above U+FFFF, UTF-16 needs a surrogate pair. For U+1F4F7 the remainder is 0xF4F7: its upper
    // bits, 0x3D, give D83D and its low ten, 0x0F7, give DCF7.
    if (!wide && cp > 0xFFFF) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

TEST(XMPParser, ValidPacketsOtherProgramsWrite) {
  // The title mixes Cyrillic with a character above U+FFFF, so the UTF-16 cases have to get
  // surrogate pairs right as well.
  const std::string title = Packet(
      "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title><rdf:Alt>"
      "<rdf:li xml:lang='x-default'>Пожар \xF0\x9F\x93\xB7</rdf:li></rdf:Alt></dc:title>"
      "</rdf:Description>");
  struct TCase {
    const char* name;
    std::string bytes;
    bool raw_kept;
  };
  // Only plain UTF-8 beginning with the xpacket line keeps its raw text; a byte-order mark in
  // front is enough to lose it. In the UTF-16 forms each ASCII letter contains a zero byte, so NUL
  // padding has to be told apart by character and not by byte.
  const TCase cases[] = {
      {"UTF-8", title, true},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + title, false},
      {"UTF-16LE with a byte-order mark", Encoded(title, "UTF-16LE", true), false},
      {"UTF-16BE without one", Encoded(title, "UTF-16BE", false), false},
      {"UTF-32LE without one", Encoded(title, "UTF-32LE", false), false},
      {"UTF-32BE with a byte-order mark", Encoded(title, "UTF-32BE", true), false},
      {"UTF-16 that declares itself",
       Encoded("<?xml version='1.0' encoding='UTF-16'?>" + title, "UTF-16LE", true), false},
      {"UTF-16 padded with NUL characters",
       Encoded(title + std::string(8, '\0'), "UTF-16BE", false), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The segment header is single-byte text in every case, even when the packet after it is
    // UTF-16 or UTF-32.
    for (const bool header : {false, true}) {
      TXMPPacket packet;
      ASSERT_TRUE(Load(packet, (header ? kHeader : "") + c.bytes));
      EXPECT_EQ(packet.HasSegmentHeader(), header);
      EXPECT_EQ(Property(packet, kDC, "title").ReadValue(), "Пожар \xF0\x9F\x93\xB7");
      EXPECT_EQ(packet.RawXML().empty(), !c.raw_kept);
      // What is written is UTF-8 and reads back the same.
      TXMPPacket again;
      ASSERT_TRUE(Load(again, Saved(packet)));
      EXPECT_EQ(Property(again, kDC, "title").ReadValue(), "Пожар \xF0\x9F\x93\xB7");
    }
  }
}

TEST(XMPParser, FormsOfValuesOtherProgramsWrite) {
  struct TCase {
    const char* name;
    std::string description;  // inside rdf:Description with dc and xmpMM declared
    const char* property;
    // Called twice, on the packet as loaded and on the one read back from our own output, so it
    // may state only what survives a rewrite. A failed ASSERT inside leaves the lambda and not the
    // test.
    std::function<void(TXMPProperty&)> check;
    const char* written;  // the line our serialiser writes for it, when it matters
  };
  const std::string kMM = "http://ns.adobe.com/xap/1.0/mm/";
  const TCase cases[] = {
      {"language tags in another letter case",
       "<dc:title><rdf:Alt><rdf:li xml:lang='X-DEFAULT'>Fire</rdf:li>"
       "<rdf:li xml:lang='RU'>Пожар</rdf:li></rdf:Alt></dc:title>",
       "title",
       [](TXMPProperty& p) {
         // The default item is found although its tag is in capitals, and it is written back as
         // "x-default".
         EXPECT_EQ(p.ReadValue(), "Fire");
         EXPECT_EQ(p.SubPropertyCount(), 2) << "no second default item is added";
         TXMPProperty* ru = nullptr;
         ASSERT_TRUE(p.FindSubProperty("ru", ru));
         EXPECT_EQ(ru->Value(), "Пожар");
         EXPECT_EQ(ru->Name(), "RU") << "other tags keep their spelling";
       },
       "<rdf:li xml:lang=\"x-default\">Fire</rdf:li>"},
      {"a text interrupted by a comment and a processing instruction",
       "<dc:format>image/<!-- the subtype follows -->jp<?pi x?>eg</dc:format>", "format",
       [](TXMPProperty& p) {
         EXPECT_EQ(p.Kind(), K::Simple);
         // The comment and the processing instruction split the text into three pieces, "image/",
         // "jp" and "eg", which must be joined with nothing between them.
         EXPECT_EQ(p.Value(), "image/jpeg");
       },
       "<dc:format>image/jpeg</dc:format>"},
      {"an item interrupted by a comment",
       "<dc:subject><rdf:Bag><rdf:li>fi<!-- x -->re</rdf:li></rdf:Bag></dc:subject>", "subject",
       [](TXMPProperty& p) { EXPECT_EQ(p.ReadValue(), "fire"); }, "<rdf:li>fire</rdf:li>"},
      {"a reference given by rdf:resource", "<xmpMM:DerivedFrom rdf:resource='uuid:1&amp;2'/>",
       "DerivedFrom",
       [](TXMPProperty& p) {
         // An attribute on an empty element would normally make a structure. rdf:resource is the
         // exception: its content is the value, and IsURI records that it has to be written back
         // as an attribute.
         EXPECT_EQ(p.Kind(), K::Simple);
         EXPECT_TRUE(p.IsURI());
         EXPECT_EQ(p.Value(), "uuid:1&2");
       },
       "<xmpMM:DerivedFrom rdf:resource=\"uuid:1&amp;2\"/>"},
      {"references as array items",
       "<dc:relation><rdf:Bag><rdf:li rdf:resource='http://a/'/><rdf:li>text</rdf:li>"
       "</rdf:Bag></dc:relation>",
       "relation",
       [](TXMPProperty& p) {
         ASSERT_EQ(p.SubPropertyCount(), 2);
         // The flag belongs to the item and not to the array, so references and plain texts can
         // stand in one Bag.
         EXPECT_TRUE(p.Item(0).IsURI());
         EXPECT_EQ(p.Item(0).Value(), "http://a/");
         EXPECT_FALSE(p.Item(1).IsURI());
       },
       "<rdf:li rdf:resource=\"http://a/\"/>"},
      {"rdf: attributes of a structure are not its fields",
       "<xmpMM:Ingredient><rdf:Description rdf:about='x' xmpMM:f='1'/></xmpMM:Ingredient>",
       "Ingredient",
       [](TXMPProperty& p) {
         EXPECT_EQ(p.Kind(), K::Structure);
         ASSERT_EQ(p.SubPropertyCount(), 1);
         EXPECT_EQ(p.Item(0).Name(), "f");
       },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TXMPPacket packet;
    ASSERT_TRUE(Load(packet, Packet("<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/' "
                                    "xmlns:xmpMM='http://ns.adobe.com/xap/1.0/mm/'>" +
                                    c.description + "</rdf:Description>")));
    // Looks in both namespaces, as a case gives only the property's local name. It takes the
    // packet as a parameter because it is used again on the one read back.
    const auto find = [&](const TXMPPacket& in) -> TXMPProperty* {
      TXMPSchema* schema = nullptr;
      TXMPProperty* found = nullptr;
      for (const std::string& uri : {kDC, kMM}) {
        if (in.FindSchema(uri, schema) && schema->FindProperty(c.property, found))
          return found;
      }
      return nullptr;
    };
    TXMPProperty* property = find(packet);
    ASSERT_NE(property, nullptr);
    c.check(*property);
    packet.SetAboutValue("changed");  // serialise the tree, not the text read
    const std::string text = Saved(packet);
    if (c.written) {
      EXPECT_NE(text.find(c.written), std::string::npos) << text;
    }
    TXMPPacket again;
    ASSERT_TRUE(Load(again, text)) << text;
    TXMPProperty* back = find(again);
    ASSERT_NE(back, nullptr);
    c.check(*back);
  }
}

// 8-bit text in a packet: stray bytes in UTF-8 (as older versions of this
// program copied from 8-bit IPTC) are read as the legacy text they are; a
// packet that declares its 8-bit encoding is read in it.
TEST(XMPParser, EightBitTextInAPacket) {
  // Left without the wrapper, whose xpacket line contains a UTF-8 byte-order mark, so the value is
  // the only part with bytes above 0x7F.
  const auto format = [](const std::string& value) {
    return Packet(
        "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'>"
        "<dc:format>" +
            value + "</dc:format></rdf:Description>",
        false);
  };
  struct TCase {
    std::string bytes;
    std::string value;
  };
  // Without a declaration the reading depends on the bytes around: E9 after Latin letters is é,
  // while a run such as CF EE E6 E0 F0 is read as Cyrillic. In the third case valid UTF-8 and a
  // stray byte share one value, and only the stray byte is converted.
  const TCase cases[] = {
      {format("Caf\xE9 in Z\xFCrich"), "Café in Zürich"},
      {format("\xCF\xEE\xE6\xE0\xF0"), "Пожар"},
      {format("Горит, Caf\xE9"), "Горит, Café"},
      {"<?xml version='1.0' encoding='ISO-8859-1'?>" + format("Caf\xE9"), "Café"},
      {"<?xml version='1.0' encoding='windows-1251'?>" + format("\xCF\xEE\xE6\xE0\xF0"), "Пожар"},
  };
  for (const auto& c : cases) {
    TXMPPacket packet;
    ASSERT_TRUE(Load(packet, c.bytes)) << c.bytes;
    EXPECT_EQ(Property(packet, kDC, "format").Value(), c.value);
  }
}

TEST(XMPParser, OwnOutputReadsBackIntoTheSameTree) {
  TXMPPacket packet;
  packet.SetUpdatePolicy(TXMPWritePolicy::AlwaysUpdate);
  // Quotes and an ampersand inside an attribute, which the writer has to escape for the text to be
  // readable again.
  packet.SetAboutValue("uuid:\"x\" & y");
  packet.UpdateProperty(NS::DublinCore, "title", K::AltArray, "a < b");
  Property(packet, kDC, "title").AddSubProperty("ru").WriteValue("\"кавычки\" 'и' &");
  // Languages are written as an attribute too, so a quote in one must be escaped just like one in
  // a value.
  Property(packet, kDC, "title").AddSubProperty("a\"b").WriteValue("odd language");
  packet.UpdateProperty(NS::DublinCore, "subject", K::UnorderedArray, "x,,y");
  packet.UpdateProperty(NS::DublinCore, "empty", K::OrderedArray, "");
  // XML readers turn a literal CR LF into a single LF, so this value comes back whole only if the
  // writer puts the CR out as a character reference.
  packet.UpdateProperty(NS::Photoshop, "Instructions", K::Simple, "line1\r\nline2\n\tend");
  TXMPProperty& s = packet.FindOrAddSchema(NS::MediaManagement).AddProperty("S");
  s.SetKind(K::Structure);
  // Blanks at both ends must survive; they are part of the value and not layout.
  s.AddSubProperty("f").WriteValue(" v ");
  s.AddSubProperty("g").SetKind(K::AltArray);
  // This packet was built in memory and holds no raw text, so what is saved comes from the
  // serialiser.
  const std::string text = Saved(packet);

  TXMPPacket again;
  ASSERT_TRUE(Load(again, text));
  EXPECT_EQ(again.AboutValue(), "uuid:\"x\" & y");
  EXPECT_EQ(Property(again, kDC, "title").Item(1).Value(), "\"кавычки\" 'и' &");
  EXPECT_EQ(Property(again, kDC, "title").Item(2).Name(), "a\"b");
  EXPECT_EQ(Property(again, std::string(KnownNamespaceURI(NS::Photoshop)), "Instructions").Value(),
            "line1\r\nline2\n\tend");
  again.SetAboutValue(again.AboutValue() + "!");  // leave the raw text behind
  // Back to the original value: the tree is again what was read, but the raw text is gone, so the
  // comparison below is between two serialised trees.
  again.SetAboutValue(packet.AboutValue());
  EXPECT_EQ(Saved(again), text);
}

}  // namespace
}  // namespace kovra
