// The field mapping in both directions: files written by the program read
// back into the same fields and read as expected by exiftool; files written
// by exiftool and hand-built blocks load into the fields the reading rules
// give; a save replaces the file once with the bytes of the two rewrites.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/kovra_dates.h"
#include "base/kovra_errors.h"
#include "base/kovra_file.h"
#include "model/kovra_photo.h"
#include "model/kovra_write_mapping.h"
#include "tests/metadata/jpeg_test_util.h"
#include "tests/model/model_test_util.h"
#include "tests/support/kovra_test_jpeg.h"
#include "tests/support/kovra_test_peers.h"

namespace kovra {
namespace {

using test::Alt;
using test::ExiftoolTags;
using test::IptcSegment;
using test::SetAllFields;
using test::TBytes;
using test::Values;
using test::XmpSegment;

// Every field of a photo, for comparing two photos as a whole.
struct TFields {
  // The texts have no names here, just positions, so two TFields can be compared only if both come
  // from FieldsOf.
  std::vector<std::string> texts;
  std::vector<std::string> keywords_eng, keywords_nat;
  TDateTime date;
  bool main_photo;
  // Compares member by member, so a field newly added to TPhoto goes unnoticed by the round trip
  // until it has a place here and in FieldsOf.
  bool operator==(const TFields&) const = default;
};

// The braces fill TFields by position: texts, the two keyword lists, the date, the flag. Swapping
// the two keyword lists would still compile, so keep this order in step with the struct.
TFields FieldsOf(const TPhoto& p) {
  return {{p.HeadlineEng(), p.HeadlineNat(), p.CaptionEng(), p.CaptionNat(), p.StateEng(),
           p.StateNat(), p.CityEng(), p.CityNat(), p.InstructionsEng(), p.InstructionsNat(),
           p.CopyrightEng(), p.CopyrightNat(), p.Country(), p.Category()},
          p.KeywordsEng().Items(),
          p.KeywordsNat().Items(),
          p.DateCreated(),
          p.IsZAdvisory()};
}

// Takes the default settings and renames their first author, who supplies the by-line of a save.
// Both names may be empty, which stands for having no by-line configured.
std::unique_ptr<TKovraSettings> SettingsWithAuthor(std::string name, std::string family) {
  auto settings = test::DefaultSettings();
  settings->AuthorSettingsList().Items(0).AuthorNameEng = std::move(name);
  settings->AuthorSettingsList().Items(0).AuthorFamilyEng = std::move(family);
  return settings;
}

// GoogleTest builds a new fixture object for each test, so each gets its own temporary directory
// and file names need to be unique only within one test.
class PhotoMapping : public ::testing::Test {
 protected:
  test::TTempDir dir;
  // Loops call this again with the same name, so the new bytes must replace whatever the previous
  // case left in the file.
  std::filesystem::path Write(const std::string& name, const TBytes& bytes) {
    test::WriteFile(dir / name, bytes);
    return dir / name;
  }
};

TEST_F(PhotoMapping, WrittenFieldsReadBackTheSame) {
  auto settings = SettingsWithAuthor("Ivan", "Petrov");
  // The flag travels as a marker among the keywords. Both values are tried, so that the marker
  // must set the flag on loading and must not turn up in the keyword lists, and so that a photo
  // without it does not gain it.
  for (const bool main_photo : {true, false}) {
    const auto file = Write("rt.jpg", test::MakeTestJpeg(40, 30));
    TFields written;
    {
      TPhoto photo(file.string(), *settings);
      SetAllFields(photo);
      // Has to come after SetAllFields, which sets the flag to true.
      photo.SetIsZAdvisory(main_photo);
      photo.WritePropertiesToFileData();
      EXPECT_FALSE(photo.IsModified());
      // Taken after the save and before the photo goes, so the reload is compared with what the
      // saved photo itself shows.
      written = FieldsOf(photo);
    }
    TPhoto again(file.string(), *settings);
    EXPECT_EQ(FieldsOf(again), written) << "main photo " << main_photo;
    EXPECT_FALSE(again.IsModified());
    EXPECT_EQ(again.Width(), 40);
    EXPECT_EQ(again.Height(), 30);
  }
}

TEST_F(PhotoMapping, SavingTwiceWritesTheSameBlocks) {
  auto settings = SettingsWithAuthor("Ivan", "Petrov");
  const auto file = Write("twice.jpg", test::MakeTestJpeg(24, 24));
  TPhoto photo(file.string(), *settings);
  SetAllFields(photo);
  photo.WritePropertiesToFileData();
  const TBytes first = test::ReadFile(file);
  // No field changed since the first save, so this one rebuilds the blocks from the same values
  // and must reach the same bytes; anything that grew or was added twice would show here.
  photo.WritePropertiesToFileData();
  EXPECT_EQ(test::ReadFile(file), first);
  TPhoto reloaded(file.string(), *settings);
  // The headline is changed and put back, so the photo ends with the values already in the file.
  // This third save starts from blocks parsed from disk instead of the ones built in memory.
  reloaded.SetHeadlineEng("x");
  reloaded.SetHeadlineEng("Fire in Moscow");
  reloaded.WritePropertiesToFileData();
  EXPECT_EQ(test::ReadFile(file), first) << "a reloaded photo writes the same bytes";
}

TEST_F(PhotoMapping, ExiftoolReadsTheWrittenFile) {
  KOVRA_NEED_PEER("exiftool");
  auto settings = SettingsWithAuthor("Ivan", "Petrov");
  const auto file = Write("peer.jpg", test::MakeTestJpeg(40, 30));
  {
    TPhoto photo(file.string(), *settings);
    SetAllFields(photo);
    photo.WritePropertiesToFileData();
  }
  // Read after the photo is gone, so exiftool sees the file in its final state.
  const auto tags = ExiftoolTags(file);
  using V = std::vector<std::string>;
  // IPTC gets the English texts and XMP both languages. The headline goes into two IPTC datasets,
  // Headline and ObjectName, and the keywords into a single dataset joined by commas, with the
  // marker zahvn last because SetAllFields sets the flag. By-line and source come from the
  // settings, not from the photo's fields. Dates appear with colons because exiftool prints them
  // so.
  const std::pair<const char*, V> expected[] = {
      {"IPTC:Headline", {"Fire in Moscow"}},
      {"IPTC:ObjectName", {"Fire in Moscow"}},
      {"IPTC:Caption-Abstract", {"A warehouse burns"}},
      {"IPTC:Keywords", {"fire, moscow, warehouse, zahvn"}},
      {"IPTC:City", {"Moscow"}},
      {"IPTC:Province-State", {"Moscow Oblast"}},
      {"IPTC:Country-PrimaryLocationName", {"Russia"}},
      {"IPTC:Category", {"NEW"}},
      {"IPTC:SpecialInstructions", {"Editorial use"}},
      {"IPTC:CopyrightNotice", {"(c) Ivan"}},
      {"IPTC:By-line", {"Ivan Petrov"}},
      {"IPTC:DateCreated", {"2019:05:12"}},
      {"XMP-dc:Title", {"Fire in Moscow"}},
      {"XMP-dc:Title-ru", {"Пожар в Москве"}},
      {"XMP-dc:Description", {"A warehouse burns"}},
      {"XMP-dc:Description-ru", {"Горит склад"}},
      {"XMP-dc:Rights", {"(c) Ivan"}},
      {"XMP-dc:Rights-ru", {"© Иван"}},
      {"XMP-dc:Creator", {"Ivan Petrov"}},
      // The national keywords travel in dc:keywords, which exiftool names
      // after the property (it is not dc:subject).
      {"XMP-dc:Keywords", {"пожар, склад"}},
      // photoshop properties are alternatives here; exiftool, which expects
      // simple values, lists the English then the national item.
      {"XMP-photoshop:City", {"Moscow", "Москва"}},
      {"XMP-photoshop:State", {"Moscow Oblast", "Московская область"}},
      {"XMP-photoshop:Instructions", {"Editorial use", "Только для прессы"}},
      {"XMP-photoshop:Country", {"Russia"}},
      {"XMP-photoshop:Category", {"NEW"}},
      {"XMP-photoshop:Source", {"Halvane"}},
      {"XMP-photoshop:DateCreated", {"2019:05:12"}},
      {"XMP-xmp:CreateDate", {"2019:05:12"}},
  };
  // Whole lists are compared, so a value written twice or in another order fails as well as a
  // wrong one.
  for (const auto& [tag, values] : expected)
    EXPECT_EQ(Values(tags, tag), values) << tag;
  EXPECT_TRUE(Values(tags, "IPTC:By-lineTitle").empty());
}

TEST_F(PhotoMapping, WriterEdgeCases) {
  KOVRA_NEED_PEER("exiftool");
  struct Case {
    const char* name;
    std::string author_name, author_family, source;
    std::string city_eng;
    // Zero stands for no date: the first case expects no IPTC:DateCreated from it.
    TDateTime date;
    std::vector<std::pair<std::string, std::vector<std::string>>> expected;
  };
  // An empty list means the tag must be absent. In the first case the empty English city removes
  // the IPTC dataset, while XMP keeps an empty English item in front of the national one, hence
  // the two values with the first one empty. In the second case the city is replaced, but the
  // by-line in the file stays because the settings have none to put in its place.
  const Case cases[] = {
      {"first name only, no city, unknown source",
       "Ivan",
       "",
       "nosuch",
       "",
       0,
       {{"IPTC:By-line", {"Ivan"}},
        {"XMP-dc:Creator", {"Ivan"}},
        {"IPTC:City", {}},
        {"XMP-photoshop:City", {"", "Москва"}},
        {"XMP-photoshop:Source", {}},
        {"IPTC:DateCreated", {}}}},
      {"no author at all, the agency source",
       "",
       "",
       "hlv",
       "Moscow",
       EncodeDate(2020, 1, 2),
       // Without a configured by-line the photo keeps the one it had.
       {{"IPTC:By-line", {"Old"}},
        {"XMP-photoshop:Source", {"Halvane"}},
        {"IPTC:City", {"Moscow"}}}},
  };
  for (const auto& c : cases) {
    auto settings = SettingsWithAuthor(c.author_name, c.author_family);
    // The setting holds a code that the writer looks up: hlv leads to a source name, while nosuch
    // leads to none and leaves photoshop:Source out.
    settings->UploadSettingsList().Items(0).UploadSource = c.source;
    // The file held a by-line and a city before: both must follow the photo.
    const auto file = Write(
        "edge.jpg",
        test::InsertAfterSoi(
            test::MakeTestJpeg(16, 16),
            {test::AdobeApp13({test::AdobeBlockBytes(
                0x0404, "",
                test::Concat({test::IptcDataset(2, 80, "Old"), test::IptcDataset(2, 90, "Kyiv"),
                              test::IptcDataset(2, 65, "Cam")}))})}));
    {
      TPhoto photo(file.string(), *settings);
      // The load has already taken the city from dataset 2:90, so an empty string here clears a
      // value that was there, which is more than leaving a field unset.
      photo.SetCityEng(c.city_eng);
      photo.SetCityNat("Москва");
      photo.SetDateCreated(c.date);
      photo.WritePropertiesToFileData();
    }
    const auto tags = ExiftoolTags(file);
    for (const auto& [tag, values] : c.expected)
      EXPECT_EQ(Values(tags, tag), values) << c.name << ": " << tag;
    // Dataset 2:65 belongs to no field of the photo, so a save that rebuilt the IPTC block from
    // the fields alone would lose it.
    EXPECT_EQ(Values(tags, "IPTC:OriginatingProgram"), std::vector<std::string>{"Cam"})
        << c.name << ": datasets the program does not write stay";
  }
}

// What other programs wrote into the packet survives a save; the standard
// keyword list follows the photo's keywords.
TEST_F(PhotoMapping, OtherProgramsXMPSurvivesASave) {
  KOVRA_NEED_PEER("exiftool");
  auto settings = test::DefaultSettings();
  const auto file = Write("old.jpg", test::MakeTestJpeg(16, 16));
  ASSERT_EQ(test::RunTool("exiftool -q -overwrite_original -XMP-exif:DateTimeOriginal=2001:02:03 "
                          "-XMP-dc:Subject=old " +
                          test::ShellQuote(file))
                .status,
            0);
  // The date is compared with exiftool's own reading from before the save, so the check does not
  // depend on how exiftool formats it.
  const auto before = ExiftoolTags(file);
  {
    TPhoto photo(file.string(), *settings);
    photo.SetHeadlineEng("new");
    photo.WritePropertiesToFileData();
  }
  const auto tags = ExiftoolTags(file);
  EXPECT_EQ(Values(tags, "XMP-exif:DateTimeOriginal"), Values(before, "XMP-exif:DateTimeOriginal"));
  // The load takes dc:subject into the photo's keywords. The save therefore writes the word back
  // here and also into IPTC, which had no keywords before.
  EXPECT_EQ(Values(tags, "XMP-dc:Subject"), std::vector<std::string>{"old"});
  EXPECT_EQ(Values(tags, "IPTC:Keywords"), std::vector<std::string>{"old"});
  EXPECT_EQ(Values(tags, "XMP-dc:Title"), std::vector<std::string>{"new"});
}

// Files captioned by another program load into the fields the reading rules
// say: XMP first, IPTC for what XMP does not hold, defaults last.
TEST_F(PhotoMapping, FilesCaptionedByExiftoolLoad) {
  KOVRA_NEED_PEER("exiftool");
  // The cases fill this by position. The first six texts are pairs of English and national, so a
  // value in the wrong slot means that the text was taken for the other language.
  struct Expect {
    std::string headline_eng, headline_nat, caption_eng, caption_nat, city_eng, city_nat;
    std::vector<std::string> keywords_eng, keywords_nat;
    std::string country, category;
    TDateTime date;
    bool main_photo;
  };
  struct Case {
    const char* name;
    std::string arguments;
    Expect expect;
  };
  const TDateTime may12 = EncodeDate(2019, 5, 12);
  // Without language tags the script decides: the Cyrillic caption and keyword of the first case
  // go to the national fields, the Latin ones to the English fields. The marker zadvisory leaves
  // the keyword list and sets the flag. That case also gets the default country and category,
  // since an IPTC headline does not hold them back as an XMP title does. In the last case the
  // headline and date come from XMP, while the caption, which XMP lacks, comes from IPTC.
  const Case cases[] = {
      {"IPTC only, Cyrillic caption",
       "-IPTC:CodedCharacterSet=UTF8 -IPTC:Headline='Fire in Moscow' "
       "-IPTC:Caption-Abstract='Горит склад' -IPTC:City=Moscow -IPTC:Keywords=fire "
       "-IPTC:Keywords=пожар -IPTC:Keywords=zadvisory -IPTC:DateCreated=2019:05:12",
       {"Fire in Moscow",
        "",
        "",
        "Горит склад",
        "Moscow",
        "",
        {"fire"},
        {"пожар"},
        "Russia",
        "NEW",
        may12,
        true}},
      {"IPTC only, object name stands in for the headline",
       "-IPTC:ObjectName='Пожар' -IPTC:CodedCharacterSet=UTF8 "
       "-IPTC:Country-PrimaryLocationName=France "
       "-IPTC:Category=SPO",
       {"", "Пожар", "", "", "", "", {}, {}, "France", "SPO", 0, false}},
      {"XMP only, no language alternatives",
       "-XMP-dc:Title='Fire' -XMP-dc:Description='Горит' -XMP-photoshop:City=Moscow "
       "-XMP-dc:Subject=fire -XMP-xmp:CreateDate=2019:05:12",
       // photoshop:City as a simple value is not read; dc:subject merges into
       // the keywords; a title was found, so no country or category default
       // applies.
       {"Fire", "", "", "Горит", "", "", {"fire"}, {}, "", "", may12, false}},
      {"XMP with language alternatives",
       "-XMP-dc:Title='Fire' -XMP-dc:Title-de=Feuer -XMP-dc:Title-ru='Пожар' "
       "-XMP-dc:Description-ru='Горит'",
       {"Fire", "Пожар", "", "Горит", "", "", {}, {}, "", "", 0, false}},
      {"both, XMP wins where it has the field",
       "-IPTC:Headline=IptcHead -IPTC:Caption-Abstract=IptcCaption -IPTC:Keywords=fire "
       "-XMP-dc:Title=XmpHead -XMP-dc:Title-ru='Пожар' -IPTC:City=Moscow "
       "-IPTC:DateCreated=2018:01:02 -XMP-xmp:CreateDate=2019:05:12",
       {"XmpHead", "Пожар", "IptcCaption", "", "Moscow", "", {"fire"}, {}, "", "", may12, false}},
  };
  auto settings = test::DefaultSettings();
  for (const auto& c : cases) {
    const auto file = Write("cap.jpg", test::MakeTestJpeg(20, 20));
    // The charset option has exiftool treat IPTC text as UTF-8 also in cases that set no
    // CodedCharacterSet. Its error text is sent to standard output so that the assertion below can
    // show it.
    const auto r = test::RunTool("exiftool -q -overwrite_original -charset iptc=UTF8 " +
                                 c.arguments + " " + test::ShellQuote(file) + " 2>&1");
    // Stops the test here, because a file without its captions would only produce a row of
    // misleading mismatches.
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.output;
    TPhoto p(file.string(), *settings);
    const Expect& e = c.expect;
    EXPECT_EQ(p.HeadlineEng(), e.headline_eng) << c.name;
    EXPECT_EQ(p.HeadlineNat(), e.headline_nat) << c.name;
    EXPECT_EQ(p.CaptionEng(), e.caption_eng) << c.name;
    EXPECT_EQ(p.CaptionNat(), e.caption_nat) << c.name;
    EXPECT_EQ(p.CityEng(), e.city_eng) << c.name;
    EXPECT_EQ(p.CityNat(), e.city_nat) << c.name;
    EXPECT_EQ(p.KeywordsEng().Items(), e.keywords_eng) << c.name;
    EXPECT_EQ(p.KeywordsNat().Items(), e.keywords_nat) << c.name;
    EXPECT_EQ(p.Country(), e.country) << c.name;
    EXPECT_EQ(p.Category(), e.category) << c.name;
    EXPECT_EQ(p.DateCreated(), e.date) << c.name;
    EXPECT_EQ(p.IsZAdvisory(), e.main_photo) << c.name;
    EXPECT_FALSE(p.IsModified()) << c.name << ": defaults do not count as edits";
  }
}

TEST_F(PhotoMapping, ReadingRulesOnHandBuiltBlocks) {
  auto settings = test::DefaultSettings();
  // With a default for the national instructions, the cases below can tell a gap filled by the
  // default from a field that XMP has settled as empty.
  settings->SetDefaultInstructionsNat("Только для прессы");
  // This block is in the file for all cases, so a field that stays empty although IPTC has a value
  // for it shows that XMP kept IPTC out. It has no category, and its date is in dataset 2:62, not
  // in the usual 2:55. The first keyword dataset holds two words, to be split at the comma.
  const TBytes iptc =
      IptcSegment({test::IptcDataset(2, 105, "IptcHead"), test::IptcDataset(2, 101, "France"),
                   test::IptcDataset(2, 40, "IptcInstr"), test::IptcDataset(2, 25, "zadvisory, b"),
                   test::IptcDataset(2, 25, "A"), test::IptcDataset(2, 62, "20170101")});
  struct Case {
    const char* name;
    TBytes xmp;
    // Each case looks at the fields its rule touches, so the others are left unchecked instead of
    // being repeated in a table.
    std::function<void(const TPhoto&)> check;
  };
  // The cases differ in their XMP alone. Where one expects a value from IPTC or a default, it is
  // because the packet does not hold that field in a form the reader takes.
  const Case cases[] = {
      {"title items: x-default English, the last other item national",
       XmpSegment(Alt("dc:title", {{"x-default", "Fire"}, {"de", "Feuer"}, {"ru", "Пожар"}})),
       [](const TPhoto& p) {
         EXPECT_EQ(p.HeadlineEng(), "Fire");
         EXPECT_EQ(p.HeadlineNat(), "Пожар");
       }},
      {"a Cyrillic x-default title keeps IPTC away",
       XmpSegment(Alt("dc:title", {{"x-default", "Пожар"}})),
       [](const TPhoto& p) {
         // Empty although dataset 2:105 has a headline: a title found in either language settles
         // both headline fields.
         EXPECT_EQ(p.HeadlineEng(), "");
         EXPECT_EQ(p.HeadlineNat(), "Пожар");
         // A title was found: no country or category defaults, IPTC country read.
         EXPECT_EQ(p.Country(), "France");
         // The IPTC block has no category either, so the default NEW would show here if it were
         // applied.
         EXPECT_EQ(p.Category(), "");
       }},
      {"a date with a time zone is refused; IPTC 2:62 stands in",
       XmpSegment("<xmp:CreateDate>2019-05-12T14:30:00+03:00</xmp:CreateDate>"),
       [](const TPhoto& p) { EXPECT_EQ(p.DateCreated(), EncodeDate(2017, 1, 1)); }},
      {"hundredths form of the date",
       XmpSegment("<xmp:CreateDate>2019-05-12T14:30:00.25</xmp:CreateDate>"),
       [](const TPhoto& p) { EXPECT_EQ(p.DateCreated(), EncodeDate(2019, 5, 12)); }},
      {"keyword items merge with IPTC; markers set the flag",
       XmpSegment("<dc:keywords><rdf:Bag><rdf:li>a; b, zahvn</rdf:li><rdf:li>лес</rdf:li>"
                  "</rdf:Bag></dc:keywords>"),
       [](const TPhoto& p) {
         // XMP gives a and b, with zahvn taken out as a marker. IPTC adds b and A, and neither
         // appears again: b is already there, and A differs from a only in case. The list keeps
         // the spelling that came first.
         EXPECT_EQ(p.KeywordsEng().Items(), (std::vector<std::string>{"a", "b"}));
         EXPECT_EQ(p.KeywordsNat().Items(), std::vector<std::string>{"лес"});
         EXPECT_TRUE(p.IsZAdvisory());
       }},
      {"Cyrillic country item: no country, IPTC not consulted",
       XmpSegment(Alt("photoshop:Country", {{"x-default", "Россия"}})),
       [](const TPhoto& p) { EXPECT_EQ(p.Country(), "Russia") << "the default fills it"; }},
      {"photoshop instructions found: no default instructions",
       XmpSegment(Alt("photoshop:Instructions", {{"x-default", ""}})),
       [](const TPhoto& p) {
         // An item that is present but empty counts as found. Neither the IPTC text of dataset
         // 2:40 nor the default set above may take its place.
         EXPECT_EQ(p.InstructionsEng(), "");
         EXPECT_EQ(p.InstructionsNat(), "");
       }},
      {"simple photoshop values are passed over for IPTC",
       XmpSegment("<photoshop:Instructions>Simple</photoshop:Instructions>"),
       [](const TPhoto& p) {
         // The simple value is not an alternative list, so it counts as not found: English comes
         // from dataset 2:40 and the national text from the settings.
         EXPECT_EQ(p.InstructionsEng(), "IptcInstr");
         EXPECT_EQ(p.InstructionsNat(), "Только для прессы") << "the default fills the gap";
       }},
      {"no XMP at all", TBytes{},
       [](const TPhoto& p) {
         EXPECT_EQ(p.HeadlineEng(), "IptcHead");
         // The datasets hold "zadvisory, b" and "A". The first is split at the comma and loses its
         // marker, which leaves b and then A, in file order and with their case kept.
         EXPECT_EQ(p.KeywordsEng().Items(), (std::vector<std::string>{"b", "A"}));
         EXPECT_TRUE(p.IsZAdvisory());
         EXPECT_EQ(p.Country(), "France");
         // The IPTC headline does not hold back the default category, unlike the XMP title in the
         // cases above.
         EXPECT_EQ(p.Category(), "NEW");
       }},
  };
  for (const auto& c : cases) {
    const TBytes jpeg = test::MakeTestJpeg(16, 16);
    // An empty TBytes stands for no packet: the segment is left out altogether, since an empty one
    // would be a different case. Otherwise XMP goes in front of IPTC.
    const auto file = Write("hand.jpg", c.xmp.empty() ? test::InsertAfterSoi(jpeg, {iptc})
                                                      : test::InsertAfterSoi(jpeg, {c.xmp, iptc}));
    TPhoto photo(file.string(), *settings);
    // The checks run inside the case's function, which does not know the case's name, so the trace
    // has to be set before the call.
    SCOPED_TRACE(c.name);
    c.check(photo);
    EXPECT_FALSE(photo.IsModified());
  }
}

// A packet no XML parser accepts does not lock the photo out: the fields come
// from IPTC (and Exif), the photo carries a note, and a save replaces the
// packet. Stray 8-bit bytes that older versions of this program pasted into
// the packet are read as the text they were.
TEST_F(PhotoMapping, APacketThatCannotBeParsedDoesNotStopTheLoad) {
  auto settings = test::DefaultSettings();
  const TBytes iptc = IptcSegment({test::IptcDataset(2, 105, "IptcHead")});
  // Builds the segment without the wrapper of XmpSegment, whose closing tags would follow the
  // broken text and change how it is broken.
  const auto raw_xmp = [](const std::string& xml) {
    return test::JpegSegment(0xE1, test::Concat({test::Bytes("http://ns.adobe.com/xap/1.0/"),
                                                 TBytes{0}, test::Bytes(xml)}));
  };
  struct Case {
    const char* name;
    TBytes xmp;
    // Whether the load must leave a note. The Latin-1 case expects none, because its text can be
    // recovered and nothing is lost.
    bool note;
    std::string headline_eng, headline_nat;
  };
  // For the two unreadable packets the headline comes from IPTC. In the third, the bytes E9 and FC
  // are not valid UTF-8 where they stand and are read as Latin-1, é and ü. The title then counts
  // as found, so IptcHead is not used, and its accented letters put it in the national field
  // although the item is x-default.
  const Case cases[] = {
      {"cut short", raw_xmp("<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF"), true, "IptcHead", ""},
      {"tags that do not match",
       raw_xmp("<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><a></b>"
               "</rdf:RDF>"),
       true, "IptcHead", ""},
      {"Latin-1 bytes in a UTF-8 packet",
       XmpSegment(Alt("dc:title", {{"x-default", "Caf\xE9 in Z\xFCrich"}})), false, "",
       "Café in Zürich"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file =
        Write("broken.jpg", test::InsertAfterSoi(test::MakeTestJpeg(16, 16), {c.xmp, iptc}));
    {
      TPhoto photo(file.string(), *settings);
      EXPECT_EQ(!photo.Note().empty(), c.note) << photo.Note();
      EXPECT_EQ(photo.HeadlineEng(), c.headline_eng);
      EXPECT_EQ(photo.HeadlineNat(), c.headline_nat);
      EXPECT_FALSE(photo.IsModified());
      // Only the caption is edited, so the headline found after the reload must have been carried
      // over from the first load.
      photo.SetCaptionEng("saved");
      photo.WritePropertiesToFileData();
    }
    TPhoto again(file.string(), *settings);
    EXPECT_EQ(again.Note(), "") << "the packet was replaced";
    EXPECT_EQ(again.HeadlineEng(), c.headline_eng);
    EXPECT_EQ(again.HeadlineNat(), c.headline_nat);
    EXPECT_EQ(again.CaptionEng(), "saved");
  }
}

TEST_F(PhotoMapping, ExifDateComesBetweenXmpAndIptc) {
  KOVRA_NEED_PEER("exiftool");
  auto settings = test::DefaultSettings();
  const auto file = Write("exif.jpg", test::MakeTestJpeg(16, 16));
  // The file gets an Exif date and an IPTC date from different years and no XMP date, so the
  // result shows which of the two is preferred.
  ASSERT_EQ(test::RunTool("exiftool -q -overwrite_original -EXIF:DateTimeOriginal='2018:03:04 "
                          "10:11:12' -IPTC:DateCreated=2017:01:01 " +
                          test::ShellQuote(file))
                .status,
            0);
  // Equal to the bare date: the time of day in the Exif value is dropped.
  EXPECT_EQ(TPhoto(file.string(), *settings).DateCreated(), EncodeDate(2018, 3, 4));
}

TEST_F(PhotoMapping, ProgressiveFileGetsItsTrueSize) {
  auto settings = test::DefaultSettings();
  // Opens the fixture itself and not a copy, so this test must not edit or save the photo. A
  // progressive JPEG has its size in an SOF2 frame header, which a search for the baseline SOF0
  // would not find.
  TPhoto photo(test::Fixture("progressive-small.jpg").string(), *settings);
  EXPECT_EQ(photo.Width(), 100);
  EXPECT_EQ(photo.Height(), 42);
  EXPECT_EQ(photo.FileSize(), static_cast<std::int64_t>(std::filesystem::file_size(
                                  test::Fixture("progressive-small.jpg"))));
}

// The save, which reads the file's head in chunks and copies the image data
// in the kernel, gives exactly the head rebuilt over the whole file in
// memory, followed by its image data.
TEST_F(PhotoMapping, TheSaveEqualsTheRebuildOverTheWholeFile) {
  auto settings = SettingsWithAuthor("Ivan", "Petrov");
  for (const char* fixture :
       {"iptc-xmp-mwg.jpg", "two-app13-both-iptc.jpg", "iptc-xmp-trailer.jpg",
        "app13-iptc-between-resources.jpg", "canon-makernote.jpg", "nikon-makernote-bigendian.jpg",
        "xmp-xapmeta-iptc.jpg", "progressive-small.jpg"}) {
    SCOPED_TRACE(fixture);
    const TBytes original = test::ReadFile(test::Fixture(fixture));
    // The save replaces the file it loaded, so it works on a copy; the original bytes are kept as
    // input for the rebuild and the comparison.
    const auto mine = Write("mine.jpg", original);
    TPhoto photo(mine.string(), *settings);
    SetAllFields(photo);
    photo.WritePropertiesToFileData();
    // The photo's blocks now hold what was written.
    EXPECT_EQ(test::ReadFile(mine), test::Rebuilt(original, photo.Metadata()));
    // Checked apart from the rebuild, because two ways of writing that damaged the image data
    // alike would still agree with each other.
    EXPECT_EQ(test::ScanData(test::ReadFile(mine)), test::ScanData(original));
  }
}

TEST_F(PhotoMapping, TheSavedFileEqualsTheRebuildInMemory) {
  const TBytes jpeg = test::MakeTestJpeg(32, 32);
  // The file up to the end of its scan header, which must be the last segment the walk returns.
  // The sum skips two bytes of marker, two of length and then the header's data: at offset 600
  // with 10 bytes of data, the prefix is 614 bytes long.
  const TBytes sos_end = [&] {
    const auto segments = test::WalkSegments(jpeg);
    const auto& sos = segments.back();
    return TBytes(jpeg.begin(),
                  jpeg.begin() + static_cast<std::ptrdiff_t>(sos.offset + 4 + sos.data.size()));
  }();
  // Stuffed FF 00 pairs right after the scan header look like markers to a
  // walk that went on past the scan; they must be copied as image data.
  TBytes stuffed = sos_end;
  for (int i = 0; i < 40; ++i) {
    stuffed.push_back(0xFF);
    stuffed.push_back(0x00);
  }
  // Two ordinary bytes and then FF D9, the end-of-image marker, finish the made-up scan.
  stuffed.insert(stuffed.end(), {0x12, 0x34, 0xFF, 0xD9});
  struct Case {
    const char* name;
    TBytes file;
    // Set for input that both ways must refuse; the file then has to keep its old bytes.
    bool fails;
  };
  const Case cases[] = {
      {"plain", jpeg, false},
      {"with IPTC", test::InsertAfterSoi(jpeg, {IptcSegment({test::IptcDataset(2, 5, "x")})}),
       false},
      {"stuffed bytes after the scan header", stuffed, false},
      // Nothing behind the scan header: the head is the whole file.
      {"ends right after the scan header", sos_end, false},
      {"cut inside its headers", TBytes(jpeg.begin(), jpeg.begin() + 30), true},
  };
  for (const auto& c : cases) {
    // Two sets with the same content, one for each way of writing, so that nothing the first run
    // does to its blocks can affect the second.
    TJpegMetadata from_file, in_memory;
    for (TJpegMetadata* blocks : {&from_file, &in_memory})
      blocks->IPTC.SetApplicationString(105, "h");
    // Equal bytes, or the same failure from both.
    std::string file_error, memory_error;
    // These stay empty when the call throws, which is how the check on c.fails further down
    // recognises a failure.
    TBytes file_bytes, memory_bytes;
    const auto path = Write("case.jpg", c.file);
    // Only EKovraError is compared between the two ways; an exception of another type leaves the
    // test and fails it.
    try {
      test::SaveBlocks(path, from_file);
      file_bytes = test::ReadFile(path);
    } catch (const EKovraError& e) {
      file_error = e.what();
    }
    try {
      memory_bytes = test::Rebuilt(c.file, in_memory);
    } catch (const EKovraError& e) {
      memory_error = e.what();
    }
    // Comparing the messages makes sure that both refuse the file for the same reason, and not
    // just that both fail.
    EXPECT_EQ(file_error, memory_error) << c.name;
    EXPECT_EQ(file_bytes, memory_bytes) << c.name;
    EXPECT_EQ(file_bytes.empty(), c.fails) << c.name;
    if (c.fails) {
      EXPECT_EQ(test::ReadFile(path), c.file) << c.name;
    }
  }
  TJpegMetadata blocks;
  // The loop accepts any EKovraError as long as both sides agree; here the exact type for data
  // that is no JPEG is required.
  EXPECT_THROW(test::Rebuilt(test::Bytes("not a jpeg"), blocks), EInvalidJPEGHeader);
}

TEST_F(PhotoMapping, AFailedSaveLeavesFileAndFlags) {
  auto settings = test::DefaultSettings();
  const auto file = Write("fail.jpg", test::MakeTestJpeg(16, 16));
  // Loaded while the file is still a JPEG, so the exception further down comes from the save and
  // not from the load.
  TPhoto photo(file.string(), *settings);
  photo.SetHeadlineEng("new");
  const TBytes junk = test::Bytes("replaced by something that is no JPEG");
  test::WriteFile(file, junk);
  EXPECT_THROW(photo.WritePropertiesToFileData(), EInvalidJPEGHeader);
  // The edit is still pending after the failure, so the user can save it once the file is usable
  // again.
  EXPECT_TRUE(photo.IsModified());
  EXPECT_EQ(test::ReadFile(file), junk);

  // Without an author or a target nothing is written either.
  auto bare = std::make_unique<TKovraSettings>("en");
  // A good JPEG is put back first, so that the missing author and target are the only reason left
  // for the next save to fail.
  test::WriteFile(file, test::MakeTestJpeg(16, 16));
  const TBytes before = test::ReadFile(file);
  TPhoto lonely(file.string(), *bare);
  lonely.SetHeadlineEng("x");
  EXPECT_THROW(lonely.WritePropertiesToFileData(), EKovraError);
  EXPECT_TRUE(lonely.IsModified());
  EXPECT_EQ(test::ReadFile(file), before);
}

TEST_F(PhotoMapping, PendingThumbnailIsStoredWhenThePhotoGoes) {
  struct Case {
    const char* name;
    bool save_thumb;
    bool break_file;  // the file is no JPEG any more when the photo goes
    bool expect_thumbnail;
  };
  // The setting decides whether the destructor stores the thumbnail. The third case has it on, so
  // the write is attempted and meets a file it cannot use.
  for (const auto& c : {Case{"stored", true, false, true}, Case{"setting off", false, false, false},
                        Case{"failure swallowed", true, true, false}}) {
    auto settings = test::DefaultSettings();
    settings->SetSaveThumb(c.save_thumb);
    const TBytes jpeg = test::MakeTestJpeg(64, 48);
    const auto file = Write("thumb.jpg", jpeg);
    {
      TPhoto photo(file.string(), *settings);
      // The test picture has no thumbnail at first, so one found after the reload must have been
      // written when the photo went.
      ASSERT_TRUE(photo.ExifData().GetThumbnail().Empty());
      // Changes the photo in memory only. Nothing is saved explicitly in this test, which leaves
      // the write to the destructor at the end of the block.
      photo.CreateThumbnail(DecodeJpeg(jpeg), 32, 24);
      EXPECT_TRUE(photo.ThumbnailCreated());
      if (c.break_file)
        test::WriteFile(file, test::Bytes("junk"));
    }  // must not throw
    // The junk cannot be loaded as a photo, so this case ends with the check that the failed write
    // left it untouched.
    if (c.break_file) {
      EXPECT_EQ(test::ReadFile(file), test::Bytes("junk")) << c.name;
      continue;
    }
    TPhoto again(file.string(), *settings);
    EXPECT_EQ(!again.ExifData().GetThumbnail().Empty(), c.expect_thumbnail) << c.name;
  }
}

TEST_F(PhotoMapping, SaveStoresTheGeneratedThumbnail) {
  auto settings = test::DefaultSettings();
  // With the setting off the destructor does not store a thumbnail, so the one found at the end
  // can only come from the explicit save.
  settings->SetSaveThumb(false);
  const TBytes jpeg = test::MakeTestJpeg(64, 48);
  const auto file = Write("thumb2.jpg", jpeg);
  {
    TPhoto photo(file.string(), *settings);
    photo.CreateThumbnail(DecodeJpeg(jpeg), 32, 24);
    photo.SetHeadlineEng("x");
    photo.WritePropertiesToFileData();
    // The save has stored the thumbnail, so it is no longer pending and the destructor has nothing
    // left to write.
    EXPECT_FALSE(photo.ThumbnailCreated());
  }
  EXPECT_FALSE(TPhoto(file.string(), *settings).ExifData().GetThumbnail().Empty());
}

}  // namespace
}  // namespace kovra
