/*
 * Tests a single photo from opening its file to the checks made on its fields. Files are made in a
 * temporary directory, loaded, edited through the setters and, where the modified flag matters,
 * saved again, because a save is what clears that flag. A table of member pointers runs the same
 * checks over the plain text fields, while keywords have their own cases since their setters parse
 * the text and sort words by script. The remaining tests cover thumbnails, the tick hooks, the
 * flags, the messages for missing data and the hash of the path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/kovra_errors.h"
#include "base/kovra_process.h"
#include "model/kovra_photo.h"
#include "model/kovra_utils.h"
#include "tests/model/model_test_util.h"
#include "tests/support/kovra_test_fifo.h"
#include "tests/support/kovra_test_jpeg.h"
#include "tests/support/kovra_test_peers.h"

namespace kovra {
namespace {

using TextSetter = void (TPhoto::*)(std::string_view);
using TextGetter = const std::string& (TPhoto::*)() const;

// Couples a setter with its getter through member pointers, so one loop can test many fields; the
// name labels failures.
struct TextField {
  const char* name;
  TextSetter set;
  TextGetter get;
};

// A new plain text property added here is covered by both the empty photo test and the
// modification test. Keywords and the date stay out because their setters do more than store text
// or take a number.
const TextField kTextFields[] = {
    {"HeadlineEng", &TPhoto::SetHeadlineEng, &TPhoto::HeadlineEng},
    {"HeadlineNat", &TPhoto::SetHeadlineNat, &TPhoto::HeadlineNat},
    {"CaptionEng", &TPhoto::SetCaptionEng, &TPhoto::CaptionEng},
    {"CaptionNat", &TPhoto::SetCaptionNat, &TPhoto::CaptionNat},
    {"StateEng", &TPhoto::SetStateEng, &TPhoto::StateEng},
    {"StateNat", &TPhoto::SetStateNat, &TPhoto::StateNat},
    {"CityEng", &TPhoto::SetCityEng, &TPhoto::CityEng},
    {"CityNat", &TPhoto::SetCityNat, &TPhoto::CityNat},
    {"InstructionsEng", &TPhoto::SetInstructionsEng, &TPhoto::InstructionsEng},
    {"InstructionsNat", &TPhoto::SetInstructionsNat, &TPhoto::InstructionsNat},
    {"CopyrightEng", &TPhoto::SetCopyrightEng, &TPhoto::CopyrightEng},
    {"CopyrightNat", &TPhoto::SetCopyrightNat, &TPhoto::CopyrightNat},
    {"Country", &TPhoto::SetCountry, &TPhoto::Country},
    {"Category", &TPhoto::SetCategory, &TPhoto::Category},
};

// Only regular files are photos: a FIFO or a device named *.jpg would block
// the load (and with it kovra-cli and Add Folder) waiting for data.
TEST(Photo, OnlyRegularFilesAreOpened) {
  auto settings = test::DefaultSettings();
  test::TTempDir dir;
  test::WriteFile(dir / "real.jpg", test::MakeTestJpeg(16, 16));
  std::filesystem::create_directory(dir / "folder.jpg");
  // Records whether anyone opens it, which is checked after all cases have run.
  test::TWatchedFifo fifo(dir / "fifo.jpg");
  std::filesystem::create_symlink(dir / "real.jpg", dir / "link.jpg");
  // The file type has to be judged at the link's target, or this link would lead the load into the
  // FIFO.
  std::filesystem::create_symlink(fifo.Path(), dir / "link-to-fifo.jpg");
  // A link to nothing counts as a missing file: no exception, just an empty photo.
  std::filesystem::create_symlink(dir / "gone.jpg", dir / "dangling.jpg");
  struct TCase {
    const char* name;
    // The constructor must throw an EFileError.
    bool refused;
    // False without a refusal means that the constructor returns but the photo has no file name.
    bool loaded;
  };
  const TCase cases[] = {
      {"real.jpg", false, true},   {"link.jpg", false, true},
      {"fifo.jpg", true, false},   {"link-to-fifo.jpg", true, false},
      {"folder.jpg", true, false}, {"dangling.jpg", false, false},
      {"/dev/zero", true, false},
  };
  for (const auto& c : cases) {
    // Names starting with a slash are absolute and used as they stand; the others lie in the
    // temporary directory.
    const std::string path = c.name[0] == '/' ? std::string(c.name) : (dir / c.name).string();
    try {
      TPhoto photo(path, *settings);
      // Reached only when the constructor did not throw, so a case that should be refused fails
      // here.
      EXPECT_FALSE(c.refused) << c.name;
      EXPECT_EQ(photo.FileName().empty(), !c.loaded) << c.name;
    } catch (const EFileError& e) {
      EXPECT_TRUE(c.refused) << c.name << ": " << e.what();
      // The message names the path the caller gave, for a link the link itself and not its target.
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
  // Refusing after an open would be too late, as opening a FIFO for reading can already block.
  // This covers the direct path and the link.
  EXPECT_FALSE(fifo.WasOpened()) << "the FIFO was opened for reading";
}

// Adding photos makes a thumbnail of each; a print file (CMYK, YCCK) or a
// grey one must get one like any other.
TEST(Photo, EveryColourSpaceGetsAThumbnail) {
  using CS = test::TTestColourSpace;
  auto settings = test::DefaultSettings();
  test::TTempDir dir;
  for (const CS space : {CS::Grey, CS::Rgb, CS::AdobeCmyk, CS::AdobeYcck, CS::PlainCmyk}) {
    const auto path = dir / "print.jpg";
    test::WriteFile(path, test::MakeFlatJpeg(300, 200, space, {255, 0, 0, 255}));
    TPhoto photo(path.string(), *settings);
    EXPECT_EQ(photo.Width(), 300);
    photo.CreateThumbnailFromFile(160, 120);
    const TJpegImage& thumbnail = photo.ExifData().GetThumbnail();
    // Stops the test here, since the size checks below mean nothing without an image. The cast
    // prints the colour space as its number in the enum.
    ASSERT_FALSE(thumbnail.Empty()) << static_cast<int>(space);
    EXPECT_EQ(thumbnail.Width(), 160);
    // The picture is fitted into 160 by 120 with its proportions kept. Width is the tighter limit:
    // 200 * 160 / 300 is 106.67, rounded to 107.
    EXPECT_EQ(thumbnail.Height(), 107);
  }
}

TEST(Photo, EmptyPhotoHasNothingSet) {
  auto settings = test::DefaultSettings();
  TPhoto photo(*settings);
  EXPECT_TRUE(photo.FileName().empty());
  EXPECT_EQ(photo.FileSize(), 0);
  EXPECT_EQ(photo.Width(), 0);
  EXPECT_EQ(photo.Height(), 0);
  // Failures name the field, as the loop would otherwise hide which getter returned text.
  for (const auto& f : kTextFields)
    EXPECT_TRUE((photo.*f.get)().empty()) << f.name;
  EXPECT_TRUE(photo.KeywordsEng().Empty());
  EXPECT_TRUE(photo.KeywordsNat().Empty());
  EXPECT_EQ(photo.DateCreated(), 0);
  EXPECT_FALSE(photo.IsModified() || photo.ThumbnailCreated() || photo.IsChecked() ||
               photo.IsUploaded() || photo.IsZAdvisory());
  EXPECT_TRUE(photo.ExifData().Empty());
  EXPECT_TRUE(photo.IPTCData().GetEmpty());
}

TEST(Photo, MissingFileGivesAnEmptyPhoto) {
  auto settings = test::DefaultSettings();
  // A path that does not exist is no error; the photo comes out like one built without a path,
  // with even its file name empty.
  TPhoto photo("/nonexistent/kovra/photo.jpg", *settings);
  EXPECT_TRUE(photo.FileName().empty());
  EXPECT_FALSE(photo.IsModified());
}

TEST(Photo, BrokenFileIsNotLoaded) {
  auto settings = test::DefaultSettings();
  test::TTempDir dir;
  test::WriteFile(dir / "x.jpg", test::Bytes("not a jpeg at all"));
  // Unlike a missing file, one that exists but holds no JPEG makes the constructor throw.
  EXPECT_THROW(TPhoto((dir / "x.jpg").string(), *settings), EInvalidJPEGHeader);
}

// A loaded photo holds values without being modified, which is what the
// setters compare against; a save brings it back to that state.
TEST(Photo, SettersMarkModifiedOnlyOnARealChange) {
  auto settings = test::DefaultSettings();
  test::TTempDir dir;
  const auto file = dir / "a.jpg";
  test::WriteFile(file, test::MakeTestJpeg(32, 24));
  for (const auto& f : kTextFields) {
    // Each field gets a newly loaded photo, so an edit of the previous field cannot leave the
    // modified flag set. The file itself is shared and collects the saved values.
    TPhoto photo(file.string(), *settings);
    ASSERT_FALSE(photo.IsModified());
    (photo.*f.set)((photo.*f.get)());
    EXPECT_FALSE(photo.IsModified()) << f.name << ": same value";
    (photo.*f.set)("Fire");
    EXPECT_TRUE(photo.IsModified()) << f.name;
    EXPECT_EQ((photo.*f.get)(), "Fire") << f.name;
    // Clears the flag while the photo keeps Fire, so the next two calls are compared with a value
    // that was saved.
    photo.WritePropertiesToFileData();
    ASSERT_FALSE(photo.IsModified()) << f.name;
    (photo.*f.set)("Fire");
    EXPECT_FALSE(photo.IsModified()) << f.name << ": same text again";
    (photo.*f.set)("FIRE");
    EXPECT_TRUE(photo.IsModified()) << f.name << ": letter case counts";
  }
  TPhoto photo(file.string(), *settings);
  // Writing back the loaded date must count as no change, just as with the text fields.
  photo.SetDateCreated(photo.DateCreated());
  EXPECT_FALSE(photo.IsModified());
  photo.SetDateCreated(43000);
  EXPECT_TRUE(photo.IsModified());
}

TEST(Photo, KeywordSettersParseAndFileByScript) {
  struct Case {
    const char* name;
    std::vector<std::string> eng_before, nat_before;
    // Chooses the setter that receives the text: true for the national field, false for the
    // English one.
    bool to_national_field;
    std::string text;
    bool space_delimits;
    std::vector<std::string> eng_after, nat_after;
    // Whether the edit alone marks the photo, counted from the saved state before it.
    bool modified;
  };
  // The edited list is replaced, while words of the other script are appended to the other list.
  // For "river" in Cyrillic, smoke and FIRE typed into the national field, the first replaces the
  // old national word and smoke joins the English list. FIRE adds nothing because fire is there:
  // letter case is ignored when looking for duplicates, though it counts when deciding whether a
  // field was edited.
  const Case cases[] = {
      {"same keywords, other delimiter",
       {"a", "b"},
       {},
       false,
       "a;b",
       false,
       {"a", "b"},
       {},
       false},
      {"order matters", {"a", "b"}, {}, false, "b, a", false, {"b", "a"}, {}, true},
      {"letter case matters", {"a"}, {}, false, "A", false, {"A"}, {}, true},
      {"national word typed into the English field moves over",
       {"a"},
       {"лес"},
       false,
       "fire, Москва",
       false,
       {"fire"},
       {"лес", "Москва"},
       true},
      {"English word typed into the national field moves over",
       {"fire"},
       {"лес"},
       true,
       "река, smoke, FIRE",
       false,
       {"fire", "smoke"},
       {"река"},
       true},
      {"marker words are dropped", {}, {}, false, "zahvn, a, zadvisory", false, {"a"}, {}, true},
      // The parsed text differs from the empty list, so the field counts as
      // edited even though the marker files nowhere.
      {"marker word in the national field", {}, {}, true, "zahvn", false, {}, {}, true},
      {"space as delimiter", {}, {}, false, "new york", true, {"new", "york"}, {}, true},
      {"space kept without the setting", {}, {}, false, "new york", false, {"new york"}, {}, true},
      {"emptying the field", {"a"}, {"б"}, false, "", false, {}, {"б"}, true},
  };
  test::TTempDir dir;
  const auto file = dir / "k.jpg";
  for (const auto& c : cases) {
    auto settings = test::DefaultSettings();
    // Set before any keyword text is parsed, because it decides whether a blank separates
    // keywords.
    settings->SetSpaceAsDelimiter(c.space_delimits);
    // Written anew for each case, or the keywords saved by the previous case would be loaded
    // again.
    test::WriteFile(file, test::MakeTestJpeg(16, 16));
    TPhoto photo(file.string(), *settings);
    // The starting lists go through the setters as well. Their words match the script of their
    // field, so none of them moves to the other list here.
    photo.SetKeywordsEng(KeywordsToStr(TKeywordList(c.eng_before), ","));
    photo.SetKeywordsNat(KeywordsToStr(TKeywordList(c.nat_before), ","));
    // Saving the starting keywords clears the modified flag, so that the check at the end sees
    // only the edit under test.
    photo.WritePropertiesToFileData();
    ASSERT_FALSE(photo.IsModified()) << c.name;
    if (c.to_national_field)
      photo.SetKeywordsNat(c.text);
    else
      photo.SetKeywordsEng(c.text);
    EXPECT_EQ(photo.KeywordsEng().Items(), c.eng_after) << c.name;
    EXPECT_EQ(photo.KeywordsNat().Items(), c.nat_after) << c.name;
    EXPECT_EQ(photo.IsModified(), c.modified) << c.name;
    EXPECT_FALSE(photo.IsZAdvisory()) << c.name << ": typing a marker never sets the flag";
  }
}

TEST(Photo, KeywordTextUsesCommaAndBlank) {
  auto settings = test::DefaultSettings();
  TPhoto photo(*settings);
  // Any accepted delimiter may go in, but the text that comes out is always joined by a comma and
  // a blank.
  photo.SetKeywordsEng("a;b;c");
  photo.SetKeywordsNat("б");
  EXPECT_EQ(photo.GetKeywordsEng(), "a, b, c");
  EXPECT_EQ(photo.GetKeywordsNat(), "б");
}

TEST(Photo, TickingAsksAndTellsTheHooks) {
  auto settings = test::DefaultSettings();
  TPhoto photo(*settings);
  // Collects the hook calls in order: the asking hook has to run before the telling one.
  std::vector<std::string> calls;
  bool allow = true;
  // The hook answers through its second argument, which arrives as true, so a hook that leaves it
  // alone permits the change.
  photo.OnCheckChanging = [&](TPhoto& sender, bool& ok) {
    EXPECT_EQ(&sender, &photo);
    EXPECT_TRUE(ok) << "the allow flag starts true";
    calls.push_back("changing");
    ok = allow;
  };
  photo.OnCheckChanged = [&](TPhoto&) { calls.push_back("changed"); };

  // The photo starts unticked, so this asks for the state it already has.
  photo.SetIsChecked(false);
  EXPECT_TRUE(calls.empty()) << "no change, no hook";
  photo.SetIsChecked(true);
  EXPECT_TRUE(photo.IsChecked());
  EXPECT_EQ(calls, (std::vector<std::string>{"changing", "changed"}));
  calls.clear();
  // The hook holds this variable by reference, so it now refuses without being installed again.
  allow = false;
  photo.SetIsChecked(false);
  EXPECT_TRUE(photo.IsChecked()) << "refused";
  // A refusal ends the sequence: the tick stays and the second hook is not called.
  EXPECT_EQ(calls, std::vector<std::string>{"changing"});
  EXPECT_FALSE(photo.IsModified()) << "ticks are no edits";
}

TEST(Photo, FlagsAndModification) {
  auto settings = test::DefaultSettings();
  TPhoto photo(*settings);
  // Being uploaded is not an edit, so unlike the main-photo flag below it leaves nothing to save.
  photo.SetIsUploaded(true);
  EXPECT_TRUE(photo.IsUploaded());
  EXPECT_FALSE(photo.IsModified());
  // The flag is already false, so setting it again is no change.
  photo.SetIsZAdvisory(false);
  EXPECT_FALSE(photo.IsModified());
  photo.SetIsZAdvisory(true);
  EXPECT_TRUE(photo.IsZAdvisory());
  EXPECT_TRUE(photo.IsModified());
}

TEST(Photo, RequiredDataAndRestrictions) {
  auto settings = test::DefaultSettings();
  struct Case {
    const char* name;
    std::string headline, keywords;
    TDateTime date;
    // Text the caller already collected, to which the check appends its own.
    std::string before;
    bool complete;
    std::string after;
  };
  // Each missing item adds one line, and a line feed is put in front only when there is text
  // already, so a message that was empty does not start with one. Blanks and tabs do not make a
  // headline. A date must be at least 1: 0.5 is reported, 1 passes. A complete photo leaves the
  // message untouched.
  const Case cases[] = {
      {"all missing", " \t ", "", 0, "", false,
       "Headline is empty.\nKeywords is empty.\nDate created is empty."},
      {"appended after a line feed", "Fire", "", 43000, "Earlier.", false,
       "Earlier.\nKeywords is empty."},
      {"a national keyword is not enough", "Fire", "Москва", 43000, "", false,
       "Keywords is empty."},
      {"date below one day", "Fire", "fire", 0.5, "", false, "Date created is empty."},
      {"complete", "Fire", "fire", 1, "keep", true, "keep"},
  };
  for (const auto& c : cases) {
    TPhoto photo(*settings);
    photo.SetHeadlineEng(c.headline);
    // The Cyrillic case goes through the English setter too, which files the word as national and
    // leaves the English list empty.
    photo.SetKeywordsEng(c.keywords);
    photo.SetDateCreated(c.date);
    std::string message = c.before;
    EXPECT_EQ(photo.CheckRequiredData(message), c.complete) << c.name;
    EXPECT_EQ(message, c.after) << c.name;
  }

  struct Restriction {
    const char* category;
    bool ok;
  };
  // A known category passes in lower case and with blanks around it, and an empty one passes as
  // well; only a category that is not known is reported.
  for (const auto& r : {Restriction{"NEW", true}, Restriction{" spo ", true}, Restriction{"", true},
                        Restriction{"XYZ", false}}) {
    TPhoto photo(*settings);
    photo.SetCategory(r.category);
    std::string message = "x";
    EXPECT_EQ(photo.CheckRestrictions(message), r.ok) << r.category;
    // Starting from "x" shows both that an accepted category adds nothing and that a complaint
    // goes on a line of its own.
    EXPECT_EQ(message, r.ok ? "x" : "x\nCategory not set.") << r.category;
  }
}

TEST(Photo, FileNameHashIsMd5OfThePath) {
  auto settings = test::DefaultSettings();
  test::TTempDir dir;
  // Both files get the same bytes, so only the path can make their hashes differ.
  test::WriteFile(dir / "a.jpg", test::MakeTestJpeg(8, 8));
  test::WriteFile(dir / "b.jpg", test::MakeTestJpeg(8, 8));
  TPhoto a((dir / "a.jpg").string(), *settings);
  TPhoto a_again((dir / "a.jpg").string(), *settings);
  TPhoto b((dir / "b.jpg").string(), *settings);
  EXPECT_EQ(a.GetFileNameHash(), a_again.GetFileNameHash());
  EXPECT_NE(a.GetFileNameHash(), b.GetFileNameHash()) << "same bytes, other path";
  // Known digests: of the empty path, and of a fixed path.
  TPhoto empty(*settings);
  EXPECT_EQ(empty.GetFileNameHash(), "d41d8cd98f00b204e9800998ecf8427e");
  test::TTempDir other;
  const std::string abc = (other.Path() / "abc").string();
  // The path lies in a temporary directory and changes from run to run, so md5sum supplies the
  // expected digest. The printf format adds no line feed, which would otherwise be hashed too.
  const auto md5sum = test::RunTool("printf %s " + test::ShellQuote(abc) + " | md5sum");
  ASSERT_EQ(md5sum.status, 0);
  // The file has to exist and load, because a photo with a missing file drops its name and would
  // give the digest of an empty path.
  test::WriteFile(other / "abc", test::MakeTestJpeg(8, 8));
  TPhoto p(abc, *settings);
  // The tool prints 32 hex digits followed by a file name column, so only the digits are compared.
  EXPECT_EQ(p.GetFileNameHash(), md5sum.output.substr(0, 32));
}

}  // namespace
}  // namespace kovra
