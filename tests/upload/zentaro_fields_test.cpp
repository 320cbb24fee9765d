/*
 * Checks the field records that carry an author's account and a photo's properties to the Zentaro
 * upload. One test passes an author's settings through ZentaroAuthorFieldsOf; the other runs the
 * same photo through ZentaroAssetFieldsOf once for each delimiter setting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/kovra_photo.h"
#include "tests/model/model_test_util.h"
#include "upload/kovra_zentaro_fields.h"

namespace kovra {
namespace {

using TWords = std::vector<std::string>;

TEST(ZentaroFields, AuthorTakesTheAccountAndBothNames) {
  TKovraAuthorSettings author;
  author.ZentaroAddress = "dam.example.org/";
  author.ZentaroLogin = "ivanov";
  author.ZentaroPassword = "s3cret";
  author.AuthorNameEng = "Ivan";
  author.AuthorFamilyEng = "Ivanov";
  author.AuthorNameNat = "Иван";
  author.AuthorFamilyNat = "Иванов";
  const TZentaroAuthorFields fields = ZentaroAuthorFieldsOf(author);
  EXPECT_EQ(fields.ZentaroAddress, "dam.example.org/");
  EXPECT_EQ(fields.ZentaroLogin, "ivanov");
  EXPECT_EQ(fields.ZentaroPassword, "s3cret");
  // The joined names also catch a swap: family name first would give "IvanovIvan".
  EXPECT_EQ(fields.AuthorNameEng + fields.AuthorFamilyEng, "IvanIvanov");
  EXPECT_EQ(fields.AuthorNameNat + fields.AuthorFamilyNat, "ИванИванов");
}

TEST(ZentaroFields, PhotoKeywordsAreSplitByThePhotosDelimiters) {
  struct TCase {
    bool space_as_delimiter;
    TWords english, national;
  };
  // With the space off, "red square; moscow" splits at the semicolon alone and gives two keywords;
  // with it on, it gives three, and the space after the semicolon adds no empty one.
  const TCase cases[] = {
      {false, {"red square", "moscow"}, {"Красная площадь"}},
      {true, {"red", "square", "moscow"}, {"Красная", "площадь"}},
  };
  for (const TCase& c : cases) {
    auto settings = test::DefaultSettings();
    // Set before the photo is built from these settings, so the photo sees the chosen delimiter
    // from its first keyword on.
    settings->SetSpaceAsDelimiter(c.space_as_delimiter);
    TPhoto photo(*settings);
    photo.SetKeywordsEng("red square; moscow");
    photo.SetKeywordsNat("Красная площадь");
    photo.SetHeadlineEng("Parade");
    photo.SetCityNat("Москва");
    photo.SetCountry("RUS");
    photo.SetDateCreated(46000);
    const TZentaroAssetFields fields = ZentaroAssetFieldsOf(photo);
    EXPECT_EQ(fields.KeywordsEng, c.english) << c.space_as_delimiter;
    EXPECT_EQ(fields.KeywordsNat, c.national) << c.space_as_delimiter;
    EXPECT_EQ(fields.HeadlineEng, "Parade");
    EXPECT_EQ(fields.CityNat, "Москва");
    EXPECT_EQ(fields.Country, "RUS");
    EXPECT_EQ(fields.DateCreated, 46000);
    EXPECT_EQ(fields.FileNameHash, photo.GetFileNameHash());
  }
}

}  // namespace
}  // namespace kovra
