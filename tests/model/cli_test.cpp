// kovra-cli end to end: the built binary run on generated files with its own
// configuration file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/kovra_dates.h"
#include "kovra_build_config.h"
#include "metadata/kovra_image.h"
#include "model/kovra_photo.h"
#include "settings/kovra_settings.h"
#include "tests/model/model_test_util.h"
#include "tests/support/kovra_test_fifo.h"
#include "tests/support/kovra_test_jpeg.h"
#include "tests/support/kovra_test_peers.h"

namespace kovra {
namespace {

// Runs the built kovra-cli on small generated files and checks its commands show, set and
// thumbnail, its help and its refusals. SetUp saves a configuration whose author, country and
// thumbnail size reappear in later expectations; File creates the inputs, Run starts the tool, and
// JsonLines turns the output of show into one object per file. Changes are checked by loading the
// photo again as TPhoto, and the absence of changes by comparing the file's bytes before and
// after. A failing file gives status 1 while the remaining files are still worked on; a wrong
// command line gives status 2.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    auto settings = test::DefaultSettings();
    settings->AuthorSettingsList().Items(0).AuthorNameEng = "Ivan";
    settings->AuthorSettingsList().Items(0).AuthorFamilyEng = "Petrov";
    // The photos made here carry no country, so "France" in the output of show can only come from
    // this configuration.
    settings->SetDefaultCountry("France");
    settings->SetThumbWidth(80);
    settings->SetThumbHeight(60);
    SaveSettings(*settings, config_);
  }

  // Runs the tool with the test's configuration; the home folders point into
  // the test folder so the user's own configuration is never touched.
  test::TToolResult Run(const std::string& arguments) {
    const std::string env = "HOME=" + test::ShellQuote(dir_.Path().string()) +
                            " XDG_CONFIG_HOME=" + test::ShellQuote((dir_ / "xdg").string()) + " ";
    // The arguments stand last, so a caller can append a redirection of its own: "2>&1" to read
    // errors with the output, or "2>" and a file to keep them apart.
    return test::RunTool(env + test::ShellQuote(std::string(KOVRA_BINARY_DIR) + "/kovra-cli") +
                         " --config " + test::ShellQuote(config_.string()) + " " + arguments);
  }
  std::string File(const std::string& name, const test::TBytes& bytes) {
    test::WriteFile(dir_ / name, bytes);
    return (dir_ / name).string();
  }
  // Each line has to be a complete JSON value, because parse throws on anything else, an empty
  // line included. A line break at the very end adds no element, since the loop stops once start
  // reaches the size.
  static std::vector<nlohmann::json> JsonLines(const std::string& output) {
    std::vector<nlohmann::json> lines;
    std::size_t start = 0;
    while (start < output.size()) {
      const std::size_t end = output.find('\n', start);
      // On a last line without a line break, end is npos and the length is far too large, which
      // substr cuts to what is left. For "{}\n{}" the first round takes 0 to 2 and the second
      // takes the rest from 3.
      lines.push_back(nlohmann::json::parse(output.substr(start, end - start)));
      // Has to come before start is moved on: npos + 1 wraps to 0, and the loop would begin again
      // at the first line without end.
      if (end == std::string::npos)
        break;
      start = end + 1;
    }
    return lines;
  }

  test::TTempDir dir_;
  // Built from dir_, so it has to be declared after it.
  std::filesystem::path config_ = dir_ / "kovra.cfg";
};

