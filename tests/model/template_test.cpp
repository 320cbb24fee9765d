// Templates: the four modes on photos with and without values, the variables
// per photo, the checks, the file format and the templates folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/kovra_dates.h"
#include "base/kovra_errors.h"
#include "model/kovra_photos.h"
#include "model/kovra_template.h"
#include "model/kovra_template_file.h"
#include "model/kovra_template_store.h"
#include "tests/model/model_test_util.h"
#include "tests/support/kovra_test_files.h"

namespace kovra {
namespace {

using M = TTemplateMode;

// The name must be one that FindPhotoField knows, because its result is dereferenced as it comes.
const TPhotoField& Field(std::string_view name) {
  return *FindPhotoField(name);
}

// Builds a template without checking it, so the tests can also make ones that the checks refuse.
// Entries go through Set and not straight into the field list, since the check refuses fields that
// are given twice or out of order.
TTemplate Make(std::string name, std::vector<TTemplateField> fields) {
  TTemplate tmpl{std::move(name), {}};
  for (TTemplateField& f : fields)
    tmpl.Set(std::move(f));
  return tmpl;
}

// The value may be left out, which suits Clear: the checks refuse a value there.
TTemplateField Entry(std::string_view field, M mode, std::string value = {}) {
  return {&Field(field), mode, std::move(value)};
}

// Gives any field as text, so one table can cover all kinds. A date comes as YYYY-MM-DD, and a
// date below 1 counts as none and gives an empty text.
std::string ValueOf(const TPhoto& photo, const TPhotoField& field) {
  if (field.Kind == TFieldKind::Date)
    return photo.DateCreated() >= 1 ? FormatIsoDate(photo.DateCreated()) : "";
  return field.GetText(photo);
}

// GoogleTest builds a new fixture for each test, so every test has its own settings and its own
// temporary folder.
class Templates : public ::testing::Test {
 protected:
  std::unique_ptr<TKovraSettings> settings_ = test::DefaultSettings();
  test::TTempDir dir_;

