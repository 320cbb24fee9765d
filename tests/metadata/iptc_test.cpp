/*
 * Checks how IPTC blocks are parsed, edited and written back, mostly by building raw bytes,
 * loading them and comparing either the saved bytes or the order of the datasets. Saved and Loaded
 * carry a block across memory streams, and Layout reduces it to "record:dataset" strings so that a
 * misplaced or lost dataset shows in a failure message. Tests that expect a failed load, or that
 * need the stream position or a preset UTF8Encoded, call LoadFromStream themselves. Two rules run
 * through the cases: data that was not edited keeps its exact bytes and order, and edits land
 * where the number order or the replaced dataset puts them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/kovra_errors.h"
#include "metadata/kovra_iptc.h"
#include "tests/support/kovra_test_jpeg.h"

namespace kovra {
namespace {

using test::Bytes;
using test::IptcDataset;
using test::TBytes;

// Writes into a fresh stream, so the result holds this block alone and can be compared whole with
// an expected byte string.
TBytes Saved(TIPTCData& data) {
  TByteStream out;
  data.SaveToStream(out);
  return out.TakeBytes();
}

// The assume flag has to be set before the load, because LoadFromStream uses it when it settles
// UTF8Encoded for a block without a mark. If the load throws, the partly filled object is lost
// with this function.
TIPTCData Loaded(const TBytes& bytes, bool assume_utf8 = false) {
  TIPTCData data;
  data.AlwaysAssumeUTF8Encoding = assume_utf8;
  TByteStream in(bytes);
  data.LoadFromStream(in);
  return data;
}

// "record:dataset" of every dataset in write order.
std::vector<std::string> Layout(const TIPTCData& data) {
  std::vector<std::string> out;
  // Records run from 1 to 9. Within a section the stored order is kept and repeats are listed, so
  // two keywords give "2:25" twice.
  for (int r = 1; r <= 9; ++r) {
    for (const auto& t : data.Section(r).Tags())
      out.push_back(std::to_string(r) + ":" + std::to_string(t.ID));
  }
  return out;
}

TEST(IPTCData, ANewBlockWritesTheUTF8MarkFirst) {
  TIPTCData data;
  // The mark is on from the start, yet the block still counts as empty: the 1:90 dataset is not
  // there until there is something to save.
  EXPECT_TRUE(data.UTF8Encoded);
  EXPECT_TRUE(data.GetEmpty());
  data.SetApplicationString(iptc::kHeadline, "Title");
  // The first eight bytes are marker 0x1C, record 1, dataset 0x5A (90), length 0x0003 and the
  // three bytes ESC % G, which announce UTF-8.
  EXPECT_EQ(Saved(data), test::Concat({{0x1C, 0x01, 0x5A, 0x00, 0x03, 0x1B, 0x25, 0x47},
                                       IptcDataset(2, iptc::kHeadline, "Title")}));
}

TEST(IPTCData, RoundTripKeepsEveryDatasetAndItsOrder) {
  // 40000 is above 32767, the largest length the plain two-byte field can hold, so this value
  // forces the extended header built by hand below.
  const TBytes long_value(40000, 'x');
  const TBytes bytes = test::Concat({IptcDataset(1, 90, "\x1B%G"),
                                     IptcDataset(1, 20, "env"),
                                     IptcDataset(2, 0, "\x00\x04"),
                                     IptcDataset(2, 25, "one"),
                                     IptcDataset(2, 25, ""),
                                     IptcDataset(2, 25, "три"),
                                     IptcDataset(2, 5, "out of order"),
                                     {0x1C, 0x02, 0x78, 0x80, 0x04, 0x00, 0x00, 0x9C, 0x40},
                                     long_value,
                                     IptcDataset(9, 1, "last")});
  TIPTCData data = Loaded(bytes);
  EXPECT_TRUE(data.UTF8Encoded);
  EXPECT_FALSE(data.Section(1).Sorted()) << "20 after 90";
  // Dataset 5 comes after the 25s. The repeated 25s alone would not matter, since equal numbers in
  // a row still count as sorted.
  EXPECT_FALSE(data.Section(2).Sorted());
  EXPECT_TRUE(data.Section(9).Sorted());
  // Loading must not count as an edit, even for a section that arrives out of order.
  EXPECT_FALSE(data.Section(2).Modified());
  EXPECT_EQ(data.GetKeywords(), (std::vector<std::string>{"one", "", "три"}));
  EXPECT_EQ(data.GetApplicationString(iptc::kCaption).size(), 40000u);
  EXPECT_EQ(Saved(data), bytes) << "read and written back byte for byte";
  EXPECT_EQ(Layout(Loaded(Saved(data))), Layout(data));
}

TEST(IPTCData, LongDataUsesTheFourByteExtendedLength) {
  TIPTCData data;
  // Without the mark no 1:90 dataset comes first, so the sizes and offsets below start at the
  // first text.
  data.UTF8Encoded = false;
  data.SetApplicationString(iptc::kCaption, std::string(40000, 'c'));
  data.SetApplicationString(iptc::kHeadline, std::string(32767, 'h'));
  const TBytes bytes = Saved(data);
  // A five-byte header plus 32767 bytes, then a nine-byte header plus 40000. The headline (105)
  // comes first although it was set second, because insertion follows the dataset number.
  ASSERT_EQ(bytes.size(), 5u + 32767 + 9 + 40000);
  // 0x7FFF is 32767, the last length with the top bit clear, so it still fits the short form.
  EXPECT_EQ(TBytes(bytes.begin(), bytes.begin() + 5), (TBytes{0x1C, 0x02, 0x69, 0x7F, 0xFF}));
  const std::size_t at = 5 + 32767;
  // 0x8004 has the top bit set and says that four length bytes follow; 0x00009C40 is 40000.
  EXPECT_EQ(TBytes(bytes.begin() + at, bytes.begin() + at + 9),
            (TBytes{0x1C, 0x02, 0x78, 0x80, 0x04, 0x00, 0x00, 0x9C, 0x40}));
}

TEST(IPTCData, ReadsEveryFormOfExtendedLength) {
  struct TCase {
    TBytes length_field;
    std::size_t size;
  };
  // The length field's top bit marks the extended form. The count of length bytes is either in the
  // low bits (0x8002 means 2) or written as a negative 16-bit number (0xFFFE is -2, also 2). Both
  // spellings are covered for 1, 2 and 4 bytes.
  const TCase cases[] = {
      {{0x80, 0x01, 0x03}, 3},
      {{0x80, 0x02, 0x00, 0x04}, 4},
      {{0x80, 0x04, 0x00, 0x00, 0x00, 5}, 5},
      {{0xFF, 0xFF, 0x06}, 6},
      {{0xFF, 0xFE, 0x00, 0x07}, 7},
      {{0xFF, 0xFC, 0x00, 0x00, 0x00, 0x08}, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const TIPTCData data = Loaded(test::Concat(
        {{0x1C, 0x02, 0x78}, c.length_field, TBytes(c.size, 'v'), IptcDataset(2, 120, "next")}));
    // The second dataset proves that the reader stopped exactly at the end of the first value; a
    // length off by one would lose or garble "next".
    EXPECT_EQ(data.GetApplicationStrings(120),
              (std::vector<std::string>{std::string(c.size, 'v'), "next"}));
  }
}

TEST(IPTCData, RefusesBadRecordNumbersAndLengthFieldsKeepingWhatCameBefore) {
  struct TCase {
    TBytes bad;
    const char* message;
  };
  // Records 0, 10 and 255 lie outside 1 to 9. For a refused length field the message shows its low
  // 15 bits: 0x8003 gives 3, and 0xFFFD gives 0x7FFD, which is 32765.
  const TCase cases[] = {
      {{0x1C, 0x00, 0x05, 0x00, 0x01, 'x'}, "Invalid IPTC record number (0)"},
      {{0x1C, 0x0A, 0x05, 0x00, 0x01, 'x'}, "Invalid IPTC record number (10)"},
      {{0x1C, 0xFF, 0x05, 0x00, 0x01, 'x'}, "Invalid IPTC record number (255)"},
      {{0x1C, 0x02, 0x05, 0x80, 0x03, 0, 0, 1, 'x'}, "Invalid IPTC tag size field (3)"},
      {{0x1C, 0x02, 0x05, 0x80, 0x00, 'x'}, "Invalid IPTC tag size field (0)"},
      {{0x1C, 0x02, 0x05, 0xFF, 0xFD, 0, 0, 'x'}, "Invalid IPTC tag size field (32765)"},
  };
  for (const auto& c : cases) {
    // Declared outside the try block so that what was read before the exception can still be
    // inspected.
    TIPTCData data;
    TByteStream in(test::Concat({IptcDataset(2, 5, "before"), c.bad}));
    try {
      data.LoadFromStream(in);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const EInvalidIPTCData& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(data.GetApplicationString(5), "before");
  }
}

TEST(IPTCData, DataCutShortRaisesAndDropsTheHalfReadDataset) {
  const TBytes whole = test::Concat({IptcDataset(2, 5, "kept"), IptcDataset(2, 120, "cut here")});
  // The block is 9 + 13 = 22 bytes. The cuts at 21, 15 and 14 leave seven, one and none of the
  // eight value bytes of the second dataset, whose header is complete each time. That is why all
  // three raise instead of ending quietly.
  for (std::size_t cut : {whole.size() - 1, whole.size() - 7, std::size_t{14}}) {
    TIPTCData data;
    TByteStream in(std::span<const std::uint8_t>(whole).first(cut));
    EXPECT_THROW(data.LoadFromStream(in), EReadError) << cut;
    EXPECT_EQ(Layout(data), (std::vector<std::string>{"2:5"})) << cut;
  }
  // Fewer than 5 bytes left end the block quietly.
  const TIPTCData short_tail = Loaded(test::Concat({IptcDataset(2, 5, "kept"), {0x1C, 2, 5, 0}}));
  EXPECT_EQ(Layout(short_tail), (std::vector<std::string>{"2:5"}));
}

TEST(IPTCData, TrailingBytesWithoutTheTagMarkerAreIgnored) {
  const TBytes bytes =
      test::Concat({IptcDataset(2, 5, "a"), IptcDataset(2, 25, "k"), Bytes("\0\0\0\0\0\0padding")});
  TByteStream in(bytes);
  TIPTCData data;
  data.LoadFromStream(in);
  EXPECT_EQ(Layout(data), (std::vector<std::string>{"2:5", "2:25"}));
  // Each dataset takes five header bytes and one value byte, so two of them end at 12. The byte
  // that failed the marker check is not consumed.
  EXPECT_EQ(in.Position(), 12u) << "left at the first byte that is not a tag marker";
}

TEST(IPTCData, TheCharacterSetMarkFollowsTheBlock) {
  struct TCase {
    TBytes bytes;
    bool assume, before, after;
  };
  const TBytes marked = test::Concat({IptcDataset(1, 90, "\x1B%G"), IptcDataset(2, 5, "a")});
  const TBytes unmarked = IptcDataset(2, 5, "a");
  const TBytes other_set = test::Concat({IptcDataset(1, 90, "\x1B%/I"), IptcDataset(2, 5, "a")});
  // The columns are the block, the assume flag, UTF8Encoded before the load and UTF8Encoded after
  // it. A block with datasets decides the value afresh: true for ESC % G, false for another
  // character set, and the assume flag when 1:90 is absent. With no dataset read, even the assume
  // flag changes nothing, as the last row shows.
  const TCase cases[] = {
      {marked, false, false, true},         {unmarked, false, true, false},
      {unmarked, true, false, true},        {other_set, false, true, false},
      {Bytes("junk"), false, false, false},  // nothing read: the old value stays
      {Bytes("junk"), true, true, true},    {TBytes{}, true, false, false},
  };
  for (const auto& c : cases) {
    TIPTCData data;
    data.AlwaysAssumeUTF8Encoding = c.assume;
    data.UTF8Encoded = c.before;
    TByteStream in(c.bytes);
    data.LoadFromStream(in);
    EXPECT_EQ(data.UTF8Encoded, c.after) << c.bytes.size() << " " << c.assume << c.before;
  }
}

TEST(IPTCData, AnUnmarkedBlockStaysUnmarkedAndKeepsItsBytes) {
  TIPTCData data = Loaded(IptcDataset(2, 5, "caf\xE9"));
  // Only the text handed out is converted; the stored byte 0xE9 stays as it was, which the saved
  // bytes below confirm.
  ASSERT_FALSE(data.UTF8Encoded);
  EXPECT_EQ(data.GetApplicationString(5), "café") << "read in its code page";
  data.SetApplicationString(iptc::kCity, "Москва");
  EXPECT_EQ(Saved(data), test::Concat({IptcDataset(2, 5, "caf\xE9"), IptcDataset(2, 90, "Москва")}))
      << "the old text keeps its bytes; what Windows-1252 cannot hold goes in as UTF-8";
}

// 8-bit text without the UTF-8 mark reaches the program as UTF-8, and what the
// program writes back into such a block stays in the block's code page.
TEST(IPTCData, EightBitBlocksAreReadInTheirCodePage) {
  using CP = TLegacyCodePage;
  struct TCase {
    const char* name;
    TBytes block;
    // Empty when the block gives no reason to pick a code page: its text is plain ASCII or already
    // valid UTF-8.
    std::optional<CP> code_page;
    std::uint8_t read_dataset;
    std::string read;
    std::string written;  // the text set into 2:116
    std::string stored;   // its bytes in the saved block
  };
  // The keyword case shows why the whole block is examined. The byte 0xDF alone is "ß" in
  // Windows-1252 and "Я" in Windows-1251; the second keyword, "Лес", tips the choice to
  // Windows-1251.
  const TCase cases[] = {
      {"Latin-1", IptcDataset(2, 105, "Caf\xE9 in Z\xFCrich"), CP::Windows1252, 105,
       "Café in Zürich", "© 2004 Nobody", "\xA9 2004 Nobody"},
      {"Windows-1251", IptcDataset(2, 105, "\xCF\xEE\xE6\xE0\xF0 \xE2 \xCC\xEE\xF1\xEA\xE2\xE5"),
       CP::Windows1251, 105, "Пожар в Москве", "© Иван", "\xA9 \xC8\xE2\xE0\xED"},
      {"Cyrillic keywords decide with the rest of the block",
       test::Concat({IptcDataset(2, 25, "\xDF"), IptcDataset(2, 25, "\xCB\xE5\xF1")}),
       CP::Windows1251, 25, "Я", "Ёж", "\xA8\xE6"},
      {"a text its code page cannot hold goes in as UTF-8", IptcDataset(2, 105, "Caf\xE9"),
       CP::Windows1252, 105, "Café", "Пожар", "Пожар"},
      {"UTF-8 without the mark stays as it is", IptcDataset(2, 105, "Пожар"), std::nullopt, 105,
       "Пожар", "© Иван", "© Иван"},
      {"ASCII only", IptcDataset(2, 105, "Fire"), std::nullopt, 105, "Fire", "©", "©"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TIPTCData data = Loaded(c.block);
    EXPECT_FALSE(data.UTF8Encoded);
    EXPECT_EQ(data.LegacyCodePage(), c.code_page);
    EXPECT_EQ(data.GetApplicationString(c.read_dataset), c.read);
    data.SetApplicationString(iptc::kCopyrightNotice, c.written);
    // 116 is above every dataset number in these blocks, so the new text goes to the end and the
    // original bytes must come back as an untouched prefix.
    EXPECT_EQ(Saved(data), test::Concat({c.block, IptcDataset(2, 116, c.stored)}));
    // The new text must not upset the decoding of the old one on the next load. In the mixed case
    // one block holds "Café" in Windows-1252 and "Пожар" in UTF-8, and both have to read
    // correctly.
    const TIPTCData back = Loaded(Saved(data));
    EXPECT_EQ(back.GetApplicationString(c.read_dataset), c.read);
    EXPECT_EQ(back.GetApplicationString(iptc::kCopyrightNotice), c.written);
  }
}

TEST(IPTCData, ClearingTheMarkRemovesOnlyTheUTF8CharacterSet) {
  TIPTCData marked = Loaded(test::Concat({IptcDataset(1, 90, "\x1B%G"), IptcDataset(2, 5, "a")}));
  // Switching the mark off drops the 1:90 dataset if it names UTF-8. The texts are not touched.
  marked.UTF8Encoded = false;
  EXPECT_EQ(Saved(marked), IptcDataset(2, 5, "a"));
  TIPTCData other = Loaded(test::Concat({IptcDataset(1, 90, "\x1B%/I"), IptcDataset(2, 5, "a")}));
  // UTF8Encoded is already false here, and saving in that state must not discard a 1:90 that names
  // another set.
  EXPECT_EQ(Saved(other), test::Concat({IptcDataset(1, 90, "\x1B%/I"), IptcDataset(2, 5, "a")}));
  // Switching the mark on overwrites the existing 1:90, so the block never ends up with two
  // character set datasets.
  other.UTF8Encoded = true;
  EXPECT_EQ(Saved(other), test::Concat({IptcDataset(1, 90, "\x1B%G"), IptcDataset(2, 5, "a")}));
}

TEST(IPTCData, TextsOfAUTF8BlockAreCheckedAsUTF8) {
  struct TCase {
    std::string_view stored, read;
  };
  // EF BF BD is the replacement character U+FFFD. In these cases each bad byte gives one of them,
  // so the three-byte surrogate gives three. 0xE9 would open a three-byte sequence, but the "!"
  // after it is no continuation byte and must survive.
  const TCase cases[] = {
      {"Привет", "Привет"},
      {"caf\xE9!", "caf\xEF\xBF\xBD!"},                          // a Latin-1 byte
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong "/"
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"end\xD0", "end\xEF\xBF\xBD"},                            // sequence cut at the end
      {"\xF0\x9F\x93\xB7", "\xF0\x9F\x93\xB7"},                  // four bytes
  };
  for (const auto& c : cases) {
    const TIPTCData data =
        Loaded(test::Concat({IptcDataset(1, 90, "\x1B%G"), IptcDataset(2, 5, c.stored)}));
    EXPECT_EQ(data.GetApplicationString(5), c.read);
  }
}

TEST(IPTCData, SettingATextReplacesTheFirstOrInsertsInNumberOrder) {
  TIPTCData data = Loaded(test::Concat({IptcDataset(2, 0, "\0\4"), IptcDataset(2, 25, "k1"),
                                        IptcDataset(2, 25, "k2"), IptcDataset(2, 120, "c")}));
  data.SetApplicationString(iptc::kHeadline, "h");
  data.SetApplicationString(iptc::kObjectName, "o");
  // Replaces only the first of the two keywords; "k2" keeps its place and value.
  data.SetApplicationString(iptc::kKeywords, "first");
  data.SetApplicationString(200, "z");
  EXPECT_EQ(Layout(data),
            (std::vector<std::string>{"2:0", "2:5", "2:25", "2:25", "2:105", "2:120", "2:200"}));
  EXPECT_EQ(data.GetKeywords(), (std::vector<std::string>{"first", "k2"}));
  EXPECT_TRUE(data.Section(2).Modified());
  EXPECT_TRUE(data.Section(2).Sorted());

  data.SetApplicationString(iptc::kKeywords, "");
  EXPECT_TRUE(data.GetKeywords().empty()) << "the empty text removes every one";
  // A missing dataset also reads as the empty text, so this getter alone cannot tell missing from
  // empty.
  EXPECT_EQ(data.GetApplicationString(iptc::kKeywords), "");
}

TEST(IPTCData, AnUnsortedSectionIsSearchedToTheEnd) {
  // 2:120 in front of 2:5: a sorted search would stop at 120 and miss 5.
  TIPTCData data = Loaded(test::Concat({IptcDataset(2, 120, "c"), IptcDataset(2, 5, "o")}));
  ASSERT_FALSE(data.Section(2).Sorted());
  EXPECT_EQ(data.GetApplicationString(5), "o");
  data.SetApplicationString(5, "changed");
  EXPECT_EQ(Layout(data), (std::vector<std::string>{"2:120", "2:5"}));
  // A new number goes after the last smaller one, scanning from the end.
  data.SetApplicationString(100, "cc");
  // From the end, 5 is the first number below 100, so the new dataset goes right after it, and the
  // 120 in front is never considered.
  EXPECT_EQ(Layout(data), (std::vector<std::string>{"2:120", "2:5", "2:100"}));
}

TEST(IPTCSection, AnInsertionThatBreaksTheOrderClearsSorted) {
  TIPTCSection section(2);
  section.AddSorted(25, {});
  section.AddSorted(5, {});
  EXPECT_TRUE(section.Sorted());
  // Insert takes the position as given, unlike AddSorted, which had put 5 before 25. The order
  // becomes 120, 5, 25.
  section.Insert(0, 120, {});
  EXPECT_FALSE(section.Sorted());
  section.Clear();
  EXPECT_TRUE(section.Sorted()) << "an empty section is in order";
}

TEST(IPTCData, KeywordsReplaceTheOldOnesWhereTheFirstStood) {
  TIPTCData data = Loaded(
      test::Concat({IptcDataset(2, 5, "o"), IptcDataset(2, 120, "c"), IptcDataset(2, 25, "old1"),
                    IptcDataset(2, 90, "city"), IptcDataset(2, 25, "old2")}));
  // Both old keywords go, and the three new ones take the slot of the first, between 120 and 90,
  // although 25 is out of order there. The empty string is stored as a keyword of its own, whereas
  // setting an empty text would remove the dataset.
  data.SetKeywords({"new1", "", "new3"});
  EXPECT_EQ(Layout(data),
            (std::vector<std::string>{"2:5", "2:120", "2:25", "2:25", "2:25", "2:90"}));
  EXPECT_EQ(data.GetKeywords(), (std::vector<std::string>{"new1", "", "new3"}));
  data.SetKeywords({});
  EXPECT_EQ(Layout(data), (std::vector<std::string>{"2:5", "2:120", "2:90"}));

  TIPTCData fresh = Loaded(test::Concat({IptcDataset(2, 5, "o"), IptcDataset(2, 90, "c")}));
  // With no old keyword to mark the place, the new ones go in by number, between 5 and 90.
  fresh.SetKeywords({"a", "b"});
  EXPECT_EQ(Layout(fresh), (std::vector<std::string>{"2:5", "2:25", "2:25", "2:90"}));
}

TEST(IPTCData, BylineValuesBecomeAlternatingPairs) {
  TIPTCData data = Loaded(test::Concat({IptcDataset(2, 5, "o"), IptcDataset(2, 85, "old title"),
                                        IptcDataset(2, 90, "city"), IptcDataset(2, 80, "old")}));
  // Each value is split at "=" into a name (80) and a title (85), and an empty half writes no
  // dataset. The run starts where the first old 80 or 85 stood, here the 85 after 5, and the old
  // 80 behind 90 is removed as well.
  data.SetBylineValues({"Anna=Photographer", "Boris=", "=Editor", "Vera Solo"});
  std::vector<std::string> pairs;
  for (const auto& t : data.Section(2).Tags())
    pairs.push_back(std::to_string(t.ID) + "=" + t.RawString());
  EXPECT_EQ(pairs, (std::vector<std::string>{"5=o", "80=Anna", "85=Photographer", "80=Boris",
                                             "85=Editor", "80=Vera Solo", "90=city"}));

  TIPTCData fresh = Loaded(test::Concat({IptcDataset(2, 5, "o"), IptcDataset(2, 90, "c")}));
  // Only the first "=" splits, so the title may contain more of them.
  fresh.SetBylineValues({"A=B=C"});
  EXPECT_EQ(fresh.GetApplicationStrings(iptc::kByline), (std::vector<std::string>{"A"}));
  EXPECT_EQ(fresh.GetApplicationStrings(iptc::kBylineTitle), (std::vector<std::string>{"B=C"}));
  EXPECT_EQ(Layout(fresh), (std::vector<std::string>{"2:5", "2:80", "2:85", "2:90"}));
  fresh.SetBylineValues({});
  EXPECT_EQ(Layout(fresh), (std::vector<std::string>{"2:5", "2:90"}));
}

TEST(IPTCData, DatesAreReadFromTheirYYYYMMDDText) {
  struct TCase {
    std::string_view text;
    int year, month, day;  // 0 = no date
  };
  // The first eight characters must all be digits and form a real calendar date; anything after
  // them is ignored. February 29 therefore passes in 2024 and fails in 2023, and "+0261214" fails
  // although it has eight characters.
  const TCase cases[] = {
      {"20261214", 2026, 12, 14},
      {"20240229", 2024, 2, 29},
      {"20261214T120000", 2026, 12, 14},
      {"20231301", 0, 0, 0},
      {"20230229", 0, 0, 0},
      {"20260100", 0, 0, 0},
      {"00000101", 0, 0, 0},
      {"2026121", 0, 0, 0},
      {"2026-1-1", 0, 0, 0},
      {"+0261214", 0, 0, 0},
      {"", 0, 0, 0},
  };
  for (const auto& c : cases) {
    TIPTCData data = Loaded(IptcDataset(2, 55, c.text));
    // Zero stands for "no date", so an unreadable text and a missing dataset give the same result.
    const TDateTime expected = c.year == 0 ? 0 : EncodeDate(c.year, c.month, c.day);
    EXPECT_EQ(data.GetDate(kIPTCDateCreatedIndex), expected) << c.text;
  }
  EXPECT_EQ(TIPTCData().GetDate(kIPTCDateCreatedIndex), 0) << "missing";
}

TEST(IPTCData, DatesAreWrittenAsYYYYMMDDAndZeroRemovesThem) {
  TIPTCData data;
  // The fraction 0.75 is 18:00. It has no place in an eight-digit text, so the date reads back as
  // a whole number.
  data.SetDate(kIPTCDigitalCreationDateIndex, EncodeDate(2026, 12, 14) + 0.75);
  // Year 987 has to be padded to four digits, or the text would be one character short and could
  // not be read back.
  data.SetDate(kIPTCDateCreatedIndex, EncodeDate(987, 3, 4));
  EXPECT_EQ(data.GetApplicationString(62), "20261214") << "the time of day is dropped";
  EXPECT_EQ(data.GetApplicationString(55), "09870304");
  EXPECT_EQ(Layout(data), (std::vector<std::string>{"2:55", "2:62"}));
  EXPECT_EQ(data.GetDate(kIPTCDigitalCreationDateIndex), EncodeDate(2026, 12, 14));

  // The null date is not the same as zero: it leaves the stored text alone, while zero removes the
  // dataset.
  data.SetDate(PackIPTCIndex(2, 55), kNullDate);
  EXPECT_EQ(data.GetApplicationString(55), "09870304") << "no text for the null date";
  data.SetDate(PackIPTCIndex(2, 55), 0);
  EXPECT_EQ(Layout(data), (std::vector<std::string>{"2:62"}));
  // Both indexes carry a record number outside 1 to 9, which setting and getting refuse with the
  // same exception type as loading does.
  EXPECT_THROW(data.SetDate(0x3700, 1000), EInvalidIPTCData);
  EXPECT_THROW(data.GetDate(0x370A), EInvalidIPTCData);
}

TEST(IPTCData, IsEmptyOnlyWithoutAnyDataset) {
  TIPTCData data;
  // A dataset with no data still counts, and record 7 shows that the check goes beyond the records
  // used for the mark and the texts.
  data.Section(7).Append(1, {});
  EXPECT_FALSE(data.GetEmpty());
  data.Clear();
  EXPECT_TRUE(data.GetEmpty());
  EXPECT_TRUE(data.UTF8Encoded) << "clearing keeps the mark";
}

}  // namespace
}  // namespace kovra