// A FIFO named like a photo is reported at once instead of blocking the
// tool; a photo whose XMP packet cannot be parsed loads with a note.
TEST_F(Cli, ShowRefusesSpecialFilesAndNotesUnreadablePackets) {
  // Opening a FIFO for reading waits for a writer, and there is none here; the tool has to look at
  // the kind of file before it opens it.
  test::TWatchedFifo fifo(dir_ / "fifo.jpg");
  // A valid JPEG with an APP1 segment put in right after the start marker: the XMP namespace, its
  // closing zero byte, then XML that breaks off inside a tag. The image itself stays readable.
  const std::string damaged =
      File("damaged.jpg",
           test::InsertAfterSoi(
               test::MakeTestJpeg(16, 16),
               {test::JpegSegment(
                   0xE1, test::Concat({test::Bytes("http://ns.adobe.com/xap/1.0/"), test::TBytes{0},
                                       test::Bytes("<x:xmpmeta><rdf:RDF")}))}));
  const auto r =
      Run("show " + test::ShellQuote(fifo.Path().string()) + " " + test::ShellQuote(damaged));
  // The FIFO alone makes the status 1; the damaged packet gives a Note, not an Error.
  EXPECT_EQ(r.status, 1) << r.output;
  const auto lines = JsonLines(r.output);
  ASSERT_EQ(lines.size(), 2u) << r.output;
  // value() gives an empty text when the key is absent, so a missing Error fails this check
  // instead of throwing.
  EXPECT_NE(lines[0].value("Error", "").find("Not a regular file"), std::string::npos) << r.output;
  EXPECT_FALSE(lines[1].contains("Error")) << r.output;
  EXPECT_NE(lines[1].value("Note", "").find("XMP"), std::string::npos) << r.output;
  EXPECT_FALSE(fifo.WasOpened());
}

TEST_F(Cli, ShowPrintsTheLoadedFieldsAndReportsBrokenFiles) {
  const std::string good = File("good.jpg", test::MakeTestJpeg(48, 32));
  // Two kinds of failure are covered: a file that is there but is no JPEG, and a path where
  // nothing exists.
  const std::string broken = File("broken.jpg", test::Bytes("no jpeg"));
  const std::string missing = (dir_ / "missing.jpg").string();
  const auto r = Run("show " + test::ShellQuote(good) + " " + test::ShellQuote(broken) + " " +
                     test::ShellQuote(missing) + " " + test::ShellQuote(good));
  EXPECT_EQ(r.status, 1) << "a file failed";
  const auto lines = JsonLines(r.output);
  ASSERT_EQ(lines.size(), 4u) << r.output;

  const auto& g = lines[0];
  std::vector<std::string> keys;
  for (auto it = g.begin(); it != g.end(); ++it)
    keys.push_back(it.key());
  // nlohmann::json sorts keys; compare as sets against the documented fields.
  std::vector<std::string> expected = {
      "File",         "Width",        "Height",          "HasThumbnail",
      "HeadlineEng",  "HeadlineNat",  "CaptionEng",      "CaptionNat",
      "KeywordsEng",  "KeywordsNat",  "StateEng",        "StateNat",
      "CityEng",      "CityNat",      "InstructionsEng", "InstructionsNat",
      "CopyrightEng", "CopyrightNat", "Country",         "Category",
      "DateCreated",  "MainPhoto",    "Missing"};
  // Sorted the same way as the keys of the object, so a single comparison finds a missing field as
  // well as an extra one.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(g["File"], good);
  EXPECT_EQ(g["Width"], 48);
  EXPECT_EQ(g["Height"], 32);
  EXPECT_EQ(g["HasThumbnail"], false);
  EXPECT_EQ(g["Country"], "France") << "the configuration's default";
  EXPECT_EQ(g["Category"], "NEW");
  // A date that is not set is null and an empty keyword list is still an array; the keys
  // themselves are present in both cases.
  EXPECT_TRUE(g["DateCreated"].is_null());
  EXPECT_EQ(g["KeywordsEng"], nlohmann::json::array());
  EXPECT_EQ(g["Missing"],
            (nlohmann::json{"Headline is empty.", "Keywords is empty.", "Date created is empty."}));
  // A failed file still names itself, so the reader can tell which input an error belongs to.
  EXPECT_EQ(lines[1]["File"], broken);
  EXPECT_EQ(lines[1]["Error"], "JPEG header is not valid");
  EXPECT_EQ(lines[2]["File"], missing);
  EXPECT_TRUE(lines[2].contains("Error"));
  EXPECT_EQ(lines[3]["Width"], 48) << "files after a failure are still shown";
}