  // Creates the parent folders first, so a relative path such as "Match 1/IMG_0001.jpg" can also
  // supply the folder name that {folder} reads.
  std::filesystem::path Write(const std::filesystem::path& relative) {
    const auto path = dir_ / relative.string();
    std::filesystem::create_directories(path.parent_path());
    test::WriteFile(path, test::MakeTestJpeg(16, 16));
    return path;
  }
  // A freshly loaded photo, not modified, with the field set as given.
  std::unique_ptr<TPhoto> PhotoWith(const TPhotoField& field, const std::string& value) {
    // p.jpg is written anew on each call, so the values of an earlier table row do not carry over.
    auto photo = std::make_unique<TPhoto>(Write("p.jpg").string(), *settings_);
    // An empty value becomes date 0, which ValueOf turns back into an empty text. Any other value
    // must be a valid ISO date, as the parsed result is dereferenced directly.
    if (field.Kind == TFieldKind::Date)
      photo->SetDateCreated(value.empty() ? 0 : *ParseIsoDate(value));
    else
      field.SetText(*photo, value);
    photo->WritePropertiesToFileData();
    // Loading the file again gives a photo that starts unmodified. Returning the first object
    // would tie the tests to the state that the setters above left in it.
    return std::make_unique<TPhoto>(photo->FileName(), *settings_);
  }
};

// Each mode on a field that is empty and on one that holds a value; a photo
// becomes modified exactly when its value changes.
TEST_F(Templates, EachModeOnPhotosWithAndWithoutValues) {
  // Add joins texts with one blank after dropping blanks at the end, so "A goal.  " becomes "A
  // goal. Photo: Ivan Petrov", and it adds nothing when the text is already there or the
  // template's value is blank. Keywords are compared without regard to case: adding "Football,
  // derby" to "football, goal" brings only derby. IfEmpty treats a value of blanks as empty. An
  // English field drops the letters that are not ASCII but keeps the blank between words, which is
  // why "Дерби Derby" leaves " Derby".
  const struct {
    const char* field;
    M mode;
    std::string value;   // the template's
    std::string before;  // the photo's
    std::string after;
  } cases[] = {
      {"HeadlineEng", M::Replace, "Derby", "", "Derby"},
      {"HeadlineEng", M::Replace, "Derby", "Old", "Derby"},
      {"HeadlineEng", M::Replace, "Derby", "Derby", "Derby"},
      {"HeadlineEng", M::Replace, "Дерби Derby", "Old", " Derby"},
      {"HeadlineNat", M::Replace, "Дерби", "Старый", "Дерби"},
      {"CaptionEng", M::Add, "Photo: Ivan Petrov", "", "Photo: Ivan Petrov"},
      {"CaptionEng", M::Add, "Photo: Ivan Petrov", "A goal.", "A goal. Photo: Ivan Petrov"},
      {"CaptionEng", M::Add, "Photo: Ivan Petrov", "A goal.  ", "A goal. Photo: Ivan Petrov"},
      {"CaptionEng", M::Add, "Photo: Ivan Petrov", "A goal. Photo: Ivan Petrov",
       "A goal. Photo: Ivan Petrov"},
      {"CaptionNat", M::Add, "Фото: Иван Петров", "Гол.", "Гол. Фото: Иван Петров"},
      {"CaptionEng", M::Add, "  ", "A goal.", "A goal."},
      {"CityEng", M::IfEmpty, "Moscow", "", "Moscow"},
      {"CityEng", M::IfEmpty, "Moscow", "   ", "Moscow"},
      {"CityEng", M::IfEmpty, "Moscow", "Kazan", "Kazan"},
      {"CityNat", M::Clear, "", "Казань", ""},
      {"CityNat", M::Clear, "", "", ""},
      {"KeywordsEng", M::Replace, "football, derby", "", "football, derby"},
      {"KeywordsEng", M::Replace, "football, derby", "tennis", "football, derby"},
      {"KeywordsEng", M::Add, "football, derby", "", "football, derby"},
      {"KeywordsEng", M::Add, "Football, derby", "football, goal", "football, goal, derby"},
      {"KeywordsEng", M::Add, "football", "goal, Football", "goal, Football"},
      {"KeywordsEng", M::IfEmpty, "football", "", "football"},
      {"KeywordsEng", M::IfEmpty, "football", "tennis", "tennis"},
      {"KeywordsNat", M::Add, "футбол, дерби", "гол", "гол, футбол, дерби"},
      {"KeywordsNat", M::Clear, "", "гол", ""},
      {"Country", M::Replace, "France", "Russia", "France"},
      {"Country", M::IfEmpty, "France", "Russia", "Russia"},
      {"Category", M::Replace, "SPO", "NEW", "SPO"},
      {"Category", M::Clear, "", "NEW", ""},
      {"DateCreated", M::Replace, "2019-05-12", "", "2019-05-12"},
      {"DateCreated", M::Replace, "2019-05-12", "2020-01-01", "2019-05-12"},
      {"DateCreated", M::IfEmpty, "2019-05-12", "", "2019-05-12"},
      {"DateCreated", M::IfEmpty, "2019-05-12", "2020-01-01", "2020-01-01"},
      {"DateCreated", M::Clear, "", "2020-01-01", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + std::string(TemplateModeName(c.mode)) + " on '" +
                 c.before + "'");
    const TPhotoField& field = Field(c.field);
    auto photo = PhotoWith(field, c.before);
    // Later comparisons use what the reloaded photo holds and not c.before, so a value that comes
    // back from the file in another form is not taken for a change by the template.
    const std::string loaded = ValueOf(*photo, field);
    const TTemplate tmpl = Make("t", {Entry(c.field, c.mode, c.value)});
    // Makes sure the row itself is a valid template. A failure here ends the whole test, not just
    // this row.
    ASSERT_NO_THROW(CheckTemplate(tmpl));
    const bool changed = ApplyTemplate(tmpl, *photo);
    EXPECT_EQ(ValueOf(*photo, field), c.after);
    EXPECT_EQ(changed, c.after != loaded);
    EXPECT_EQ(photo->IsModified(), c.after != loaded);
  }
}

// A national keyword added through the English field is dropped (English
// fields hold ASCII only); an English-only keyword given to the national
// field goes to the English list, as the setter files it, and only when that
// list lacks it, so a template that adds nothing new marks nothing.
TEST_F(Templates, KeywordsOfTheOtherLanguageGoWhereTheSetterFilesThem) {
  auto photo = PhotoWith(Field("KeywordsEng"), "football");
  // The English list already holds football, so мяч is the only new keyword and the reason the
  // first call returns true.
  const TTemplate tmpl = Make("t", {Entry("KeywordsNat", M::Add, "football, мяч")});
  EXPECT_TRUE(ApplyTemplate(tmpl, *photo));
  EXPECT_EQ(photo->GetKeywordsEng(), "football");
  EXPECT_EQ(photo->GetKeywordsNat(), "мяч");
  // Writing the properties clears the modified state. Without this step the IsModified() check
  // below would still see the change made by the first call.
  photo->WritePropertiesToFileData();
  EXPECT_FALSE(ApplyTemplate(tmpl, *photo));
  // Replace on the national field compares each word with the list it belongs to: мяч is the whole
  // national list and football is in the English one, so nothing changes.
  EXPECT_FALSE(
      ApplyTemplate(Make("t", {Entry("KeywordsNat", M::Replace, "мяч, football")}), *photo));
  EXPECT_FALSE(photo->IsModified());
  EXPECT_TRUE(ApplyTemplate(Make("t", {Entry("KeywordsNat", M::Replace, "мяч, tennis")}), *photo));
  // football stays although the template no longer names it: replacing the national keywords only
  // adds to the English list.
  EXPECT_EQ(photo->GetKeywordsEng(), "football, tennis");
  // Marker words never become keywords, and never set the main-photo flag.
  EXPECT_FALSE(ApplyTemplate(Make("t", {Entry("KeywordsEng", M::Add, "zahvn")}), *photo));
  EXPECT_FALSE(photo->IsZAdvisory());
}

TEST_F(Templates, VariablesAreFilledPerPhoto) {
  TPhoto first(Write("Match 1/IMG_0001.jpg").string(), *settings_);
  first.SetDateCreated(EncodeDate(2019, 5, 12));
  first.SetCityEng("Moscow");
  first.SetCityNat("Москва");
  TPhoto second(Write("Match 2/IMG_0002.jpg").string(), *settings_);
  // The second photo gets a country only, so its city and date show what an empty variable leaves
  // behind. The first photo sets no country and relies on the one that a new photo already has.
  second.SetCountry("France");
  const TTemplate tmpl =
      Make("t", {Entry("HeadlineEng", M::Replace, "{city}, {country}: {filename} of {folder}"),
                 Entry("HeadlineNat", M::Replace, "{city}, {date}"),
                 Entry("CaptionEng", M::Replace, "{date} {23} { city} {city"),
                 Entry("KeywordsEng", M::Add, "{city}")});
  ASSERT_NO_THROW(CheckTemplate(tmpl)) << "{23}, { city} and {city are plain text";
  ApplyTemplate(tmpl, first);
  ApplyTemplate(tmpl, second);
  EXPECT_EQ(first.HeadlineEng(), "Moscow, Russia: IMG_0001.jpg of Match 1");
  // {city} follows the language of the field it stands in, so the same variable gives Moscow in
  // the English headline and Москва here. {date} is written day first, unlike the YYYY-MM-DD that
  // the date field takes.
  EXPECT_EQ(first.HeadlineNat(), "Москва, 12.05.2019");
  EXPECT_EQ(first.CaptionEng(), "12.05.2019 {23} { city} {city");
  EXPECT_EQ(first.GetKeywordsEng(), "Moscow");
  // An empty variable takes only its own place; the text around it stays, here the comma and the
  // blank.
  EXPECT_EQ(second.HeadlineEng(), ", France: IMG_0002.jpg of Match 2");
  EXPECT_EQ(second.HeadlineNat(), ", ");
  EXPECT_EQ(second.CaptionEng(), " {23} { city} {city");
  // {city} is empty for this photo, and adding an empty text must not create an empty keyword.
  EXPECT_TRUE(second.KeywordsEng().Empty());

  // The template's own city and country are what the variables read, in
  // whatever order the fields come; an English field keeps ASCII only.
  TPhoto third(Write("Матч/IMG_0003.jpg").string(), *settings_);
  ApplyTemplate(
      Make("t", {Entry("HeadlineEng", M::Replace, "{city} ({folder})"),
                 Entry("HeadlineNat", M::Replace, "{city} ({folder})"),
                 Entry("CityEng", M::Replace, "Kazan"), Entry("CityNat", M::Replace, "Казань")}),
      third);
  // The folder name Матч has no ASCII letters, so only the brackets remain in the English
  // headline, while the national one keeps it.
  EXPECT_EQ(third.HeadlineEng(), "Kazan ()");
  EXPECT_EQ(third.HeadlineNat(), "Казань (Матч)");
}

TEST_F(Templates, TheDateOnlyWhereItMayBeChanged) {
  auto photo = PhotoWith(Field("DateCreated"), "2020-01-01");
  const TTemplate tmpl = Make("t", {Entry("DateCreated", M::Replace, "2019-05-12"),
                                    Entry("CityEng", M::Replace, "Moscow")});
  TTemplateApplyOptions options;
  // Leaves out the date entry alone. The call still returns true because the city entry is applied
  // and changes the photo.
  options.change_date = false;
  EXPECT_TRUE(ApplyTemplate(tmpl, *photo, options));
  EXPECT_EQ(FormatIsoDate(photo->DateCreated()), "2020-01-01");
  EXPECT_EQ(photo->CityEng(), "Moscow");
}

TEST_F(Templates, ChecksNameTheFault) {
  // Each row has a single fault, so the expected text does not depend on the order of the checks.
  // The name limit counts bytes: 81 letters n are one too many, and a Cyrillic name reaches the
  // limit with about half as many letters, as each takes two bytes in UTF-8.
  const struct {
    const char* name;
    TTemplate tmpl;
    const char* fault;
  } cases[] = {
      {"no name", Make("", {}), "a template needs a name"},
      {"blank at the end", Make("Derby ", {}), "the name begins or ends with a blank"},
      {"control character", Make("a\tb", {}), "the name holds a control character"},
      {"not UTF-8", Make("\xC8\xE2", {}), "the name is not UTF-8 text"},
      {"too long", Make(std::string(81, 'n'), {}), "the name is longer than 80 bytes"},
      {"add to a choice", Make("t", {Entry("Country", M::Add, "France")}),
       "Country: only texts and keywords can be added to"},
      {"add to the date", Make("t", {Entry("DateCreated", M::Add, "2019-05-12")}),
       "DateCreated: only texts and keywords can be added to"},
      {"a value to clear", Make("t", {Entry("CityEng", M::Clear, "Moscow")}),
       "CityEng: a field that is cleared takes no value"},
      {"a date in another form", Make("t", {Entry("DateCreated", M::Replace, "12.05.2019")}),
       "DateCreated takes YYYY-MM-DD: 12.05.2019"},
      {"a variable in the date", Make("t", {Entry("DateCreated", M::Replace, "{date}")}),
       "DateCreated takes YYYY-MM-DD: {date}"},
      {"an unknown variable", Make("t", {Entry("CaptionEng", M::Replace, "In {cty}")}),
       "CaptionEng: unknown variable {cty}; the variables are {date}, {filename}, {folder}, "
       "{city} and {country}"},
      {"a value that is not UTF-8", Make("t", {Entry("CaptionNat", M::Replace, "\xFF")}),
       "CaptionNat: the value is not UTF-8 text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same fault is seen in two ways: TemplateFault returns it as text, empty for a valid
    // template, and CheckTemplate throws.
    EXPECT_EQ(TemplateFault(c.tmpl), c.fault);
    EXPECT_THROW(CheckTemplate(c.tmpl), ETemplateNotValid);
  }
  TTemplate twice = Make("t", {Entry("CityEng", M::Replace, "a")});
  // Pushed straight into the list, past Set, so that the check meets two entries for one field
  // whatever Set does with a repeated one.
  twice.fields.push_back(Entry("CityEng", M::Replace, "b"));
  EXPECT_EQ(TemplateFault(twice), "CityEng is given twice or out of order");
  // A slash, a dash and Cyrillic letters are all allowed in a name, since the file name is encoded
  // separately. A template without fields is valid too.
  EXPECT_EQ(TemplateFault(Make("Спартак — ЦСКА / 2019", {})), "");
}

TEST(TemplateFile, RoundTripAndReadableText) {
  // The entries are given out of order on purpose: KeywordsEng comes first here, but the text
  // below must begin with HeadlineEng.
  const TTemplate tmpl =
      Make("Спартак home", {Entry("KeywordsEng", M::Add, "football, Spartak"),
                            Entry("HeadlineEng", M::Replace, "Spartak v CSKA in {city}"),
                            Entry("InstructionsEng", M::Clear),
                            Entry("CityNat", M::IfEmpty, "Москва \"Лужники\"")});
  const std::string text = TemplateToJson(tmpl);
  // Compared character by character, so any change to the indentation, the order of members or the
  // final line break fails here. A cleared field has no "Value" member at all, and quotes inside a
  // value are escaped.
  EXPECT_EQ(text,
            "{\n"
            "  \"KovraTemplate\": 1,\n"
            "  \"Name\": \"Спартак home\",\n"
            "  \"Fields\": [\n"
            "    {\n"
            "      \"Field\": \"HeadlineEng\",\n"
            "      \"Mode\": \"replace\",\n"
            "      \"Value\": \"Spartak v CSKA in {city}\"\n"
            "    },\n"
            "    {\n"
            "      \"Field\": \"KeywordsEng\",\n"
            "      \"Mode\": \"add\",\n"
            "      \"Value\": \"football, Spartak\"\n"
            "    },\n"
            "    {\n"
            "      \"Field\": \"CityNat\",\n"
            "      \"Mode\": \"if-empty\",\n"
            "      \"Value\": \"Москва \\\"Лужники\\\"\"\n"
            "    },\n"
            "    {\n"
            "      \"Field\": \"InstructionsEng\",\n"
            "      \"Mode\": \"clear\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
  // Writing the template that was read back must give the same text, which shows that reading
  // loses nothing that the format holds.
  const TTemplate back = TemplateFromJson(test::Bytes(text), "file");
  EXPECT_EQ(TemplateToJson(back), text);
  // Written by hand: any order, the mode defaults to replace.
  const TTemplate hand =
      TemplateFromJson(test::Bytes(R"({"Fields": [{"Field": "CityEng", "Value": "Moscow"},
                                  {"Field": "HeadlineEng", "Value": "Derby"}],
                      "Name": "by hand", "KovraTemplate": 1})"),
                       "file");
  ASSERT_EQ(hand.fields.size(), 2u);
  // HeadlineEng was second in the text but comes first after reading, so the reader puts the
  // fields in order instead of refusing them.
  EXPECT_EQ(hand.fields[0].field->Name, "HeadlineEng");
  EXPECT_EQ(hand.fields[1].mode, M::Replace);
}

TEST(TemplateFile, FaultsNameTheFile) {
  // Faults inside "Fields" name the entry by a number that starts at 1. In the last row the name
  // "../t" is no fault; the reason comes from the template checks, which run on what was read.
  const struct {
    const char* name;
    std::string text;
    const char* reason;  // after 'Template is not valid "f.json": '
  } cases[] = {
      {"empty", "", "not JSON text"},
      {"not UTF-8", "{\"KovraTemplate\": 1, \"Name\": \"\xC8\", \"Fields\": []}", "not JSON text"},
      {"a list", "[]", "not a template object"},
      {"newer format", R"({"KovraTemplate": 2, "Name": "t", "Fields": []})",
       "format version 2 is not known to this program (it reads 1)"},
      {"no version", R"({"Name": "t", "Fields": []})",
       "\"KovraTemplate\" must be the format's version number"},
      {"misspelt member", R"({"KovraTemplate": 1, "Name": "t", "Feilds": []})",
       "unknown member \"Feilds\""},
      {"no fields", R"({"KovraTemplate": 1, "Name": "t"})", "\"Fields\" must be a list"},
      {"name not a text", R"({"KovraTemplate": 1, "Name": 5, "Fields": []})",
       "\"Name\" must be a text"},
      {"the main-photo mark is no field",
       R"({"KovraTemplate": 1, "Name": "t", "Fields": [{"Field": "MainPhoto", "Value": "on"}]})",
       "field 1: unknown field \"MainPhoto\""},
      {"unknown mode",
       R"({"KovraTemplate": 1, "Name": "t", "Fields": [{"Field": "CityEng", "Mode": "append", "Value": "x"}]})",
       "field 1: unknown mode \"append\" (replace, add, if-empty or clear)"},
      {"no value",
       R"({"KovraTemplate": 1, "Name": "t", "Fields": [{"Field": "CityEng", "Mode": "add"}]})",
       "field 1: \"Value\" must be a text"},
      {"a field twice",
       R"({"KovraTemplate": 1, "Name": "t", "Fields": [{"Field": "CityEng", "Value": "a"}, {"Field": "CityEng", "Value": "b"}]})",
       "the field CityEng is given twice"},
      {"unknown member of a field",
       R"({"KovraTemplate": 1, "Name": "t", "Fields": [{"Field": "CityEng", "Value": "a", "Lang": "en"}]})",
       "field 1: unknown member \"Lang\""},
      {"what the checks refuse",
       R"({"KovraTemplate": 1, "Name": "../t", "Fields": [{"Field": "Country", "Mode": "add", "Value": "a"}]})",
       "Country: only texts and keywords can be added to"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      TemplateFromJson(test::Bytes(c.text), "f.json");
      // Without this a text that is wrongly accepted would pass unnoticed, because the comparison
      // stands in the catch block.
      ADD_FAILURE() << "accepted";
    } catch (const ETemplateNotValid& e) {
      const std::string prefix = std::string("Template is not valid \"f.json\": ") + c.reason;
      // Only the beginning is compared, so the message may go on after the reason, for example
      // with a detail from the JSON reader. On a mismatch the whole message is printed.
      EXPECT_EQ(std::string(e.what()).substr(0, prefix.size()), prefix) << e.what();
    }
  }
}

TEST(TemplateStore, NamesNeverLeaveTheFolder) {
  // Characters with a meaning in paths are written as % and two hex digits: "a/b" becomes
  // "a%2Fb.json", one file and not a folder with a file in it. The % sign is encoded as well, so
  // "100%" gives "100%25.json" and cannot be confused with an escape. Blanks and Cyrillic letters
  // stay readable.
  const struct {
    const char* name;
    const char* file;
  } cases[] = {
      {"Spartak home", "Spartak home.json"},
      {"Спартак", "Спартак.json"},
      {"a/b", "a%2Fb.json"},
      {"..", "%2E%2E.json"},
      {"../../etc/passwd", "%2E%2E%2F%2E%2E%2Fetc%2Fpasswd.json"},
      {"C:\\x", "C%3A%5Cx.json"},
      {".hidden", "%2Ehidden.json"},
      {"100%", "100%25.json"},
      {"a.json", "a%2Ejson.json"},
  };
  test::TTempDir dir;
  // The store gets a subfolder of the temporary folder, so a file written one level too high would
  // still be inside dir, where the search below finds it.
  TTemplateStore store(dir / "templates");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TemplateFileName(c.name), c.file);
    store.Create(Make(c.name, {Entry("CityEng", M::Replace, "Moscow")}));
    EXPECT_TRUE(std::filesystem::exists(dir / "templates" / c.file));
    // Reading by the original name must find the same file and give the name back unencoded.
    EXPECT_EQ(store.Read(c.name).tmpl.name, c.name);
  }
  // Nothing was written anywhere else.
  std::vector<std::string> outside;
  // Accepts just the templates folder and the entries directly in it. A file in a subfolder of
  // templates counts as outside too, which is what an unencoded slash would produce.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
    if (entry.path().parent_path() != dir / "templates" && entry.path() != dir / "templates")
      outside.push_back(entry.path().string());
  EXPECT_TRUE(outside.empty()) << ::testing::PrintToString(outside);
  // As many names as rows means that no two names shared a file and that the listing could use
  // each one.
  EXPECT_EQ(store.List().names.size(), std::size(cases));
  // A name that the checks refuse gets no path at all, instead of an encoded one.
  EXPECT_THROW(store.PathOf("bad\nname"), ETemplateNotValid);
}

