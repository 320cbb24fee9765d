/*
 * Checks how settings become configuration text and come back unchanged. Reading goes from bytes
 * through ParseXml to a node, then FindParameterText for the element's text, then ParseStoredText,
 * which uses the setting's description row to make a typed value. Writing goes through
 * AppendParameterNode and SerializeXml, and the round-trip tests feed that output into the reading
 * path again. Dates depend on a short date format shared by the process, so tests that override it
 * must drop the override at the end.
 */
#include "settings/kovra_settings_xml.h"

#include <gtest/gtest.h>

#include "base/kovra_process.h"
#include "settings/kovra_coder.h"
#include "settings/kovra_settings_description.h"

namespace kovra {
namespace {

// Views the characters as bytes without copying them; the length travels with the view, so zero
// bytes or a missing terminator do not matter.
TXmlDoc Parse(std::string_view text) {
  return ParseXml(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// A parameter's text, or "d" when there is no such element.
std::string Text(const xmlNode* parent, std::string_view key) {
  // The "d" keeps a missing element apart from one that is present but empty, which reads "".
  return FindParameterText(parent, key).value_or("d");
}

// A parameter read as the file reads a setting of that row; nullopt when it
// is missing or does not parse.
std::optional<TSettingValue> Stored(const xmlNode* parent, std::string_view key,
                                    const TSettingDescription& row) {
  const auto text = FindParameterText(parent, key);
  return text ? ParseStoredText(row, *text) : std::nullopt;
}

TEST(ConfigEncodings, Booleans) {
  // Any finite number other than zero is true, so "2" and "1.5" are; the words true and false are
  // accepted in any case, and outer blanks are ignored. "nan" and "inf" are refused although
  // common number parsers such as strtod accept them.
  const struct {
    const char* text;
    std::optional<bool> expected;
  } cases[] = {
      {"1", true},          {"-1", true},         {"0", false},          {"00", false},
      {"2", true},          {"1.5", true},        {"TRUE", true},        {"true", true},
      {"False", false},     {" -1 ", true},       {"yes", std::nullopt}, {"", std::nullopt},
      {"on", std::nullopt}, {"1x", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TryParseBool(c.text), c.expected) << '"' << c.text << '"';
  // True is written as "-1", which the reader takes just like "1".
  EXPECT_EQ(BoolToStr(true), "-1");
  EXPECT_EQ(BoolToStr(false), "0");
}

TEST(ConfigEncodings, Integers) {
  // The whole text must be a decimal number: "12abc" is not read as 12, and 2147483648, one past
  // the maximum, gives nothing rather than a clamped value. The minimum is spelled as a
  // subtraction because the literal 2147483648 does not fit a 32-bit int.
  const struct {
    const char* text;
    std::optional<std::int32_t> expected;
  } cases[] = {
      {"0", 0},
      {"12632256", 12632256},
      {"-5", -5},
      {"+7", 7},
      {" 42 ", 42},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},  // out of 32-bit range
      {"", std::nullopt},
      {"3.0", std::nullopt},
      {"0x10", std::nullopt},
      {"+-1", std::nullopt},
      {"12abc", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TryParseInteger(c.text), c.expected) << '"' << c.text << '"';
}

TEST(ConfigEncodings, WindowStates) {
  // Minimized is written as "Normal", so that state does not survive a save and load.
  const struct {
    TWindowState state;
    const char* text;
  } written[] = {{TWindowState::Normal, "Normal"},
                 {TWindowState::Minimized, "Normal"},
                 {TWindowState::Maximized, "Maximized"},
                 {TWindowState::FullScreen, "FullScreen"}};
  for (const auto& c : written)
    EXPECT_EQ(WinStateToStr(c.state), c.text);
  // Names must match in case, and any other text quietly becomes Normal instead of being reported.
  const struct {
    const char* text;
    TWindowState state;
  } read[] = {{"Maximized", TWindowState::Maximized},
              {"FullScreen", TWindowState::FullScreen},
              {"maximized", TWindowState::Normal},
              {"Minimized", TWindowState::Normal},
              {"", TWindowState::Normal},
              {"2", TWindowState::Normal}};
  for (const auto& c : read)
    EXPECT_EQ(StrToWinState(c.text), c.state) << c.text;
}

TEST(ConfigEncodings, DatesUseTheLocaleSeparatorInDayMonthYearOrder) {
  const TDateTime date = EncodeDate(2026, 3, 7) + 0.75;  // the time of day is dropped
  // Only the separator follows the locale. Under "mdy" the text 07/03/2026 still means 7 March,
  // not 3 July.
  const struct {
    char separator;
    std::string order;
    const char* text;
  } cases[] = {{'.', "dmy", "07.03.2026"}, {'/', "mdy", "07/03/2026"}, {'-', "ymd", "07-03-2026"}};
  for (const auto& c : cases) {
    // Must come before both conversions, since each uses the format in force at that moment.
    process::OverrideShortDateFormat(process::TShortDateFormat{c.separator, c.order});
    EXPECT_EQ(DateToConfigText(date), c.text);
    EXPECT_EQ(ConfigTextToDate(c.text), EncodeDate(2026, 3, 7));
  }
  process::OverrideShortDateFormat(process::TShortDateFormat{'.', "dmy"});
  // Day and month may have one digit, but the year needs four, and the day must exist: 29 February
  // passes for 2024, a leap year, and fails for 2026.
  const struct {
    const char* text;
    std::optional<TDateTime> expected;
  } parsed[] = {
      {"7.3.2026", EncodeDate(2026, 3, 7)},
      {"29.02.2024", EncodeDate(2024, 2, 29)},
      {"29.02.2026", std::nullopt},  // no such day
      {"07/03/2026", std::nullopt},  // another separator
      {"07.03.26", std::nullopt},
      {"07.03.2026.", std::nullopt},
      {"", std::nullopt},
      {"..", std::nullopt},
  };
  for (const auto& c : parsed)
    EXPECT_EQ(ConfigTextToDate(c.text), c.expected) << c.text;
  // Passing nullopt removes the override, so later tests do not inherit the '.' format.
  process::OverrideShortDateFormat(std::nullopt);
}

TEST(ConfigParameters, LookupTakesTheFirstElementOfTheKey) {
  const auto doc = Parse(
      "<r><other>x</other><Key>first</Key><Key>second</Key><Empty/><Num>12</Num>"
      "<Bad>twelve</Bad><Flag>TRUE</Flag><Mixed>a<!-- note -->b<![CDATA[<c>]]></Mixed>"
      "<key>lower</key></r>");
  ASSERT_TRUE(doc);
  // Nodes belong to the document, so doc must outlive root and everything read through it.
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  EXPECT_EQ(Text(root, "Key"), "first");
  EXPECT_EQ(Text(root, "Empty"), "");
  EXPECT_EQ(Text(root, "Missing"), "d");
  // The text pieces are joined, the XML comment adds nothing, and the CDATA content is taken
  // literally: "a", "b" and "<c>" make "ab<c>".
  EXPECT_EQ(Text(root, "Mixed"), "ab<c>");
  EXPECT_EQ(Text(root, "KEY"), "d");  // names are case-sensitive
  // These rows are borrowed for their value type only; the element names looked up below have
  // nothing to do with them.
  const TSettingDescription& integer = Describe(TSettingId::ColCount);
  const TSettingDescription& boolean = Describe(TSettingId::SaveThumb);
  EXPECT_EQ(Stored(root, "Num", integer), TSettingValue(12));
  EXPECT_EQ(Stored(root, "Bad", integer), std::nullopt);
  EXPECT_EQ(Stored(root, "Missing", integer), std::nullopt);
  EXPECT_EQ(Stored(root, "Flag", boolean), TSettingValue(true));
  EXPECT_EQ(Stored(root, "Bad", boolean), std::nullopt);
}

TEST(ConfigParameters, ScrambledAndDateValues) {
  const std::string doc_text = "<r><Url>" + GoIn("ftp.example.org") +
                               "</Url><Empty></Empty><Plain>secret</Plain>"
                               "<Day>15.12.2026</Day><BadDay>31.11.2026</BadDay></r>";
  // The '.' separator has to be in force before "Day" is read, or 15.12.2026 would not parse.
  process::OverrideShortDateFormat(process::TShortDateFormat{'.', "dmy"});
  const auto doc = Parse(doc_text);
  ASSERT_TRUE(doc);
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  // The row is picked by position, so reordering the target fields breaks this; the ASSERT below
  // stops the test if the row found is not a scrambled one.
  const TSettingDescription& scrambled = TargetFields()[3].setting;  // UploadUrl
  ASSERT_EQ(scrambled.stored, TStoredAs::Scrambled);
  EXPECT_EQ(Stored(root, "Url", scrambled), TSettingValue(std::string("ftp.example.org")));
  EXPECT_EQ(Stored(root, "Empty", scrambled), TSettingValue(std::string()));
  // Never scrambled: lost.
  EXPECT_EQ(Stored(root, "Plain", scrambled), TSettingValue(std::string()));
  const TSettingDescription& date = AuthorFields()[1].setting;  // CounterDate
  EXPECT_EQ(Stored(root, "Day", date), TSettingValue(EncodeDate(2026, 12, 15)));
  // November has 30 days, so the 31st gives no value and does not roll over to 1 December.
  EXPECT_EQ(Stored(root, "BadDay", date), std::nullopt);
  process::OverrideShortDateFormat(std::nullopt);
}

TEST(ConfigParameters, WrittenTextsComeBackByteForByte) {
  // These texts are easily damaged by XML: markup characters and "]]>" need escaping, outer blanks
  // could be trimmed, and a parser turns a bare carriage return into a line feed unless it is
  // written as a character reference.
  const std::string values[] = {
      "", "plain", "a & b <c> \"d\" 'e'", "Москва", " padded ", "line\nbreak\ttab\r", "]]>"};
  auto doc = NewXmlDoc("r");
  xmlNode* root = xmlDocGetRootElement(doc.get());
  // Each value gets its own key, K0 to K6, because lookup returns only the first element of a
  // name.
  for (std::size_t i = 0; i < std::size(values); ++i)
    AppendParameterNode(doc.get(), root, ("K" + std::to_string(i)).c_str(), values[i]);
  // Indenting adds white space between elements, and none of it may leak into a value.
  for (bool indent : {false, true}) {
    const auto back = Parse(SerializeXml(doc.get(), indent));
    ASSERT_TRUE(back);
    for (std::size_t i = 0; i < std::size(values); ++i)
      EXPECT_EQ(FindParameterText(xmlDocGetRootElement(back.get()), "K" + std::to_string(i))
                    .value_or("?"),
                values[i])
          << i;
  }
}

TEST(ConfigParameters, TextsXmlCannotHoldComeBackByteForByte) {
  const std::string fffd = "\xEF\xBF\xBD";
  // One U+FFFD, three bytes long in UTF-8, stands for each byte that is not part of an allowed
  // character: the two bytes of the overlong form give two, the three of the surrogate give three.
  // The value with a zero byte states its length, as a plain literal would end at that byte.
  const struct {
    std::string value, safe;  // safe: what XmlSafeText makes of it
  } cases[] = {
      {"Зима 2026 \xF0\x9F\x93\xB7", "Зима 2026 \xF0\x9F\x93\xB7"},  // valid UTF-8 kept
      {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
      {"  blanks around  ", "  blanks around  "},
      {"a\x01z", "a" + fffd + "z"},                        // control character
      {std::string("a\0z", 3), "a" + fffd + "z"},          // zero byte
      {"a\xFFz", "a" + fffd + "z"},                        // not UTF-8 at all
      {"a\xC3", "a" + fffd},                               // sequence cut short
      {"a\xC0\xAFz", "a" + fffd + fffd + "z"},             // overlong form
      {"a\xED\xA0\x80z", "a" + fffd + fffd + fffd + "z"},  // a surrogate
      {"a\xEF\xBF\xBEz", "a" + fffd + fffd + fffd + "z"},  // U+FFFE
      {"\x7F", "\x7F"},                                    // DEL is allowed
      {"\x1B[0m", fffd + "[0m"},                           // escape, as in a password
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The safe text is lossy, so storage cannot rely on it: "a\xFFz" is written as Base64, and the
    // last check expects the original bytes back, not the replacement character.
    EXPECT_EQ(XmlSafeText(c.value), c.safe);
    auto doc = NewXmlDoc("r");
    AppendParameterNode(doc.get(), xmlDocGetRootElement(doc.get()), "K", c.value);
    const std::string text = SerializeXml(doc.get(), true);
    // Texts XML can hold are stored as they always were.
    EXPECT_EQ(text.find("encoding=\"base64\"") != std::string::npos, c.safe != c.value) << text;
    const auto back = Parse(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(FindParameterText(xmlDocGetRootElement(back.get()), "K").value_or("?"), c.value);
  }
}

TEST(ConfigParameters, Base64MarkedTexts) {
  // "YQF6" decodes to the bytes 61 01 7A, which is "a", a control character and "z"; in "=YQ" the
  // padding comes before the data, so it does not decode.
  const auto doc = Parse(
      "<r><A encoding=\"base64\">YQF6</A><B encoding=\"base64\">=YQ</B>"
      "<C encoding=\"other\">YQF6</C><D encoding=\"base64\"/></r>");
  ASSERT_TRUE(doc);
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  EXPECT_EQ(Text(root, "A"), "a\x01z");
  EXPECT_EQ(Text(root, "B"), "d") << "text that does not decode leaves the default";
  EXPECT_EQ(Text(root, "C"), "YQF6") << "only the Base64 mark is decoded";
  EXPECT_EQ(Text(root, "D"), "");
}

TEST(ConfigParameters, EntitiesAreNeitherExpandedNorFetched) {
  // The entity "ext" names a local file and "b" would expand to 8 times 16, or 128, characters.
  // The document still parses, but both references add nothing to the text, so "K" reads "xy" and
  // "L" is empty.
  const auto doc = Parse(
      "<!DOCTYPE r [<!ENTITY ext SYSTEM \"file:///etc/passwd\">"
      "<!ENTITY a \"aaaaaaaaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
      "<r><K>x&ext;y</K><L>&b;</L><M>&amp;&#65;</M></r>");
  ASSERT_TRUE(doc);
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  EXPECT_EQ(Text(root, "K"), "xy");
  EXPECT_EQ(Text(root, "L"), "");
  EXPECT_EQ(Text(root, "M"), "&A");  // built-in and character references
}

TEST(ConfigParameters, MalformedDocumentsGiveNull) {
  // Covers empty input, an unclosed and a mismatched tag, plain text, two roots and a declaration
  // without a root. Each must give null, not a partly recovered document.
  for (const char* text : {"", "<r>", "<r></s>", "not xml", "<r/><r/>", "<?xml version=\"1.0\"?>"})
    EXPECT_FALSE(Parse(text)) << text;
}

}  // namespace
}  // namespace kovra