TEST_F(Cli, ShowKeepsTheFieldOrder) {
  const std::string good = File("order.jpg", test::MakeTestJpeg(8, 8));
  const auto r = Run("show " + test::ShellQuote(good));
  ASSERT_EQ(r.status, 0);
  std::vector<std::size_t> positions;
  // The raw text is searched, because parsing would sort the keys. The quotation marks belong to
  // the search, so a bare word in a path is not taken for a key.
  for (const char* key : {"\"File\"", "\"Width\"", "\"HasThumbnail\"", "\"HeadlineEng\"",
                          "\"KeywordsEng\"", "\"StateEng\"", "\"CopyrightNat\"", "\"Country\"",
                          "\"Category\"", "\"DateCreated\"", "\"MainPhoto\"", "\"Missing\""})
    positions.push_back(r.output.find(key));
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << r.output;
}

TEST_F(Cli, SetSavesThroughTheSetters) {
  const std::string a = File("a.jpg", test::MakeTestJpeg(16, 16));
  const std::string b = File("b.jpg", test::MakeTestJpeg(16, 16));
  // English fields are given Cyrillic text on purpose, to see what is left of it. The closing
  // blank separates the options from the file names added later.
  const std::string edits =
      "--field HeadlineEng='Fire' --field HeadlineNat='Пожар' "
      "--field KeywordsEng='fire, пожар, moscow' --field CaptionEng='Smoke над city' "
      "--field DateCreated=2019-05-12 --field Category=SPO --main-photo on ";
  auto r = Run("set " + edits + test::ShellQuote(a) + " " + test::ShellQuote(b));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, a + ": saved\n" + b + ": saved\n");

  auto settings = test::DefaultSettings();
  // Loaded from disk after the run, so the values have been through the file and are not just what
  // the tool was told.
  TPhoto photo(a, *settings);
  EXPECT_EQ(photo.HeadlineEng(), "Fire");
  EXPECT_EQ(photo.HeadlineNat(), "Пожар");
  // English fields lose non-ASCII text as in the editor; keyword text drops it
  // before parsing, so no national keyword comes from the English field.
  EXPECT_EQ(photo.CaptionEng(), "Smoke  city");
  // The dropped word leaves nothing between two commas, and that empty piece does not become a
  // keyword.
  EXPECT_EQ(photo.KeywordsEng().Items(), (std::vector<std::string>{"fire", "moscow"}));
  EXPECT_TRUE(photo.KeywordsNat().Empty());
  EXPECT_EQ(photo.DateCreated(), EncodeDate(2019, 5, 12));
  EXPECT_EQ(photo.Category(), "SPO");
  EXPECT_TRUE(photo.IsZAdvisory());
  // No option names the author, so saving an edit also writes the one from the configuration.
  EXPECT_EQ(photo.IPTCData().GetApplicationString(80), "Ivan Petrov") << "the configured author";

  // The same options again count as no change, although the English texts given differ from those
  // stored: the comparison has to be with what is left after the Cyrillic is dropped.
  r = Run("set " + edits + test::ShellQuote(a));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, a + ": unchanged\n");

  // An empty value clears the date, which then reads as 0.
  r = Run("set --main-photo off --field DateCreated= " + test::ShellQuote(a));
  EXPECT_EQ(r.output, a + ": saved\n");
  // A new object is needed, because the one above was loaded before this run.
  TPhoto cleared(a, *settings);
  EXPECT_FALSE(cleared.IsZAdvisory());
  EXPECT_EQ(cleared.DateCreated(), 0);
}

TEST_F(Cli, SetReportsEachFile) {
  const std::string good = File("good.jpg", test::MakeTestJpeg(16, 16));
  const std::string broken = File("broken.jpg", test::Bytes("no jpeg"));
  const auto r =
      Run("set --field CityEng=Moscow " + test::ShellQuote(broken) + " " + test::ShellQuote(good));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, broken + ": error: JPEG header is not valid\n" + good + ": saved\n");
  EXPECT_EQ(test::ReadFile(broken), test::Bytes("no jpeg"));
}

