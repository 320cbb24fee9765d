// A save keeps what the file held that the program does not replace: other
// programs' XMP, the IPTC copyright and by-line, dates it could not read, and
// the main-photo flag in any letter case; and it writes nothing that peers
// read as a value that is not there (an unset date, an empty list).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/kovra_dates.h"
#include "model/kovra_photo.h"
#include "tests/model/model_test_util.h"
#include "tests/support/kovra_test_jpeg.h"
#include "tests/support/kovra_test_peers.h"

namespace kovra {
namespace {

using test::ExiftoolTags;
using test::TBytes;
using test::Values;
using V = std::vector<std::string>;
using TTags = std::multimap<std::string, std::string>;

class PhotoSaveKeeps : public ::testing::Test {
 protected:
  void SetUp() override { KOVRA_NEED_PEER("exiftool"); }
  std::filesystem::path Prepared(const TBytes& bytes, const std::string& exiftool_arguments) {
    const auto file = dir_ / "photo.jpg";
    test::WriteFile(file, bytes);
    if (!exiftool_arguments.empty()) {
      const auto r = test::RunTool("exiftool -q -overwrite_original -charset iptc=UTF8 " +
                                   exiftool_arguments + " " + test::ShellQuote(file) + " 2>&1");
      EXPECT_EQ(r.status, 0) << r.output;
    }
    return file;
  }
  static std::set<std::string> Warnings(const std::filesystem::path& file) {
    const auto r =
        test::RunTool("exiftool -validate -warning -a -G1 -s " + test::ShellQuote(file) + " 2>&1");
    std::set<std::string> lines;
    std::size_t start = 0;
    while (start < r.output.size()) {
      const std::size_t end = r.output.find('\n', start);
      const std::string line = r.output.substr(start, end - start);
      if (line.find("Warning") != std::string::npos)
        lines.insert(line);
      if (end == std::string::npos)
        break;
      start = end + 1;
    }
    return lines;
  }
  test::TTempDir dir_;
};

struct TSaveCase {
  const char* name;
  TBytes file;
  std::string exiftool;                        // how another program captioned it
  std::function<void(TPhoto&)> edit;           // what the user changes
  std::vector<std::pair<std::string, V>> now;  // tags after the save
  V kept;                                      // tags whose values must not change
};

void RunSaveCases(const std::vector<TSaveCase>& cases, const TKovraSettings& settings,
                  const std::function<std::filesystem::path(const TSaveCase&)>& prepare) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = prepare(c);
    const TTags before = ExiftoolTags(file);
    {
      TPhoto photo(file.string(), settings);
      c.edit(photo);
      photo.WritePropertiesToFileData();
    }
    const TTags after = ExiftoolTags(file);
    for (const auto& [tag, values] : c.now)
      EXPECT_EQ(Values(after, tag), values) << tag;
    for (const auto& tag : c.kept) {
      EXPECT_FALSE(Values(before, tag).empty()) << tag << " was not there to begin with";
      EXPECT_EQ(Values(after, tag), Values(before, tag)) << tag;
    }
    // A second load and save changes nothing more.
    const TBytes once = test::ReadFile(file);
    {
      TPhoto again(file.string(), settings);
      again.SetHeadlineEng(again.HeadlineEng() + "!");
      again.SetHeadlineEng(again.HeadlineEng().substr(0, again.HeadlineEng().size() - 1));
      again.WritePropertiesToFileData();
    }
    EXPECT_EQ(test::ReadFile(file), once) << "a second save of the same fields";
  }
}

