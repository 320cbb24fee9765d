/*
 * Checks the in-memory XMP tree with no files or other programs: the namespace table, and packets
 * that hold schemas, which hold properties, which may hold sub-properties. Values go in either
 * directly, through a schema and WriteValue, or through UpdateProperty, where the packet's write
 * policy decides what happens. They are read back through ReadValue, Value or the item lists. Each
 * test builds its own packets, so no state passes between tests. Under the default policy nothing
 * here relies on UpdateProperty creating a property; tests that need that set the policy first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/kovra_errors.h"
#include "metadata/kovra_xmp.h"

namespace kovra {
namespace {

using K = TXMPPropertyKind;
using NS = TXMPKnownNamespace;

// Takes the collection interface, so it lists the properties of a schema as well as the items of a
// property. Unnamed array items give empty strings, which makes the result show their number too.
std::vector<std::string> ItemNames(const IXMPPropertyCollection& c) {
  std::vector<std::string> names;
  for (const auto& p : c)
    names.push_back(p.Name());
  return names;
}

std::vector<std::string> ItemValues(const IXMPPropertyCollection& c) {
  std::vector<std::string> values;
  for (const auto& p : c)
    values.push_back(p.Value());
  return values;
}

// A packet that counts its change reports.
struct TWatchedPacket {
  // The hook holds the address of this object, so a copied or moved instance would still count on
  // the old one; keep it where it was built. The policy is set before the hook, so that call
  // cannot show up in the count.
  TWatchedPacket() {
    packet.SetUpdatePolicy(TXMPWritePolicy::AlwaysUpdate);
    packet.OnChange = [this](TXMPPacket&) { ++changes; };
  }
  TXMPPacket packet;
  int changes = 0;
};

TEST(XMPNamespaces, KnownTableGivesPrefixesAndExactURIs) {
  EXPECT_EQ(KnownNamespaceURI(NS::Rdf), "http://www.w3.org/1999/02/22-rdf-syntax-ns#");
  EXPECT_EQ(KnownNamespaceURI(NS::DublinCore), "http://purl.org/dc/elements/1.1/");
  EXPECT_EQ(KnownNamespaceURI(NS::Photoshop), "http://ns.adobe.com/photoshop/1.0/");
  EXPECT_EQ(KnownNamespaceURI(NS::XMPBasic), "http://ns.adobe.com/xap/1.0/");
  // The length is checked apart from the text because the segment header is exactly these 28
  // characters plus a NUL.
  EXPECT_EQ(KnownNamespaceURI(NS::XMPBasic).size(), 28u);
  EXPECT_EQ(KnownNamespacePrefix(NS::IptcCore), "Iptc4xmpCore");
  EXPECT_EQ(KnownNamespacePrefix(NS::Rights), "xmpRights");
  EXPECT_EQ(KnownNamespacePrefix(NS::Unknown), "");
  // A value outside the enumeration must give an empty prefix and not read past the table.
  EXPECT_EQ(KnownNamespacePrefix(static_cast<NS>(99)), "");
  // Every entry is found back by its URI, and only by the exact URI.
  for (int i = 1; i < kXMPKnownNamespaceCount; ++i) {
    const auto ns = static_cast<NS>(i);
    EXPECT_FALSE(KnownNamespacePrefix(ns).empty()) << i;
    // The way there and back also proves that no two entries share a URI, since a shared one could
    // lead back to only one of them.
    EXPECT_EQ(FindKnownNamespace(KnownNamespaceURI(ns)), ns) << i;
  }
  // Three near misses: other letter case, a missing final slash and an empty text. Each must give
  // Unknown, as namespace URIs are compared character by character.
  EXPECT_EQ(FindKnownNamespace("HTTP://purl.org/dc/elements/1.1/"), NS::Unknown);
  EXPECT_EQ(FindKnownNamespace("http://purl.org/dc/elements/1.1"), NS::Unknown);
  EXPECT_EQ(FindKnownNamespace(""), NS::Unknown);
}

TEST(XMPNamespaces, SegmentHeaderIsTheXmpURIAndOneNul) {
  // The length 29 is given because the constructor would otherwise stop at the NUL and leave 28
  // characters. The NUL is part of the header.
  const std::string expected("http://ns.adobe.com/xap/1.0/\0", 29);
  EXPECT_EQ(std::string(kXMPSegmentHeader.begin(), kXMPSegmentHeader.end()), expected);
  std::vector<std::uint8_t> bytes(expected.begin(), expected.end());
  EXPECT_TRUE(HasXMPSegmentHeader(bytes));
  bytes.pop_back();
  EXPECT_FALSE(HasXMPSegmentHeader(bytes)) << "one byte short";
}

TEST(XMPPacket, SchemasAreKeptInURIOrderIgnoringCase) {
  // The schemas are added out of order. Ignoring case, ns.adobe.com comes before purl.org, and
  // within it aaa, photoshop and xap follow one another, which is the order expected below.
  TXMPPacket packet;
  packet.FindOrAddSchema("http://purl.org/dc/elements/1.1/");
  packet.FindOrAddSchema("http://ns.adobe.com/xap/1.0/");
  packet.FindOrAddSchema("HTTP://NS.ADOBE.COM/aaa/");
  packet.FindOrAddSchema("http://ns.adobe.com/photoshop/1.0/");
  std::vector<std::string> uris;
  for (const auto& schema : packet)
    uris.push_back(schema->URI());
  EXPECT_EQ(uris, (std::vector<std::string>{
                      "HTTP://NS.ADOBE.COM/aaa/", "http://ns.adobe.com/photoshop/1.0/",
                      "http://ns.adobe.com/xap/1.0/", "http://purl.org/dc/elements/1.1/"}));
  // Found again, not added twice; known URIs take the preferred prefix.
  TXMPSchema& dc = packet.FindOrAddSchema(NS::DublinCore);
  // Asking by the known namespace finds the schema added above by its URI text, so the count stays
  // at 4.
  EXPECT_EQ(packet.SchemaCount(), 4);
  EXPECT_EQ(dc.PreferredPrefix(), "dc");
  EXPECT_EQ(dc.KnownNamespace(), NS::DublinCore);
  EXPECT_EQ(packet.Schema(0).PreferredPrefix(), "") << "an unknown URI has no prefix yet";
  // Starts out non-null, so the check after the failed search proves that FindSchema resets the
  // pointer and leaves no stale schema behind.
  TXMPSchema* found = &dc;
  EXPECT_FALSE(packet.FindSchema(NS::Tiff, found));
  EXPECT_EQ(found, nullptr);
  EXPECT_TRUE(packet.FindSchema(NS::XMPBasic, found));
  EXPECT_EQ(found->PreferredPrefix(), "xmp");
  // Four schemas take the indexes 0 to 3, so 4 is the first one out of range.
  EXPECT_THROW(packet.Schema(4), std::out_of_range);
}

TEST(XMPSchema, AddFindAndRemoveProperties) {
  TXMPPacket packet;
  TXMPSchema& unknown = packet.FindOrAddSchema("http://example.com/ns/");
  // Written as try and catch because the message is checked too, which EXPECT_THROW cannot do.
  // FAIL covers the case that nothing is thrown.
  try {
    unknown.AddProperty("x");
    FAIL() << "no prefix yet";
  } catch (const EInvalidXMPOperation& e) {
    EXPECT_STREQ(
        e.what(),
        "The schema's PreferredPrefix property must be set before a new item can be added");
  }
  unknown.SetPreferredPrefix("ex");
  // This reference is used again after a second property is added, so adding must not move the
  // properties already there. It is dead once "Name" is removed below.
  TXMPProperty& a = unknown.AddProperty("Name");
  unknown.AddProperty("Other");
  // The property takes its prefix and URI from the schema it is added to, which is why the schema
  // needs a prefix first.
  EXPECT_EQ(a.NamespaceInfo(), (TXMPNamespaceInfo{"ex", "http://example.com/ns/"}));
  EXPECT_TRUE(a.ParentNamespace());
  EXPECT_EQ(a.Kind(), K::Simple);
  EXPECT_EQ(&a.Schema(), &unknown);
  TXMPProperty* found = nullptr;
  EXPECT_FALSE(unknown.FindProperty("name", found)) << "names compare with letter case";
  EXPECT_EQ(found, nullptr);
  EXPECT_TRUE(unknown.FindProperty("Name", found));
  EXPECT_EQ(found, &a);
  // The result tells whether something was removed, so a repeated call is harmless and returns
  // false.
  EXPECT_TRUE(unknown.RemoveProperty("Name"));
  EXPECT_FALSE(unknown.RemoveProperty("Name"));
  EXPECT_EQ(ItemNames(unknown), std::vector<std::string>{"Other"});
}

TEST(XMPProperty, ReadValueByKind) {
  TXMPPacket packet;
  TXMPSchema& dc = packet.FindOrAddSchema(NS::DublinCore);
  TXMPProperty& p = dc.AddProperty("p");

  // The default stands in for a value that is empty, not just for one that is missing.
  EXPECT_EQ(p.ReadValue("dflt"), "dflt") << "empty simple value";
  p.WriteValue("v");
  EXPECT_EQ(p.ReadValue("dflt"), "v");

  p.SetKind(K::Structure);
  p.AddSubProperty("f").WriteValue("x");
  EXPECT_EQ(p.ReadValue("dflt"), "dflt") << "a structure has no single value";

  p.SetKind(K::UnorderedArray);
  // The change of kind carries the structure's field over as an item, so the list has to be
  // emptied to test the case without items.
  p.SetSubPropertyCount(0);
  EXPECT_EQ(p.ReadValue("dflt"), "dflt") << "no items";
  p.AddSubProperty("").WriteValue("");
  EXPECT_EQ(p.ReadValue("dflt"), "dflt") << "one empty item gives the default";
  p.Item(0).WriteValue("one");
  EXPECT_EQ(p.ReadValue("dflt"), "one");
  p.AddSubProperty("").WriteValue("");
  p.AddSubProperty("").WriteValue("three");
  // The empty middle item still takes its place between the commas. Only a list whose sole item is
  // empty falls back to the default.
  EXPECT_EQ(p.ReadValue("dflt"), "one,,three") << "several items are joined as they are";

  p.SetKind(K::AltArray);  // the items get names SubProp1..3, none is x-default
  EXPECT_EQ(p.SubPropertyCount(), 3);
  // This read has a side effect: finding no x-default item, it appends an empty one, so the count
  // goes from 3 to 4. Code that only wants to look should not call ReadValue on an alternative
  // while iterating over its items.
  EXPECT_EQ(p.ReadValue("dflt"), "dflt");
  EXPECT_EQ(p.SubPropertyCount(), 4) << "reading adds the missing x-default item";
  EXPECT_EQ(p.Item(3).Name(), "x-default");
}

TEST(XMPProperty, WriteValueCutsListsAtCommasAndSemicolons) {
  struct TCase {
    const char* text;
    std::vector<std::string> items;
  };
  // A separator closes the item before it, and text after the last separator counts only if there
  // is any. So "a," gives one item, "," one empty item and ";;" two, while "a,,b" keeps its empty
  // middle. Blanks are not trimmed.
  const TCase cases[] = {
      {"a,b;c", {"a", "b", "c"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a"}},
      {"", {}},
      {",", {""}},
      {" a , b ", {" a ", " b "}},
      {";;", {"", ""}},
      {"one", {"one"}},
  };
  for (const K kind : {K::UnorderedArray, K::OrderedArray}) {
    for (const auto& c : cases) {
      TXMPPacket packet;
      TXMPProperty& p = packet.FindOrAddSchema(NS::DublinCore).AddProperty("subject");
      p.SetKind(kind);
      p.WriteValue("x,y,z,w,v,u");  // shrinking from more items must drop the rest
      p.WriteValue(c.text);
      EXPECT_EQ(ItemValues(p), c.items) << "'" << c.text << "'";
      // A vector built from a size holds that many empty strings, so this checks the number of
      // items and their missing names in one go.
      EXPECT_EQ(ItemNames(p), std::vector<std::string>(c.items.size())) << "items are unnamed";
    }
  }
}

TEST(XMPProperty, WriteValueOfAlternativeAndStructure) {
  TXMPPacket packet;
  TXMPProperty& title = packet.FindOrAddSchema(NS::DublinCore).AddProperty("title");
  title.SetKind(K::AltArray);
  title.AddSubProperty("ru").WriteValue("Заголовок");
  // Writing to an alternative touches only the x-default item. Here it does not exist yet and is
  // added behind "ru"; the second write finds it and replaces its text, and the Russian one stays.
  title.WriteValue("Headline");
  EXPECT_EQ(ItemNames(title), (std::vector<std::string>{"ru", "x-default"}));
  title.WriteValue("Again");
  EXPECT_EQ(ItemValues(title), (std::vector<std::string>{"Заголовок", "Again"}));
  EXPECT_EQ(title.ReadValue(), "Again");

  // A structure has no item that could stand for the whole, so WriteValue refuses instead of
  // picking a field.
  title.SetKind(K::Structure);
  try {
    title.WriteValue("x");
    FAIL();
  } catch (const EInvalidXMPOperation& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a single value to a structure property");
  }
}

TEST(XMPProperty, ChangingKindAdaptsSubProperties) {
  TXMPPacket packet;
  TXMPProperty& p = packet.FindOrAddSchema(NS::DublinCore).AddProperty("p");
  p.SetKind(K::OrderedArray);
  p.WriteValue("a,b");
  // Array items are unnamed but structure fields must have names, so they are made up from the
  // position, counted from 1.
  p.SetKind(K::Structure);
  EXPECT_EQ(ItemNames(p), (std::vector<std::string>{"SubProp1", "SubProp2"}));
  p.Item(0).SetName("kept");
  p.SetKind(K::AltArray);
  EXPECT_EQ(ItemNames(p), (std::vector<std::string>{"kept", "SubProp2"}))
      << "names survive between named kinds";
  // Going back to a plain array drops the names, even one set by hand, and keeps the values.
  p.SetKind(K::UnorderedArray);
  EXPECT_EQ(ItemNames(p), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(ItemValues(p), (std::vector<std::string>{"a", "b"}));
  // A simple property cannot have sub-properties, so this change discards them for good.
  p.SetKind(K::Simple);
  EXPECT_EQ(p.SubPropertyCount(), 0);
}

TEST(XMPProperty, SubPropertiesByKind) {
  TXMPPacket packet;
  TXMPProperty& p = packet.FindOrAddSchema(NS::DublinCore).AddProperty("p");
  // One row for each rule on sub-property names: simple properties take none, structures and
  // alternatives insist on a name, and plain arrays ignore the one they are given.
  struct TCase {
    K kind;
    const char* name;
    const char* error;  // nullptr: allowed
    const char* storedName;
  };
  const TCase cases[] = {
      {K::Simple, "a", "Property type does not support sub-properties", nullptr},
      {K::Structure, "", "Sub-properties must be named", nullptr},
      {K::AltArray, "", "Sub-properties must be named", nullptr},
      {K::Structure, "field", nullptr, "field"},
      {K::AltArray, "ru", nullptr, "ru"},
      {K::UnorderedArray, "ignored", nullptr, ""},
      {K::OrderedArray, "", nullptr, ""},
  };
  for (const auto& c : cases) {
    // Passing through the simple kind drops what the previous row added, so each row starts with
    // no sub-properties.
    p.SetKind(K::Simple);
    p.SetKind(c.kind);
    if (c.error != nullptr) {
      try {
        p.AddSubProperty(c.name);
        ADD_FAILURE() << "kind " << static_cast<int>(c.kind);
      } catch (const EInvalidXMPOperation& e) {
        EXPECT_STREQ(e.what(), c.error);
      }
      continue;
    }
    TXMPProperty& sub = p.AddSubProperty(c.name);
    // For arrays the stored name is empty even when one was passed, as with "ignored".
    EXPECT_EQ(sub.Name(), c.storedName);
    EXPECT_EQ(sub.Kind(), K::Simple);
    EXPECT_EQ(sub.ParentProperty(), &p);
    // A new sub-property follows its parent's namespace until it gets one of its own.
    EXPECT_TRUE(sub.ParentNamespace());
    EXPECT_EQ(sub.NamespaceInfo(), p.NamespaceInfo());
  }
}

TEST(XMPProperty, SubPropertyCountAndLookup) {
  TXMPPacket packet;
  TXMPProperty& s = packet.FindOrAddSchema(NS::DublinCore).AddProperty("s");
  s.SetKind(K::Structure);
  s.AddSubProperty("a");
  s.SetSubPropertyCount(3);
  // The new fields are named by their final position, so growing from 1 to 3 gives SubProp2 and
  // SubProp3 and leaves "a" alone.
  EXPECT_EQ(ItemNames(s), (std::vector<std::string>{"a", "SubProp2", "SubProp3"}));
  s.SetSubPropertyCount(-5);
  EXPECT_EQ(s.SubPropertyCount(), 0) << "a negative count counts as 0";

  // Duplicates are allowed; the search runs from the end.
  TXMPProperty& first = s.AddSubProperty("dup");
  TXMPProperty& second = s.AddSubProperty("dup");
  TXMPProperty* found = nullptr;
  EXPECT_TRUE(s.FindSubProperty("dup", found));
  // With two fields called "dup" the later one is found, and GetSubPropertyByName below must agree
  // with that.
  EXPECT_EQ(found, &second);
  EXPECT_NE(found, &first);
  EXPECT_FALSE(s.FindSubProperty("DUP", found));
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(&s.GetSubPropertyByName("dup"), &second);
  // Unlike FindSubProperty, this adds the field when it is missing, so the count rises from 2 to 3
  // and the new field is last.
  TXMPProperty& added = s.GetSubPropertyByName("new");
  EXPECT_EQ(s.SubPropertyCount(), 3);
  EXPECT_EQ(&s.Item(2), &added);
  EXPECT_THROW(s.Item(3), std::out_of_range);
  EXPECT_THROW(s.Item(-1), std::out_of_range);

  TXMPProperty& simple = packet.FindOrAddSchema(NS::DublinCore).AddProperty("plain");
  // A simple property refuses a count above 0 but accepts 0, which it already has.
  EXPECT_THROW(simple.SetSubPropertyCount(1), EInvalidXMPOperation);
  simple.SetSubPropertyCount(0);  // nothing to do, nothing to refuse
}

TEST(XMPProperty, EnumeratorVisitsItemsInOrder) {
  TXMPPacket packet;
  TXMPProperty& alt = packet.FindOrAddSchema(NS::DublinCore).AddProperty("title");
  alt.SetKind(K::AltArray);
  alt.AddSubProperty("x-default");
  alt.AddSubProperty("ru");
  // A fresh enumerator stands before the first item, so MoveNext has to succeed once before
  // Current may be read.
  IXMPPropertyEnumerator e = alt.GetEnumerator();
  EXPECT_THROW(e.Current(), std::out_of_range) << "before the first step";
  std::vector<std::string> seen;
  while (e.MoveNext())
    seen.push_back(e.Current().Name());
  EXPECT_EQ(seen, (std::vector<std::string>{"x-default", "ru"}));
  // Once past the end, further steps keep returning false instead of starting over.
  EXPECT_FALSE(e.MoveNext());

  // The same enumeration works on a schema through the shared interface. It hands out the stored
  // property itself, as the address check shows, so changes made through it reach the tree.
  const IXMPPropertyCollection& schema = packet.Schema(0);
  IXMPPropertyEnumerator s = schema.GetEnumerator();
  ASSERT_TRUE(s.MoveNext());
  EXPECT_EQ(&s.Current(), &alt);
  EXPECT_FALSE(s.MoveNext());
  EXPECT_EQ(schema.NamespaceInfo().Prefix, "dc");
}

TEST(XMPPacket, UpdatePropertyFollowsThePolicy) {
  struct TCase {
    TXMPWritePolicy policy;
    bool schemaExists;
    bool propertyExists;
    const char* text;
    bool expectProperty;
    const char* expectValue;
  };
  // Always-update creates whatever is missing, even for an empty text. Update-if-exists writes
  // only to a property already there, and an empty text then blanks it. Remove deletes on an empty
  // text, but with a text it overwrites an existing property and does not create a missing one.
  const TCase cases[] = {
      {TXMPWritePolicy::AlwaysUpdate, false, false, "v", true, "v"},
      {TXMPWritePolicy::AlwaysUpdate, true, false, "", true, ""},
      {TXMPWritePolicy::AlwaysUpdate, true, true, "v", true, "v"},
      {TXMPWritePolicy::UpdateIfExists, false, false, "v", false, nullptr},
      {TXMPWritePolicy::UpdateIfExists, true, false, "v", false, nullptr},
      {TXMPWritePolicy::UpdateIfExists, true, true, "v", true, "v"},
      {TXMPWritePolicy::UpdateIfExists, true, true, "", true, ""},
      {TXMPWritePolicy::Remove, true, true, "", false, nullptr},
      {TXMPWritePolicy::Remove, true, true, "v", true, "v"},
      {TXMPWritePolicy::Remove, true, false, "v", false, nullptr},
      {TXMPWritePolicy::Remove, false, false, "", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "policy " << static_cast<int>(c.policy) << " schema " << c.schemaExists
                 << " property " << c.propertyExists << " text '" << c.text << "'");
    TXMPPacket packet;
    if (c.schemaExists) {
      TXMPSchema& s = packet.FindOrAddSchema(NS::Photoshop);
      if (c.propertyExists)
        s.AddProperty("City").WriteValue("old");
    }
    // Set only after the starting state is built, since the policy governs UpdateProperty and not
    // the direct calls above.
    packet.SetUpdatePolicy(c.policy);
    packet.UpdateProperty(NS::Photoshop, "City", K::Simple, c.text);
    TXMPSchema* schema = nullptr;
    TXMPProperty* property = nullptr;
    // A missing schema ends the test early, so schema is not used while null. Both ways of being
    // absent count as no property.
    const bool has =
        packet.FindSchema(NS::Photoshop, schema) && schema->FindProperty("City", property);
    EXPECT_EQ(has, c.expectProperty);
    if (has && c.expectValue != nullptr) {
      EXPECT_EQ(property->Value(), c.expectValue);
    }
  }
}

TEST(XMPPacket, UpdatePropertyTrimsTheEndAndSetsTheKind) {
  TXMPPacket packet;
  packet.SetUpdatePolicy(TXMPWritePolicy::AlwaysUpdate);
  packet.UpdateProperty(NS::XMPBasic, "CreateDate", K::Simple, "x  ");
  // The trailing run of CR, LF, tab, control character and blank all goes, while the two leading
  // blanks stay, leaving "  Moscow".
  packet.UpdateProperty(NS::Photoshop, "City", K::AltArray, "  Moscow\r\n\t\x01 ");
  packet.UpdateProperty(NS::DublinCore, "subject", K::OrderedArray, "a,b;c");
  packet.UpdateProperty(NS::DublinCore, "empty", K::OrderedArray, "");
  TXMPSchema* s = nullptr;
  TXMPProperty* p = nullptr;
  ASSERT_TRUE(packet.FindSchema(NS::XMPBasic, s) && s->FindProperty("CreateDate", p));
  EXPECT_EQ(p->Value(), "x");
  ASSERT_TRUE(packet.FindSchema(NS::Photoshop, s) && s->FindProperty("City", p));
  EXPECT_EQ(p->Kind(), K::AltArray);
  EXPECT_EQ(p->ReadValue(), "  Moscow") << "only the end is trimmed";
  ASSERT_TRUE(packet.FindSchema(NS::DublinCore, s) && s->FindProperty("subject", p));
  EXPECT_EQ(ItemValues(*p), (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_TRUE(s->FindProperty("empty", p));
  // An empty text still creates the property with the requested kind; it just has no items.
  EXPECT_EQ(p->Kind(), K::OrderedArray);
  EXPECT_EQ(p->SubPropertyCount(), 0);

  // A later update with another kind converts the existing property.
  packet.UpdateProperty(NS::DublinCore, "subject", K::Simple, "flat");
  // The schema pointer from above is still good, as the update changed a property inside the
  // schema and not the schema itself.
  ASSERT_TRUE(s->FindProperty("subject", p));
  EXPECT_EQ(p->Kind(), K::Simple);
  EXPECT_EQ(p->Value(), "flat");
  EXPECT_EQ(p->SubPropertyCount(), 0);
}

TEST(XMPPacket, TiffUpdatesAreEchoedToTheLowerCaseName) {
  struct TCase {
    TXMPWritePolicy policy;
    const char* name;
    K kind;
    bool lowerExists;
    const char* lowerName;
    const char* expectLower;  // nullptr: absent afterwards
  };
  // The twin's name is the whole name in lower case, so ImageWidth is echoed to imagewidth. An
  // echo needs three things: a name that starts with a capital, the simple kind and a twin that
  // already exists.
  const TCase cases[] = {
      // Under always-update the echo only updates an existing lower-case twin.
      {TXMPWritePolicy::AlwaysUpdate, "Make", K::Simple, true, "make", "new"},
      {TXMPWritePolicy::AlwaysUpdate, "Make", K::Simple, false, "make", nullptr},
      {TXMPWritePolicy::UpdateIfExists, "Make", K::Simple, true, "make", "new"},
      {TXMPWritePolicy::AlwaysUpdate, "ImageWidth", K::Simple, true, "imagewidth", "new"},
      // A name starting in lower case, or a kind other than simple, is not echoed.
      {TXMPWritePolicy::AlwaysUpdate, "mAKE", K::Simple, true, "make", "old"},
      {TXMPWritePolicy::AlwaysUpdate, "Make", K::OrderedArray, true, "make", "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TXMPPacket packet;
    TXMPSchema& tiff = packet.FindOrAddSchema(NS::Tiff);
    // The property exists under its own name in every row, so the update-if-exists row has
    // something to update before the echo comes into play.
    tiff.AddProperty(c.name).WriteValue("old");
    if (c.lowerExists)
      tiff.AddProperty(c.lowerName).WriteValue("old");
    packet.SetUpdatePolicy(c.policy);
    packet.UpdateProperty(NS::Tiff, c.name, c.kind, "new");
    TXMPProperty* lower = nullptr;
    if (c.expectLower == nullptr) {
      EXPECT_FALSE(tiff.FindProperty(c.lowerName, lower));
    } else {
      ASSERT_TRUE(tiff.FindProperty(c.lowerName, lower));
      EXPECT_EQ(lower->Value(), c.expectLower);
    }
  }
  // Other namespaces are never echoed.
  TXMPPacket packet;
  packet.SetUpdatePolicy(TXMPWritePolicy::AlwaysUpdate);
  // The twin exists and the name starts with a capital, so only the namespace can be what holds
  // the echo back here.
  packet.FindOrAddSchema(NS::Exif).AddProperty("make").WriteValue("old");
  packet.UpdateProperty(NS::Exif, "Make", K::Simple, "new");
  TXMPProperty* p = nullptr;
  ASSERT_TRUE(packet.Schema(0).FindProperty("make", p));
  EXPECT_EQ(p->Value(), "old");
}

TEST(XMPPacket, RemovePropertyAndClear) {
  TWatchedPacket w;
  // Neither this removal nor the Clear after it changes anything, so the count below must still be
  // 0.
  w.packet.RemoveProperty(NS::DublinCore, "title");  // nothing there: no effect
  w.packet.Clear();
  EXPECT_EQ(w.changes, 0) << "clearing an empty packet reports nothing";

  w.packet.UpdateProperty(NS::DublinCore, "title", K::AltArray, "t");
  w.packet.SetAboutValue("uuid:1");
  EXPECT_FALSE(w.packet.Empty());
  // Reset after the setup, so that the checks below count only the removal and the clearing.
  w.changes = 0;
  w.packet.RemoveProperty(NS::DublinCore, "title");
  EXPECT_EQ(w.changes, 1);
  EXPECT_FALSE(w.packet.Empty()) << "the schema stays";
  w.packet.Clear();
  // Clearing drops the schema and the about value together but reports once, from 1 to 2. A second
  // Clear finds nothing and reports nothing.
  EXPECT_EQ(w.changes, 2);
  EXPECT_TRUE(w.packet.Empty());
  EXPECT_EQ(w.packet.AboutValue(), "");
  w.packet.Clear();
  EXPECT_EQ(w.changes, 2);

  // An about value alone is something to clear.
  w.packet.SetAboutValue("x");
  // Setting the about value may itself report, so the count restarts here and the single report
  // belongs to Clear.
  w.changes = 0;
  w.packet.Clear();
  EXPECT_EQ(w.changes, 1);
}

TEST(XMPPacket, ChangeHookSeesTreeChangesButNotRewritesOfTheSameValue) {
  TWatchedPacket w;
  TXMPProperty& p = w.packet.FindOrAddSchema(NS::DublinCore).AddProperty("p");
  const int afterAdd = w.changes;
  // The two chained calls each report once, so the count of 2 is the base for the exact figure
  // after the first write.
  EXPECT_EQ(afterAdd, 2) << "schema added, property added";
  p.WriteValue("v");
  EXPECT_EQ(w.changes, 3) << "a new value makes a stored raw text stale";
  // Three writes that change nothing. They must stay silent, or a caller that sets values again
  // without changing them would throw away the stored raw text.
  p.WriteValue("v");
  p.SetKind(K::Simple);
  p.SetName("p");
  EXPECT_EQ(w.changes, 3) << "same value, same kind, same name";
  p.SetKind(K::OrderedArray);
  p.WriteValue("a,b");
  p.SetName("q");
  // From 3, the new kind, the new items and the new name add at least one report each, so at least
  // 6. The exact number is left open because writing a list may report for each item.
  EXPECT_GT(w.changes, 5);
}

}  // namespace
}  // namespace kovra