TEST(TemplateStore, CreateReplaceUpdateRemove) {
  test::TTempDir dir;
  TTemplateStore store(dir / "templates");
  EXPECT_TRUE(store.List().names.empty()) << "no folder yet";
  EXPECT_THROW(store.Read("Derby"), ETemplateNotFound);

  const TTemplate derby = Make("Derby", {Entry("HeadlineEng", M::Replace, "Derby")});
  store.Create(derby);
  // Create never writes over an existing template; Replace and Update are the calls for that.
  EXPECT_THROW(store.Create(derby), ETemplateExists);
  store.Create(Make("Cup", {Entry("HeadlineEng", M::Replace, "Cup")}));
  // The names come sorted, although Derby was created first.
  EXPECT_EQ(store.List().names, (std::vector<std::string>{"Cup", "Derby"}));

  // An edit goes over the file it was read from...
  const TStoredTemplate read = store.Read("Derby");
  // The second argument is the template as it was read, which lets the store tell whether the file
  // has changed since. After this update, read is out of date, and the next call relies on that.
  store.Update(Make("Derby", {Entry("HeadlineEng", M::Replace, "Big derby")}), read);
  EXPECT_EQ(store.Read("Derby").tmpl.fields[0].value, "Big derby");
  // ...and not over a file another program wrote since.
  EXPECT_THROW(store.Update(Make("Derby", {Entry("HeadlineEng", M::Replace, "Lost")}), read),
               ETemplateChanged);
  // The refused update must leave the file as the successful one wrote it.
  EXPECT_EQ(store.Read("Derby").tmpl.fields[0].value, "Big derby");

  // A rename moves the file, but not onto another template.
  const TStoredTemplate again = store.Read("Derby");
  EXPECT_THROW(store.Update(Make("Cup", {}), again), ETemplateExists);
  // The refused rename changed nothing, so again still matches the file and can be used for this
  // one.
  store.Update(Make("Moscow derby", again.tmpl.fields), again);
  EXPECT_EQ(store.List().names, (std::vector<std::string>{"Cup", "Moscow derby"}));
  EXPECT_THROW(store.Update(Make("Derby", {}), again), ETemplateChanged) << "it was renamed";

  // Unlike Update, Replace needs no earlier read and writes over the Cup template as it stands.
  store.Replace(Make("Cup", {Entry("CityEng", M::Replace, "Kazan")}));
  EXPECT_EQ(store.Read("Cup").tmpl.fields[0].field->Name, "CityEng");
  store.Remove("Cup");
  EXPECT_THROW(store.Remove("Cup"), ETemplateNotFound);
  EXPECT_EQ(store.List().names, (std::vector<std::string>{"Moscow derby"}));
  // Create runs the same checks as CheckTemplate, so a template that could not be read back is
  // refused before it is stored.
  EXPECT_THROW(store.Create(Make("bad", {Entry("Country", M::Add, "x")})), ETemplateNotValid);
}