// Other programs' XMP stays; the properties the program writes are replaced,
// and the two standard copies of its fields follow them.
TEST_F(PhotoSaveKeeps, OtherProgramsXMP) {
  auto settings = test::DefaultSettings();
  const std::vector<TSaveCase> cases = {
      {"a Lightroom-style packet",
       test::MakeTestJpeg(24, 16),
       "-XMP-xmp:Rating=3 -XMP-xmp:Label=Red -XMP-dc:Subject=fire -XMP-dc:Subject=Пожар "
       "-XMP-lr:HierarchicalSubject='Places|Moscow' -XMP-photoshop:Headline=OldHead "
       "-XMP-xmpMM:DocumentID=doc1 -XMP-xmpMM:DerivedFromDocumentID=xyz -XMP-dc:Title=Fire "
       "-XMP-dc:Title-de=Feuer -XMP-xmp:CreateDate='2019:05:12 14:30:00+03:00'",
       [](TPhoto& p) {
         EXPECT_EQ(p.KeywordsEng().Items(), V{"fire"}) << "dc:subject is read";
         EXPECT_EQ(p.KeywordsNat().Items(), V{"Пожар"});
         p.SetHeadlineEng("New");
         p.SetKeywordsNat("лес");
       },
       {{"XMP-photoshop:Headline", {"New"}},
        {"XMP-dc:Title", {"New"}},
        {"XMP-dc:Subject", {"fire, лес"}},
        {"XMP-dc:Keywords", {"лес"}},
        {"IPTC:Keywords", {"fire"}}},
       // The date with a time zone is not the program's to read, so it stays.
       {"XMP-xmp:Rating", "XMP-xmp:Label", "XMP-lr:HierarchicalSubject", "XMP-xmpMM:DocumentID",
        "XMP-xmpMM:DerivedFromDocumentID", "XMP-dc:Title-de", "XMP-xmp:CreateDate"}},
      {"copies emptied with the fields",
       test::MakeTestJpeg(24, 16),
       "-XMP-photoshop:Headline=OldHead -XMP-dc:Subject=a -XMP-xmp:Rating=1",
       [](TPhoto& p) {
         EXPECT_EQ(p.HeadlineEng(), "OldHead") << "the headline's last source";
         p.SetHeadlineEng("");
         p.SetKeywordsEng("");
       },
       {{"XMP-photoshop:Headline", {}}, {"XMP-dc:Subject", {}}, {"IPTC:Keywords", {}}},
       {"XMP-xmp:Rating"}},
      {"a file without XMP gets no copies",
       test::MakeTestJpeg(24, 16),
       "",
       [](TPhoto& p) {
         p.SetHeadlineEng("Fire");
         p.SetKeywordsEng("fire");
       },
       {{"XMP-photoshop:Headline", {}}, {"XMP-dc:Subject", {}}, {"XMP-dc:Title", {"Fire"}}},
       {}},
      {"an Ultra HDR gain map's description and extended XMP",
       test::ReadFile(test::Fixture("xmp-without-xpacket.jpg")),
       "",
       [](TPhoto& p) { p.SetHeadlineEng("HDR"); },
       {{"XMP-dc:Title", {"HDR"}}},
       {"XMP-Container:DirectoryItemMime", "XMP-Container:DirectoryItemSemantic",
        "XMP-Container:DirectoryItemLength", "XMP-hdrgm:Version", "XMP-GCamera:HdrPlusMakernote",
        "XMP-xmpNote:HasExtendedXMP"}},
  };
  RunSaveCases(cases, *settings, [&](const TSaveCase& c) { return Prepared(c.file, c.exiftool); });
}

// The IPTC copyright is read when XMP has none, whatever its script, and
// stays through any number of saves; without a configured by-line the
// photo's by-line and creator stay.
TEST_F(PhotoSaveKeeps, CopyrightAndByline) {
  auto settings = test::DefaultSettings();
  settings->AuthorSettingsList().Items(0).AuthorNameEng = "";
  settings->AuthorSettingsList().Items(0).AuthorFamilyEng = "";
  const std::vector<TSaveCase> cases = {
      {"IPTC copyright with a copyright sign, no XMP",
       test::MakeTestJpeg(24, 16),
       "-IPTC:CodedCharacterSet=UTF8 -IPTC:CopyrightNotice='© 2004 Nobody' "
       "-IPTC:By-line='Its me' -IPTC:By-lineTitle=Photographer",
       [](TPhoto& p) {
         EXPECT_EQ(p.CopyrightEng(), "© 2004 Nobody");
         p.SetHeadlineEng("x");
       },
       {{"IPTC:CopyrightNotice", {"© 2004 Nobody"}}, {"XMP-dc:Rights", {"© 2004 Nobody"}}},
       {"IPTC:By-line", "IPTC:By-lineTitle"}},
      {"8-bit IPTC from an older program",
       test::ReadFile(test::Fixture("iptc-latin1-trailer.jpg")),
       "",
       [](TPhoto& p) {
         EXPECT_EQ(p.CopyrightEng(), "© 2004 Nobody");
         p.SetHeadlineEng("x");
       },
       {{"XMP-dc:Rights", {"© 2004 Nobody"}}},
       {"IPTC:CopyrightNotice", "IPTC:By-line"}},
      {"XMP rights win over IPTC",
       test::MakeTestJpeg(24, 16),
       "-IPTC:CopyrightNotice=Iptc -XMP-dc:Rights=Xmp -XMP-dc:Creator=Someone",
       [](TPhoto& p) {
         EXPECT_EQ(p.CopyrightEng(), "Xmp");
         p.SetHeadlineEng("x");
       },
       {{"IPTC:CopyrightNotice", {"Xmp"}}, {"XMP-dc:Rights", {"Xmp"}}},
       {"XMP-dc:Creator"}},
  };
  RunSaveCases(cases, *settings, [&](const TSaveCase& c) { return Prepared(c.file, c.exiftool); });
}

