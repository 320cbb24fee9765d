// The IPTC lengths: each field's limit from the datasets it is written to,
// its use in bytes (a Cyrillic letter is two), the list the upload check
// shows, and a photo over a limit still written whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/kovra_field_limits.h"
#include "model/kovra_photo.h"
#include "model/kovra_write_mapping.h"
#include "tests/model/model_test_util.h"
#include "tests/support/kovra_test_files.h"
#include "tests/support/kovra_test_peers.h"

namespace kovra {
namespace {

// The result is dereferenced unchecked, so the name must be one that FindPhotoField knows.
const TPhotoField& Field(std::string_view name) {
  return *FindPhotoField(name);
}

// Counts copies of the text, not bytes: Repeat("ж", 129) is 258 bytes in UTF-8. Zero or a negative
// count gives an empty string.
std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += text;
  return out;
}

// The limits follow the datasets of the write mapping. The headline is
// measured against Headline (2:105, 256 bytes), which agencies file as the
// headline; the copy in Object Name (64) would warn on nearly every headline.
TEST(FieldLimits, EachFieldTakesTheSmallestLimitOfItsDatasets) {
  // A limit and a dataset of 0 mark a field that is written to no measured dataset, as DateCreated
  // is here.
  const struct {
    const char* field;
    std::size_t limit;
    std::uint8_t dataset;
  } cases[] = {
      {"HeadlineEng", 256, 105},  {"HeadlineNat", 256, 105},    {"CaptionEng", 2000, 120},
      {"CaptionNat", 2000, 120},  {"KeywordsEng", 64, 25},      {"KeywordsNat", 64, 25},
      {"StateEng", 32, 95},       {"StateNat", 32, 95},         {"CityEng", 32, 90},
      {"CityNat", 32, 90},        {"InstructionsEng", 256, 40}, {"InstructionsNat", 256, 40},
      {"CopyrightEng", 128, 116}, {"CopyrightNat", 128, 116},   {"Country", 64, 101},
      {"Category", 3, 15},        {"DateCreated", 0, 0},
  };
  // Ties the table to the program's field list, so a field added there fails here until it gets a
  // row of its own.
  ASSERT_EQ(std::size(cases), PhotoFields().size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    // Only the limit and the dataset are looked at here, so a one-byte text serves for each field.
    const TFieldUse use = FieldByteUse(Field(c.field), "x", {";", ","});
    EXPECT_EQ(use.limit, c.limit);
    // A field without a dataset leaves use.dataset empty; it is turned into 0 to match its row.
    EXPECT_EQ(use.dataset ? use.dataset->number : 0, c.dataset);
  }
  // A headline of a hundred bytes, common in agency work, is far from its limit.
  const TFieldUse headline = FieldByteUse(Field("HeadlineEng"), std::string(100, 'h'), {});
  EXPECT_FALSE(headline.Near());
  // 129 two-byte letters are 258 bytes, over 256, although the count of letters is far below it.
  EXPECT_TRUE(FieldByteUse(Field("HeadlineNat"), Repeat("ж", 129), {}).Over());
}

// With a limit of 32, four fifths is 25.6, so 25 bytes are not yet near and 26 are. Over begins
// past the limit: 32 bytes are near but still fit. For keywords the limit holds for each one
// separately, without the delimiter and the blank after it, so forty times "word, " counts as 4
// bytes and not 240.
TEST(FieldLimits, UseCountsBytesAndTheLongestKeyword) {
  const std::vector<std::string> delimiters{";", ","};
  const struct {
    const char* name;
    const char* field;
    std::string text;
    std::size_t bytes;
    bool near, over;
  } cases[] = {
      {"short", "CityEng", "Moscow", 6, false, false},
      {"a Cyrillic letter is two bytes", "CityNat", "Москва", 12, false, false},
      {"near: four fifths of the limit", "CityNat", "Санкт-Петербург", 29, true, false},
      {"just under four fifths", "CityEng", std::string(25, 'a'), 25, false, false},
      {"at four fifths", "CityEng", std::string(26, 'a'), 26, true, false},
      {"at the limit", "CityEng", std::string(32, 'a'), 32, true, false},
      {"over", "CityNat", "Петропавловск-Камчатский", 47, true, true},
      {"caption over 2000 bytes", "CaptionNat", Repeat("ж", 1001), 2002, true, true},
      {"keywords: the longest one counts", "KeywordsNat", "мир, " + Repeat("я", 33) + ", дом", 66,
       true, true},
      {"keywords: many short ones are fine", "KeywordsEng", Repeat("word, ", 40), 4, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TFieldUse use = FieldByteUse(Field(c.field), c.text, delimiters);
    EXPECT_EQ(use.bytes, c.bytes);
    EXPECT_EQ(use.Near(), c.near);
    EXPECT_EQ(use.Over(), c.over);
  }
  EXPECT_EQ(FieldUseText(FieldByteUse(Field("CityNat"), "Петропавловск-Камчатский", delimiters)),
            "47 of 32 bytes");
  // A limit of 0 means no limit. Compared as a plain number, it would make these ten bytes count
  // as near.
  EXPECT_FALSE(FieldByteUse(Field("DateCreated"), "2019-05-12", delimiters).Near());
}

// Each test gets its own settings and directory. The photos are built on *settings_, and being
// locals of the test body they are gone before the fixture's members are.
class OverLimit : public ::testing::Test {
 protected:
  std::unique_ptr<TKovraSettings> settings_ = test::DefaultSettings();
  test::TTempDir dir_;
  std::filesystem::path Write(const std::string& name) {
    test::WriteFile(dir_ / name, test::MakeTestJpeg(32, 24));
    return dir_ / name;
  }
};

TEST_F(OverLimit, TheUploadCheckListsPhotosFieldsAndKeywords) {
  TPhoto short_photo(Write("short.jpg").string(), *settings_);
  short_photo.SetCityEng("Moscow");
  TPhoto long_photo(Write("long.jpg").string(), *settings_);
  // 200 bytes stay under 256, so this photo must add nothing to the list.
  short_photo.SetHeadlineEng(std::string(200, 'h'));
  long_photo.SetHeadlineEng(std::string(257, 'h'));
  long_photo.SetCityNat("Петропавловск-Камчатский");
  // Two of the three keywords are too long, at 66 and 80 bytes against 64; the short first one
  // must not be reported.
  long_photo.SetKeywordsNat("мир, " + Repeat("я", 33) + ", " + Repeat("ю", 40));
  const std::vector<const TPhoto*> photos{&short_photo, &long_photo};

  const std::vector<TOverLimit> over = FieldsOverLimit(photos);
  // One headline, two keywords and one city. Unlike FieldByteUse, which measures the longest
  // keyword alone, the list has an entry for each keyword over the limit. The city was set before
  // the keywords but comes after them, so the order is not that of the setters.
  ASSERT_EQ(over.size(), 4u);
  EXPECT_EQ(over[0].field->Name, "HeadlineEng");
  EXPECT_EQ(over[1].field->Name, "KeywordsNat");
  EXPECT_EQ(over[2].field->Name, "KeywordsNat");
  EXPECT_EQ(over[3].field->Name, "CityNat");
  // An entry points at the caller's own photo, so the photos must outlive the list.
  for (const TOverLimit& o : over)
    EXPECT_EQ(o.photo, &long_photo);
  // Entries are joined by line breaks with none after the last, and a photo is named by its file
  // name without the directory.
  EXPECT_EQ(OverLimitMessage(over),
            "long.jpg, Headline in English: 257 bytes, Headline (2:105) keeps 256\n"
            "long.jpg, Keywords in the national language: the keyword \"" +
                Repeat("я", 33) +
                "\" is 66 bytes, Keywords (2:25) keeps 64\n"
                "long.jpg, Keywords in the national language: the keyword \"" +
                Repeat("ю", 40) +
                "\" is 80 bytes, Keywords (2:25) keeps 64\n"
                "long.jpg, City in the national language: 47 bytes, City (2:90) keeps 32");
  EXPECT_TRUE(FieldsOverLimit(std::vector<const TPhoto*>{&short_photo}).empty());

  TKovraAuthorSettings author;
  author.AuthorNameEng = "Konstantin";
  author.AuthorFamilyEng = "Konstantinopolsky-Zadunaisky";
  // The by-line joins both names with a blank: 10 + 1 + 28 = 39 bytes, over 32. It comes from the
  // author settings and not from a photo, so its message names no file.
  const auto byline = BylineOverLimit(BuildByline(author));
  ASSERT_EQ(byline.size(), 1u);
  EXPECT_EQ(OverLimitMessage(byline),
            "By-line \"Konstantin Konstantinopolsky-Zadunaisky\": 39 bytes, By-line (2:80) keeps "
            "32");
  author.AuthorFamilyEng = "Petrov";
  EXPECT_TRUE(BylineOverLimit(BuildByline(author)).empty());
}

// The program warns but never cuts: the file holds the whole text, and a
// reader gets it back whole from XMP (and from IPTC, which the program does
// not cut either).
TEST_F(OverLimit, APhotoOverALimitIsWrittenWhole) {
  if (!test::HaveTool("exiftool"))
    GTEST_SKIP() << "exiftool not installed";
  const std::string caption = Repeat("A long caption. ", 150) + "End";  // 2403 bytes
  // One sentence is 14 two-byte letters, a full stop and two blanks, 31 bytes; a hundred of them
  // and the 10 bytes of the last word make 3110.
  const std::string caption_nat = Repeat("Длинная подпись. ", 100) + "Конец";
  const std::string city_nat = "Петропавловск-Камчатский";
  const auto file = Write("whole.jpg");
  {
    // The scope ends this photo before the file is loaded again, so the checks below see what was
    // written and not what this object remembers.
    TPhoto photo(file.string(), *settings_);
    photo.SetCaptionEng(caption);
    photo.SetCaptionNat(caption_nat);
    photo.SetCityNat(city_nat);
    photo.WritePropertiesToFileData();
  }
  // Values this long are compared without printing them on failure.
  const auto same = [](const std::vector<std::string>& values, const std::string& expected) {
    // Exactly one value is required, so a text split into several values or written twice fails
    // too.
    return values.size() == 1 && values[0] == expected;
  };
  TPhoto reloaded(file.string(), *settings_);
  EXPECT_TRUE(reloaded.CaptionEng() == caption) << reloaded.CaptionEng().size();
  const std::vector<const TPhoto*> photos{&reloaded};
  const std::vector<TOverLimit> over = FieldsOverLimit(photos);
  // Both captions and the national city, at 2403, 3110 and 47 bytes. A text cut on writing would
  // drop out of this list.
  ASSERT_EQ(over.size(), 3u);
  EXPECT_EQ(over[0].field->Name, "CaptionEng");
  EXPECT_EQ(over[0].bytes, 2403u);

  // Read with another program, so an error shared by the program's own writer and reader can't
  // hide.
  const auto tags = test::ExiftoolTags(file);
  EXPECT_TRUE(same(test::Values(tags, "XMP-dc:Description"), caption));
  EXPECT_TRUE(same(test::Values(tags, "XMP-dc:Description-ru"), caption_nat));
  EXPECT_EQ(test::Values(tags, "XMP-photoshop:City"), (std::vector<std::string>{"", city_nat}));
  // Both captions were set, yet this dataset holds the English one alone.
  EXPECT_TRUE(same(test::Values(tags, "IPTC:Caption-Abstract"), caption));
}

}  // namespace
}  // namespace kovra