TEST(TemplateStore, FilesThatHoldNoUsableTemplateAreListed) {
  test::TTempDir dir;
  TTemplateStore store(dir / "templates");
  store.Create(Make("Derby", {}));
  test::WriteText(dir / "templates" / "broken.json", "{");
  // A file renamed by hand holds a template whose file would be another.
  std::filesystem::copy_file(dir / "templates" / "Derby.json", dir / "templates" / "Copy.json");
  // A file that does not end in .json is passed over: it appears neither among the names nor among
  // the problems.
  test::WriteText(dir / "templates" / "notes.txt", "not a template");
  const TTemplateListing listing = store.List();
  EXPECT_EQ(listing.names, std::vector<std::string>{"Derby"});
  // An assertion that ends the test, because the lines below index both entries.
  ASSERT_EQ(listing.problems.size(), 2u);
  // Copy.json comes before broken.json, as in byte order, where capital letters precede small
  // ones.
  EXPECT_EQ(listing.problems[0].file.filename(), "Copy.json");
  EXPECT_NE(listing.problems[0].reason.find("import the file"), std::string::npos);
  EXPECT_EQ(listing.problems[1].file.filename(), "broken.json");
}

// The editor's command: what was typed and not yet pushed reaches the ticked
// photos first, the template goes on the ticked photos only, and the
// property set shows the result.
TEST_F(Templates, AppliedToTheTickedPhotos) {
  TPhotosList list(true, *settings_);
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
    list.AddFile(Write(name).string(), 16, 16);
  list.ChangeChecked(0, true);
  list.ChangeChecked(1, true);
  // Must follow the ticking and come before the typing: it loads the property set from the two
  // ticked photos, and the line below then plays the part of the user's input.
  list.FillPropertiesFromCheckedPhotos();
  list.Properties().CaptionEng.NewValue = "Typed, not pushed.";
  const TTemplate tmpl = Make("t", {Entry("CaptionEng", M::Add, "Photo: {filename}"),
                                    Entry("CityEng", M::Replace, "Moscow")});
  // The result is the number of photos that changed, not the number ticked; the last call of this
  // test returns 0 with the same two photos ticked.
  EXPECT_EQ(ApplyTemplateToChecked(tmpl, list, {}), 2);
  // The typed caption comes first and the template's text after it. Applied the other way round,
  // the typed text would replace what the template had added.
  EXPECT_EQ(list.Items(0).CaptionEng(), "Typed, not pushed. Photo: a.jpg");
  EXPECT_EQ(list.Items(1).CaptionEng(), "Typed, not pushed. Photo: b.jpg");
  EXPECT_EQ(list.Items(2).CaptionEng(), "");
  EXPECT_FALSE(list.Items(2).IsModified());
  EXPECT_EQ(list.Properties().CityEng.OldValue, "Moscow");
  // {filename} gave the two photos different captions, so the property set has no single value to
  // show. The city is the same on both and appears as an ordinary value.
  EXPECT_TRUE(list.Properties().CaptionEng.IsMulti && list.Properties().CaptionEng.IsNull);
  EXPECT_EQ(ApplyTemplateToChecked(Make("t", {Entry("CityEng", M::Replace, "Moscow")}), list, {}),
            0);
}

}  // namespace
}  // namespace kovra