// An unset date writes no date; a date the program cannot read stays; a date
// the user clears goes from every place the program writes it.
TEST_F(PhotoSaveKeeps, Dates) {
  auto settings = test::DefaultSettings();
  const std::vector<TSaveCase> cases = {
      {"no date at all",
       test::MakeTestJpeg(24, 16),
       "",
       [](TPhoto& p) { p.SetHeadlineEng("x"); },
       {{"XMP-xmp:CreateDate", {}}, {"XMP-photoshop:DateCreated", {}}, {"IPTC:DateCreated", {}}},
       {}},
      {"dates the program cannot read",
       test::MakeTestJpeg(24, 16),
       "-XMP-xmp:CreateDate='2019:05:12 14:30:00+03:00' "
       "-XMP-photoshop:DateCreated='2019:05:12 14:30:00+03:00' -IPTC:DateCreated=2019:05:00",
       [](TPhoto& p) {
         EXPECT_LT(p.DateCreated(), 1);
         p.SetHeadlineEng("x");
       },
       {},
       {"XMP-xmp:CreateDate", "XMP-photoshop:DateCreated"}},
      {"a date the user clears",
       test::MakeTestJpeg(24, 16),
       "-XMP-xmp:CreateDate=2019:05:12 -XMP-photoshop:DateCreated=2019:05:12 "
       "-IPTC:DateCreated=2019:05:12",
       [](TPhoto& p) {
         EXPECT_EQ(p.DateCreated(), EncodeDate(2019, 5, 12));
         p.SetDateCreated(0);
       },
       {{"XMP-xmp:CreateDate", {}}, {"XMP-photoshop:DateCreated", {}}, {"IPTC:DateCreated", {}}},
       {}},
      {"a date set",
       test::MakeTestJpeg(24, 16),
       "",
       [](TPhoto& p) { p.SetDateCreated(EncodeDate(2020, 2, 29)); },
       {{"XMP-xmp:CreateDate", {"2020:02:29"}},
        {"XMP-photoshop:DateCreated", {"2020:02:29"}},
        {"IPTC:DateCreated", {"2020:02:29"}}},
       {}},
  };
  RunSaveCases(cases, *settings, [&](const TSaveCase& c) { return Prepared(c.file, c.exiftool); });
}

// Empty lists are left out, so peers read no creator and no keywords, and
// exiftool has nothing to warn about; lists with items are written.
TEST_F(PhotoSaveKeeps, EmptyListsAreLeftOut) {
  struct TCase {
    std::string author, keywords_nat;
    V creator, keywords;
  };
  const TCase cases[] = {
      {"", "", {}, {}},
      {"Ivan", "лес, пожар", {"Ivan"}, {"лес, пожар"}},
  };
  for (const auto& c : cases) {
    auto settings = test::DefaultSettings();
    settings->AuthorSettingsList().Items(0).AuthorNameEng = c.author;
    const auto file = Prepared(test::MakeTestJpeg(24, 16), "");
    ASSERT_EQ(Warnings(file), std::set<std::string>{});
    {
      TPhoto photo(file.string(), *settings);
      photo.SetKeywordsNat(c.keywords_nat);
      photo.SetHeadlineEng("x");
      photo.WritePropertiesToFileData();
    }
    const TTags tags = ExiftoolTags(file);
    EXPECT_EQ(Values(tags, "XMP-dc:Creator"), c.creator);
    EXPECT_EQ(Values(tags, "XMP-dc:Keywords"), c.keywords);
    EXPECT_EQ(Warnings(file), std::set<std::string>{});
  }
}

// The main-photo marker is read in any letter case and written once.
TEST_F(PhotoSaveKeeps, TheMainPhotoMarkerInAnyCase) {
  auto settings = test::DefaultSettings();
  for (const char* marker : {"ZAHVN", "Zahvn", "ZADVISORY"}) {
    SCOPED_TRACE(marker);
    const auto file = Prepared(test::MakeTestJpeg(24, 16),
                               std::string("-IPTC:Keywords=fire -IPTC:Keywords=") + marker);
    {
      TPhoto photo(file.string(), *settings);
      EXPECT_TRUE(photo.IsZAdvisory());
      EXPECT_EQ(photo.KeywordsEng().Items(), V{"fire"});
      photo.SetHeadlineEng("x");
      photo.WritePropertiesToFileData();
    }
    TPhoto again(file.string(), *settings);
    EXPECT_TRUE(again.IsZAdvisory());
    EXPECT_EQ(Values(ExiftoolTags(file), "IPTC:Keywords"), V{"fire, zahvn"});
  }
}

}  // namespace
}  // namespace kovra
