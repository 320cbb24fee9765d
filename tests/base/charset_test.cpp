// UTF-8 checks and the legacy code pages that 8-bit IPTC text comes in.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/kovra_charset.h"

namespace kovra {
namespace {

TEST(Charset, ValidUTF8AndItsRepairByReplacement) {
  struct TCase {
    std::string_view bytes;
    bool valid;
    std::string_view replaced;
  };
  const TCase cases[] = {
      {"", true, ""},
      {"plain", true, "plain"},
      {"Пожар \xF0\x9F\x93\xB7", true, "Пожар \xF0\x9F\x93\xB7"},
      {"caf\xE9", false, "caf\xEF\xBF\xBD"},
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong "/"
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xF4\x90\x80\x80", false,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"end\xD0", false, "end\xEF\xBF\xBD"},                 // cut at the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidUTF8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(ToValidUTF8(c.bytes), c.replaced) << c.bytes;
    EXPECT_TRUE(IsValidUTF8(ToValidUTF8(c.bytes)));
  }
}

// The texts are given in UTF-8 and turned into their legacy bytes first, so
// that the table reads as what the user sees.
TEST(Charset, TheCodePageOfEightBitText) {
  using CP = TLegacyCodePage;
  struct TCase {
    std::vector<std::string> texts;
    CP written_in;
    CP guessed;
  };
  const TCase cases[] = {
      {{"Café in Zürich"}, CP::Windows1252, CP::Windows1252},
      {{"Пожар"}, CP::Windows1251, CP::Windows1251},
      {{"Пожар в Москве"}, CP::Windows1251, CP::Windows1251},
      {{"Выставка BMW в Москве"}, CP::Windows1251, CP::Windows1251},
      {{"Ёлка"}, CP::Windows1251, CP::Windows1251},
      {{"Київ, Україна"}, CP::Windows1251, CP::Windows1251},
      // A single accented letter standing alone is no evidence of Cyrillic.
      {{"Rendez-vous à la gare"}, CP::Windows1252, CP::Windows1252},
      {{"Größe", "Fête à Noël", "São Paulo"}, CP::Windows1252, CP::Windows1252},
      // A block decides together: a one-letter keyword alone would not tell.
      {{"Я", "Пожар"}, CP::Windows1251, CP::Windows1251},
      {{"Я"}, CP::Windows1251, CP::Windows1252},
      {{"plain ASCII"}, CP::Windows1252, CP::Windows1252},
      {{"© 2004 Nobody"}, CP::Windows1252, CP::Windows1252},
  };
  for (const auto& c : cases) {
    std::vector<std::string> legacy;
    for (const auto& text : c.texts) {
      const auto bytes = EncodeLegacy(text, c.written_in);
      ASSERT_TRUE(bytes.has_value()) << text;
      legacy.emplace_back(bytes->begin(), bytes->end());
    }
    const std::vector<std::string_view> views(legacy.begin(), legacy.end());
    EXPECT_EQ(GuessLegacyCodePage(views), c.guessed) << c.texts.front();
    for (std::size_t i = 0; i < legacy.size(); ++i)
      EXPECT_EQ(DecodeLegacy(legacy[i], c.written_in), c.texts[i]);
  }
}

TEST(Charset, EncodingIntoACodePage) {
  using CP = TLegacyCodePage;
  struct TCase {
    std::string_view text;
    CP code_page;
    std::optional<std::string_view> bytes;
  };
  const TCase cases[] = {
      {"© 2004 Nobody", CP::Windows1252, "\xA9 2004 Nobody"},
      {"© 2004 Nobody", CP::Windows1251, "\xA9 2004 Nobody"},
      {"Café €5", CP::Windows1252,
       "Caf\xE9 \x80"
       "5"},
      {"Пожар №1", CP::Windows1251,
       "\xCF\xEE\xE6\xE0\xF0 \xB9"
       "1"},
      {"Пожар", CP::Windows1252, std::nullopt},    // no Cyrillic in 1252
      {"Café", CP::Windows1251, std::nullopt},     // no é in 1251
      {"caf\xE9", CP::Windows1252, std::nullopt},  // not UTF-8 to begin with
  };
  for (const auto& c : cases) {
    const auto encoded = EncodeLegacy(c.text, c.code_page);
    ASSERT_EQ(encoded.has_value(), c.bytes.has_value()) << c.text;
    if (encoded) {
      EXPECT_EQ(std::string(encoded->begin(), encoded->end()), *c.bytes) << c.text;
    }
  }
  // Bytes the code page leaves undefined still come out as UTF-8.
  EXPECT_EQ(DecodeLegacy("\x81\x98", CP::Windows1252), "\xC2\x81\xCB\x9C");
  EXPECT_EQ(DecodeLegacy("\x98", CP::Windows1251), "\xC2\x98");
}

TEST(Charset, RepairingTextThatShouldHaveBeenUTF8) {
  struct TCase {
    std::string_view bytes, repaired;
  };
  const TCase cases[] = {
      {"valid Пожар", "valid Пожар"},
      {"Caf\xE9 in Z\xFCrich", "Café in Zürich"},
      {"\xCF\xEE\xE6\xE0\xF0", "Пожар"},
      // UTF-8 written by one program, Latin-1 pasted in by another.
      {"Горит склад, Caf\xE9", "Горит склад, Café"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RepairUTF8(c.bytes), c.repaired) << c.bytes;
}

}  // namespace
}  // namespace kovra
