#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/kovra_dates.h"
#include "base/kovra_process.h"
#include "base/kovra_textcase.h"
#include "model/kovra_keywords.h"
#include "model/kovra_utils.h"
#include "settings/kovra_strings.h"

namespace kovra {
namespace {

const std::vector<std::string> kListDelims = {";", ","};
const std::vector<std::string> kListAndSpaceDelims = {";", ",", " "};

std::vector<std::string> Items(const TKeywordList& list) {
  return list.Items();
}

struct SplitCase {
  std::string text;
  std::vector<std::string> delimiters;
  std::vector<std::string> expected;
};

TEST(Keywords, StrToKeywordsSplitsAndTrims) {
  const SplitCase cases[] = {
      {"a, b;c", kListDelims, {"a", "b", "c"}},
      {",,a,,", kListDelims, {"a"}},
      {"ab,c", kListDelims, {"ab", "c"}},
      {"x", kListDelims, {"x"}},
      {"ab,c,d", kListDelims, {"ab", "c", "d"}},  // a one-byte final keyword
      {"", kListDelims, {}},
      {";", kListDelims, {}},
      {"new  york, moscow", kListAndSpaceDelims, {"new", "york", "moscow"}},
      {"new york", kListDelims, {"new york"}},
      // Blanks and control characters are trimmed from the ends only.
      {"\t a b \r\n;\x01z", kListDelims, {"a b", "z"}},
      // A blank-only token between delimiters is dropped, not kept as "".
      {"a, ,b", kListDelims, {"a", "b"}},
      {" , \t ", kListDelims, {}},
      // Duplicates stay; FillKeywords removes them.
      {"a,a,A", kListDelims, {"a", "a", "A"}},
      // Multi-byte words are never split: delimiters are ASCII bytes.
      {"Москва,Кремль; Ёлка", kListAndSpaceDelims, {"Москва", "Кремль", "Ёлка"}},
      // Bytes above 127 are not blanks: a no-break space (C2 A0) stays.
      {"\xC2\xA0x", kListDelims, {"\xC2\xA0x"}},
      // No delimiters at all: the trimmed text is the one keyword.
      {" a,b ", {}, {"a,b"}},
      // An empty delimiter matches nothing instead of everything.
      {"a,b", {"", ","}, {"a", "b"}},
      // A longer delimiter leaves none of its bytes in the next keyword.
      {"a--b--", {"--"}, {"a", "b"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Items(StrToKeywords(c.text, c.delimiters)), c.expected) << "text: " << c.text;
}

TEST(Keywords, KeywordsToStrJoins) {
  const struct {
    TKeywordList list;
    std::string separator;
    std::string expected;
  } cases[] = {
      {{}, ", ", ""},
      {{"a"}, ", ", "a"},
      {{"a", "b", "c"}, ", ", "a, b, c"},
      {{"a", "b"}, ",", "a,b"},
      {{"Москва", "Moscow"}, ",", "Москва,Moscow"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KeywordsToStr(c.list, c.separator), c.expected);
}

TEST(Keywords, PrintedKeywordsParseBack) {
  const TKeywordList list{"new york", "Москва", "a-b"};
  EXPECT_EQ(StrToKeywords(KeywordsToStr(list, ", "), kListDelims), list);
  EXPECT_EQ(StrToKeywords(KeywordsToStr(list, ","), kListDelims), list);
}

TEST(Keywords, CompareKeywordsIsExactAndOrdered) {
  const struct {
    TKeywordList a, b;
    bool equal;
  } cases[] = {
      {{}, {}, true},
      {{"a", "b"}, {"a", "b"}, true},
      {{"a", "b"}, {"b", "a"}, false},
      {{"a"}, {"A"}, false},
      {{"a"}, {"a", "b"}, false},
      {{"a", "b"}, {"a"}, false},
      {{"Ёлка"}, {"ёлка"}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CompareKeywords(c.a, c.b), c.equal)
        << KeywordsToStr(c.a, ",") << " / " << KeywordsToStr(c.b, ",");
}

TEST(Keywords, IndexOfIgnoresCaseInEveryScript) {
  const TKeywordList list{"Moscow", "Москва", "Ёлка", "Ελλάδα", "Łódź", "Ærø"};
  const struct {
    std::string probe;
    int index;
  } cases[] = {
      {"moscow", 0},   {"MOSCOW", 0},  {"москва", 1}, {"МОСКВА", 1},
      {"ёлка", 2},     {"ЁЛКА", 2},    {"елка", -1},  // Ё and Е are different letters
      {"ΕΛΛΆΔΑ", 3},   {"ŁÓDŹ", 4},    {"ærø", 5},    {"ÆRØ", 5},
      {"Moscow ", -1}, {"Moskow", -1}, {"", -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(list.IndexOf(c.probe), c.index) << c.probe;
  EXPECT_EQ(TKeywordList{}.IndexOf(""), -1);
  EXPECT_EQ((TKeywordList{"a", "A"}.IndexOf("a")), 0) << "the first match wins";
}

TEST(Keywords, CaseFoldTable) {
  const struct {
    std::string text, folded;
  } cases[] = {
      {"ABC xyz 019", "abc xyz 019"},
      {"ÀÉÎÕÜÞ×", "àéîõüþ×"},  // the multiplication sign has no case
      {"ĀĒĪŌŪĽŇŻŽŸ", "āēīōūľňżžÿ"},
      {"ÄÖÜß", "äöüß"},  // sharp s stays
      {"ΑΒΓΣΩΆΏ", "αβγσωάώ"},
      {"ς", "σ"},  // final sigma compares equal to sigma
      {"АБВЁЯЇЄЎЂ", "абвёяїєўђ"},
      {"ҐӘӨ", "ґәө"},
      {"ẠẾỲ", "ạếỳ"},
      {"İı", "İı"},  // Turkish dotted/dotless I are left alone
      {"漢字", "漢字"},
      // Ill-formed bytes are copied; ASCII letters after them still fold.
      {"\xC3Z\xFF\xD0", "\xC3z\xFF\xD0"},
      {"\xC0\x80", "\xC0\x80"},  // overlong NUL is not decoded
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CaseFold(c.text), c.folded) << c.text;
    // The comparison that folds piece by piece agrees with the folded text.
    EXPECT_TRUE(CaseFoldEquals(c.text, c.folded)) << c.text;
    EXPECT_FALSE(CaseFoldEquals(c.text, c.folded + "x")) << c.text;
    EXPECT_FALSE(CaseFoldEquals(c.text + "x", c.folded)) << c.text;
    EXPECT_FALSE(CaseFoldEquals(c.text, c.folded.substr(0, c.folded.size() - 1))) << c.text;
  }
}

TEST(Keywords, FillKeywordsSortsAndRecognisesMarkers) {
  const struct {
    TKeywordList source;
    TKeywordList english_before, national_before;
    TKeywordList english, national;
    bool marker;
  } cases[] = {
      {{"Moscow", "moscow", "Москва", "zahvn"}, {}, {}, {"Moscow"}, {"Москва"}, true},
      {{"zadvisory"}, {}, {}, {}, {}, true},
      // The marker is written in the case it was typed, so any case reads as it.
      {{"ZAHVN", "Zadvisory"}, {}, {}, {}, {}, true},
      {{"Fire", "zAhVn"}, {}, {}, {"Fire"}, {}, true},
      {{"zahvn ", "zahvnx"}, {}, {}, {"zahvn ", "zahvnx"}, {}, false},  // the whole word only
      {{"Москва", "МОСКВА", "Café"}, {}, {}, {}, {"Москва", "Café"}, false},
      // The lists are not cleared; what they hold counts as already present.
      {{"old", "new"}, {"OLD"}, {"кот"}, {"OLD", "new"}, {"кот"}, false},
      {{}, {"a"}, {"б"}, {"a"}, {"б"}, false},
  };
  for (const auto& c : cases) {
    TKeywordList english = c.english_before;
    TKeywordList national = c.national_before;
    EXPECT_EQ(FillKeywords(c.source, english, national), c.marker) << KeywordsToStr(c.source, ",");
    EXPECT_EQ(english, c.english) << KeywordsToStr(c.source, ",");
    EXPECT_EQ(national, c.national) << KeywordsToStr(c.source, ",");
  }
}

TEST(Keywords, DeleteIgnoresIndexOutOfRange) {
  TKeywordList list{"a", "b", "c"};
  list.Delete(1);
  EXPECT_EQ(list, (TKeywordList{"a", "c"}));
  list.Delete(2);
  EXPECT_EQ(list, (TKeywordList{"a", "c"}));
}

TEST(EngOnly, CheckAndFilter) {
  const struct {
    std::string text;
    bool eng_only;
    std::string filtered;
  } cases[] = {
      {"", true, ""},
      {"Red Square, 2019!", true, "Red Square, 2019!"},
      {"Café", false, "Caf"},
      {"Москва river", false, " river"},
      {"a€b", false, "ab"},            // three-byte code point
      {"x😀y", false, "xy"},            // four-byte code point
      {"\xC3", true, "\xC3"},          // a lone lead byte is a single-byte character
      {"\xA9z", true, "\xA9z"},        // so is a lone continuation byte
      {"\xE2\x82", true, "\xE2\x82"},  // cut-off three-byte sequence
      {"\xC0\x80", false, ""},         // overlong forms count as multi-byte
      {"\xF7\xBF\xBF\xBF", false, ""},
      {"\xF8\x80\x80", true, "\xF8\x80\x80"},  // F8 starts no sequence
      // Dropping the middle code point must not join the stray bytes around
      // it into a new one (C3 A9 would be "é").
      {"\xC3\xD0\xB6\xA9", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckEngOnly(c.text), c.eng_only) << c.text;
    EXPECT_EQ(GetEngOnly(c.text), c.filtered) << c.text;
  }
}

TEST(XmlDate, AcceptsTheTwoFormsOnly) {
  const struct {
    std::string text;
    std::optional<TDateParts> expected;
  } cases[] = {
      {"2019-05-12T14:30:00.25", TDateParts{2019, 5, 12, 14, 30, 0, 250}},
      {"2019-05-12", TDateParts{2019, 5, 12}},
      {"2020-02-29", TDateParts{2020, 2, 29}},
      {"1899-12-30T00:00:00.00", TDateParts{1899, 12, 30}},
      {"2019-12-31T23:59:59.99", TDateParts{2019, 12, 31, 23, 59, 59, 990}},
      // The separators between time fields are not checked.
      {"2019-05-12T14x30y00z25", TDateParts{2019, 5, 12, 14, 30, 0, 250}},
      {"2019-05-12T14:30:00", std::nullopt},
      {"2019-05-12T14:30:00.250", std::nullopt},
      {"2019-05-12T14:30:00+03:00", std::nullopt},
      {"2019", std::nullopt},
      {"", std::nullopt},
      {"2019-02-30", std::nullopt},
      {"2019-13-01", std::nullopt},
      {"0000-01-01", std::nullopt},
      {"2019-05-12T24:00:00.00", std::nullopt},
      {"2019-05-12T12:60:00.00", std::nullopt},
      {"2019-05-12 14:30:00.25", std::nullopt},  // byte 11 must be "T"
      {"2019/05/12", std::nullopt},
      {"2019-5-120", std::nullopt},
      {"20a9-05-12", std::nullopt},
      {"+019-05-12", std::nullopt},
      {"2019-05- 1", std::nullopt},
      {"2019-05-12T14:30:00.-1", std::nullopt},
  };
  for (const auto& c : cases) {
    TDateTime value = -7.0;
    const bool ok = TryXMLStringToDateTime(c.text, value);
    ASSERT_EQ(ok, c.expected.has_value()) << c.text;
    if (ok) {
      EXPECT_DOUBLE_EQ(value, *TryEncodeDateTime(*c.expected)) << c.text;
    } else {
      EXPECT_EQ(value, -7.0) << "value changed on failure: " << c.text;
    }
  }
}

TEST(Utils, IsJpegFileLooksAtTheLastExtension) {
  const struct {
    std::string name;
    bool jpeg;
  } cases[] = {
      {"IMG_1.jpeg", true},
      {"A.JpG", true},
      {"/photos/x.JPG", true},
      {"/photos/x.JPEG", true},
      {".jpg", true},
      {"jpg", false},
      {"a.jpg.bak", false},
      {"a.jpe", false},
      {"a.jpgx", false},
      {"a.", false},
      {"", false},
      {"/photos.jpg/readme", false},
      {"/photos.jpg/a.png", false},
      {"a.tif", false},
      {"a .jpg", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsJpegFile(c.name), c.jpeg) << c.name;
}

TEST(Utils, SizeTexts) {
  const struct {
    std::int64_t size;
    std::string text;
  } files[] = {
      {0, "0.0kB"},
      {1536, "1.5kB"},
      {1048575, "1024.0kB"},
      {1048576, "1.0MB"},
      {5 * 1048576 + 524288, "5.5MB"},
      {1073741823, "1024.0MB"},
      {1073741824, "1.0GB"},
      {5LL * 1073741824 * 1024, "5120.0GB"},
  };
  for (const auto& c : files)
    EXPECT_EQ(GetFileSizeText(c.size), c.text) << c.size;

  const struct {
    int width, height;
    std::string text;
  } images[] = {
      {6000, 4000, "24.0MP"},
      {0, 0, "0.0MP"},
      {1920, 1080, "2.1MP"},
      {65535, 65535, "4294.8MP"},  // width × height overflows a 32-bit int
  };
  for (const auto& c : images)
    EXPECT_EQ(GetImageSizeText(c.width, c.height), c.text) << c.width << "x" << c.height;
}

TEST(Utils, SizeUnitsAreTranslated) {
  SetTranslator([](std::string_view english) -> std::optional<std::string> {
    if (english == "kB")
      return "КБ";
    return std::nullopt;
  });
  EXPECT_EQ(GetFileSizeText(1536), "1.5КБ");
  EXPECT_EQ(GetFileSizeText(1048576), "1.0MB");
  SetTranslator(nullptr);
}

TEST(Utils, AdminModeSwitch) {
  const struct {
    std::vector<std::string> args;
    bool admin;
  } cases[] = {
      {{}, false},
      {{"-FieldTechView"}, true},
      {{"/FieldTechView"}, true},
      {{"\\FieldTechView"}, true},
      {{"-fieldtechview"}, true},
      {{"/FIELDTECHVIEW"}, true},
      {{"--lang=ru", "-FieldTechView"}, true},
      {{"--FieldTechView"}, false},
      {{"-FieldTechViewX"}, false},
      {{"-FieldTech"}, false},
      {{"FieldTechView"}, false},
      {{"+FieldTechView"}, false},
      {{"-FieldTechView "}, false},
      {{"-"}, false},
      {{""}, false},
  };
  for (const auto& c : cases) {
    process::SetArguments(c.args);
    EXPECT_EQ(CheckAdminMode(), c.admin) << (c.args.empty() ? "" : c.args.back());
    EXPECT_EQ(CheckCanChangeDate(), c.admin);
  }
  process::SetArguments({});
}

}  // namespace
}  // namespace kovra