TEST_F(Cli, UsageErrorsTouchNoFile) {
  const std::string file = File("u.jpg", test::MakeTestJpeg(16, 16));
  const test::TBytes before = test::ReadFile(file);
  // Among the cases are an unknown field, a date that is not written year first, a field without
  // "=", and show without a file. The closing blanks keep the file name apart from the option.
  for (const std::string arguments :
       {"set --field Nope=1 ", "set --field DateCreated=12.05.2019 ", "set --field HeadlineEng ",
        "set --main-photo maybe ", "frobnicate ", "show --field HeadlineEng=x ", "show"}) {
    // Usage is written to standard error, so it is joined to the output here. Bare "show" gets no
    // file, since the missing file is the mistake being tested.
    const auto r = Run(arguments + (arguments == "show" ? "" : test::ShellQuote(file)) + " 2>&1");
    EXPECT_EQ(r.status, 2) << arguments << "\n" << r.output;
    EXPECT_NE(r.output.find("usage:"), std::string::npos) << arguments;
  }
  EXPECT_EQ(test::ReadFile(file), before);
}

TEST_F(Cli, HelpAndVersionAnswerWithoutTouchingFiles) {
  const std::string file = File("h.jpg", test::MakeTestJpeg(16, 16));
  const test::TBytes before = test::ReadFile(file);

  auto r = Run("--version " + test::ShellQuote(file));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, std::string("kovra-cli ") + build::kVersion + "\n");

  // Help also wins when it follows a command and a file is named: nothing is shown of the file.
  for (const std::string arguments : {"--help", "-h", "show --help"}) {
    r = Run(arguments + " " + test::ShellQuote(file));
    EXPECT_EQ(r.status, 0) << arguments;
    // rfind with position 0 can match only at the very start, so nothing may be printed before the
    // usage line.
    EXPECT_EQ(r.output.rfind("usage: kovra-cli", 0), 0u) << r.output;
    // Every command with what it does, and every option.
    for (const char* text : {"\n  show ", "\n  set ", "\n  thumbnail ", "--config PATH",
                             "--version", "--field NAME=VALUE", "--main-photo on|off"})
      EXPECT_NE(r.output.find(text), std::string::npos) << text << " in\n" << r.output;
  }
  EXPECT_EQ(test::ReadFile(file), before);
}

TEST_F(Cli, ThumbnailIsStoredOnce) {
  // 160 by 120 has the same proportions as the configured 80 by 60, so the scaled picture fills
  // that size exactly.
  const std::string plain = File("t.jpg", test::MakeTestJpeg(160, 120));
  const std::string broken = File("broken.jpg", test::Bytes("no jpeg"));
  auto r = Run("thumbnail " + test::ShellQuote(plain));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, plain + ": thumbnail stored\n");
  auto settings = test::DefaultSettings();
  {
    // The block ends the life of this photo before the tool works on the file a second time.
    TPhoto photo(plain, *settings);
    ASSERT_FALSE(photo.ExifData().GetThumbnail().Empty());
    // The size is read from the thumbnail's own JPEG data and not from fields that describe it.
    const TImageSize size = ReadJpegSize(photo.ExifData().GetThumbnail().Data());
    EXPECT_EQ(size, (TImageSize{80, 60})) << "the configured thumbnail size";
  }
  const test::TBytes stored = test::ReadFile(plain);
  r = Run("thumbnail " + test::ShellQuote(plain) + " " + test::ShellQuote(broken));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output,
            plain + ": has a thumbnail\n" + broken + ": error: JPEG header is not valid\n");
  // A photo that has a thumbnail is not written again, not even with equal content.
  EXPECT_EQ(test::ReadFile(plain), stored);
}

// The files are worked on at once, on every core; what is told still comes
// in the order the files were named, each file with its own outcome.
TEST_F(Cli, ThumbnailsOfManyFilesAreToldInTheirOrder) {
  std::string args;
  std::string expected;
  std::vector<std::string> plain;
  for (int i = 0; i < 12; ++i) {
    // True for files 3 and 8 of the twelve, so failures fall between successes and would show up
    // in the wrong place if lines were told as the work finishes.
    const bool broken = i % 5 == 3;
    const std::string file =
        File("m" + std::to_string(i) + ".jpg",
             broken ? test::Bytes("no jpeg") : test::MakeTestJpeg(200 + i, 150));
    args += " " + test::ShellQuote(file);
    // Built in the same loop as the arguments, so the expected order is the order of naming.
    expected += file + (broken ? ": error: JPEG header is not valid\n" : ": thumbnail stored\n");
    if (!broken)
      plain.push_back(file);
  }
  const auto r = Run("thumbnail" + args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, expected);
  auto settings = test::DefaultSettings();
  for (const std::string& file : plain) {
    TPhoto photo(file, *settings);
    EXPECT_FALSE(photo.ExifData().GetThumbnail().Empty()) << file;
  }
}

TEST_F(Cli, AnUnreadableConfigurationIsToldAndRefusesSet) {
  const std::string photo = File("p.jpg", test::MakeTestJpeg(16, 16));
  const test::TBytes before = test::ReadFile(photo);
  // Errors go to a file so that r.output holds standard output alone; the refusal below has to
  // leave that empty.
  const std::filesystem::path errors = dir_ / "errors.txt";
  // Reads the file anew at each call, so it speaks of the latest run that was redirected there.
  const auto error_text = [&] {
    const test::TBytes bytes = test::ReadFile(errors);
    return std::string(bytes.begin(), bytes.end());
  };
  std::filesystem::path copy = config_;
  // += appends to the file name itself, giving "kovra.cfg.unreadable", where / would have made a
  // path inside a folder.
  copy += ".unreadable";
  const struct {
    const char* name;
    std::function<void()> make;
    std::filesystem::path kept;  // where the tool says the file is kept
  } cases[] = {
      {"not a document", [&] { test::WriteFile(config_, test::Bytes("<Kovra><Config ver=")); },
       copy},
      // A file that exists but cannot be read at all (as one of another owner).
      {"cannot be read",
       [&] {
         std::filesystem::remove(config_);
         // A folder in place of the file exists but cannot be read as a file, and this does not
         // depend on permissions or on the user who runs the test.
         std::filesystem::create_directories(config_ / "inside");
       },
       config_},
  };
  // The order of the cases matters: the second removes the damaged file that the first wrote, and
  // the count of copies at the end relies on both.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    const std::string told =
        "kovra-cli: The configuration file could not be read whole; it was kept as " +
        c.kept.string() + "\n";
    // Told on the second run as well and with the same name, so a repeated run does not move on to
    // a further copy.
    for (int run = 0; run < 2; ++run) {
      const auto shown = Run("show " + test::ShellQuote(photo) + " 2>" + test::ShellQuote(errors));
      // Reading photos goes on with default settings; only what would write with them is refused.
      EXPECT_EQ(shown.status, 0);
      EXPECT_NE(error_text().find(told), std::string::npos) << error_text();
    }
    const auto r = Run("set --field CityEng=Moscow " + test::ShellQuote(photo) + " 2>" +
                       test::ShellQuote(errors));
    EXPECT_EQ(r.status, 1);
    // Refused before the first photo, so not even a line for that file is printed.
    EXPECT_EQ(r.output, "");
    EXPECT_NE(error_text().find(told), std::string::npos) << error_text();
    EXPECT_NE(error_text().find("kovra-cli: Nothing is saved or sent with the default author and "
                                "targets while the configuration file cannot be read; repair or "
                                "remove it first: \"" +
                                config_.string() + "\"\n"),
              std::string::npos)
        << error_text();
    EXPECT_EQ(test::ReadFile(photo), before);
  }
  // Three runs over the same unreadable bytes kept one copy of them.
  int copies = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
    copies += entry.path().filename().string().starts_with("kovra.cfg.unreadable");
  EXPECT_EQ(copies, 1);
}

}  // namespace
}  // namespace kovra
