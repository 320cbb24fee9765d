// kovra-cli template and set --template / --codes end to end: the built
// binary on generated photos with its own configuration folder, the photos
// read back with exiftool.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/kovra_photo.h"
#include "settings/kovra_settings.h"
#include "tests/model/model_test_util.h"
#include "tests/support/kovra_test_files.h"
#include "tests/support/kovra_test_jpeg.h"
#include "tests/support/kovra_test_peers.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using V = std::vector<std::string>;

// Runs the built kovra-cli through the shell and compares its exit status, its output, its error
// text and the files it leaves. SetUp writes a configuration with a named author, Run starts the
// tool on it, and Errors gives what the latest run wrote to standard error, so it has to be called
// before the next Run. Templates saved by one run are there for the next, because they lie in a
// folder beside that configuration. Photos changed by a run are read back through exiftool or by
// loading them as TPhoto, not through the tool itself.
class CliTemplate : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default settings have to hold an author entry already, because Items(0) is changed in
    // place and not added.
    auto settings = test::DefaultSettings();
    settings->AuthorSettingsList().Items(0).AuthorNameEng = "Ivan";
    settings->AuthorSettingsList().Items(0).AuthorFamilyEng = "Petrov";
    SaveSettings(*settings, config_);
  }

  // Standard error goes to a file of its own, read by Errors().
  test::TToolResult Run(const std::string& arguments) {
    // The assignments stand before the command in the shell line, so they hold for this one
    // process and lead its home folders into the temporary folder.
    const std::string env = "HOME=" + test::ShellQuote(dir_.Path().string()) +
                            " XDG_CONFIG_HOME=" + test::ShellQuote((dir_ / "xdg").string()) + " ";
    // The arguments go in as they are, so a caller has to quote a name with blanks, a slash or a
    // tab itself. The redirection empties the error file at each start, which keeps the errors of
    // an earlier run out of Errors().
    return test::RunTool(env + test::ShellQuote(std::string(KOVRA_BINARY_DIR) + "/kovra-cli") +
                         " --config " + test::ShellQuote(config_.string()) + " " + arguments +
                         " 2>" + test::ShellQuote(errors_.string()));
  }
  // Before the first Run there is no error file, and the answer is an empty text instead of a
  // failed read.
  std::string Errors() const { return fs::exists(errors_) ? test::ReadText(errors_) : ""; }
  // Returns the full path, because the tool's output lines begin with the path as it was given and
  // the tests compare whole lines.
  std::string Photo(const std::string& name) {
    test::WriteFile(dir_ / name, test::MakeTestJpeg(24, 16));
    return (dir_ / name).string();
  }
  static std::string Q(const std::string& text) { return test::ShellQuote(text); }

  // Has to stay the first member: the paths below are built from it, and members are initialised
  // in the order of their declaration.
  test::TTempDir dir_;
  fs::path config_ = dir_ / "cfg" / "kovra.cfg";
  fs::path errors_ = dir_ / "errors.txt";
  fs::path templates_ = dir_ / "cfg" / "templates";
};

TEST_F(CliTemplate, SaveListShowExportImportDelete) {
  // The slash in the name would be a folder separator in a file name, so the file is expected as
  // "Derby 1%2F2.json" while the blank stays. InstructionsEng=clear comes without a --field, since
  // clearing needs no value.
  auto r = Run("template save " + Q("Derby 1/2") +
               " --field HeadlineEng='Derby in {city}' --field KeywordsEng='football, derby'"
               " --mode KeywordsEng=add --mode InstructionsEng=clear");
  ASSERT_EQ(r.status, 0) << Errors();
  EXPECT_EQ(r.output, "Derby 1/2: saved\n");
  // Beside the configuration file, under a name that stays inside the folder.
  EXPECT_TRUE(fs::exists(templates_ / "Derby 1%2F2.json"));
  // Saved second but expected first in the list, which rules out a list in the order of saving.
  ASSERT_EQ(Run("template save Cup --field CityEng=Kazan").status, 0);

  r = Run("template list");
  EXPECT_EQ(r.output, "Cup\nDerby 1/2\n");
  r = Run("template show " + Q("Derby 1/2"));
  EXPECT_EQ(r.status, 0);
  // What show prints is the stored file byte for byte, so the mode looked for next is in the file
  // too.
  EXPECT_EQ(r.output, test::ReadText(templates_ / "Derby 1%2F2.json"));
  EXPECT_NE(r.output.find("\"Mode\": \"add\""), std::string::npos) << r.output;

  const fs::path shared = dir_ / "shared.json";
  // The exported file is needed further down: the template is deleted and then brought back from
  // it.
  r = Run("template export " + Q("Derby 1/2") + " " + Q(shared.string()));
  EXPECT_EQ(r.status, 0) << Errors();
  EXPECT_EQ(test::ReadText(shared), test::ReadText(templates_ / "Derby 1%2F2.json"));
  // The target still holds the Derby template here. The later import from it answers "Derby 1/2",
  // so it also proves that this refused export left the file alone.
  r = Run("template export Cup " + Q(shared.string()));
  EXPECT_EQ(r.status, 1) << "an existing file is not written over without --replace";
  EXPECT_NE(Errors().find("give --replace"), std::string::npos) << Errors();
  // Without a target file the template goes to standard output.
  EXPECT_EQ(Run("template export Cup").output, test::ReadText(templates_ / "Cup.json"));

  r = Run("template delete " + Q("Derby 1/2"));
  EXPECT_EQ(r.output, "Derby 1/2: deleted\n");
  EXPECT_EQ(Run("template list").output, "Cup\n");
  // The name comes from inside the file: shared.json is imported as "Derby 1/2".
  r = Run("template import " + Q(shared.string()));
  EXPECT_EQ(r.output, "Derby 1/2: imported\n");
  r = Run("template import " + Q(shared.string()));
  EXPECT_EQ(r.status, 1) << "a template of that name exists";
  EXPECT_NE(Errors().find("A template of that name exists \"Derby 1/2\"; give --replace"),
            std::string::npos)
      << Errors();
  EXPECT_EQ(Run("template import --replace " + Q(shared.string())).status, 0);
  EXPECT_EQ(Run("template list").output, "Cup\nDerby 1/2\n");

  // Failures touch nothing and say why.
  const struct {
    std::string arguments;
    // In these cases 2 stands for a command line that is wrong in itself, such as an unknown
    // field, and 1 for a well-formed request that is refused, such as a template that does not
    // exist.
    int status;
    // A part of the error text, searched for in all that was written to standard error.
    const char* told;
  } failures[] = {
      {"template show Nope", 1, "No template is named \"Nope\""},
      {"template delete Nope", 1, "No template is named \"Nope\""},
      {"template save Bad --field Country=France --mode Country=add", 1,
       "Country: only texts and keywords can be added to"},
      {"template save Bad --field MainPhoto=on", 2, "unknown field: MainPhoto"},
      {"template save Bad --field CityEng=a --field CityEng=b", 2, "given twice"},
      {"template save Bad --mode CityEng=sometimes", 2, "--mode takes replace"},
      {"template save Bad --mode CityEng=add", 2, "needs --field CityEng=VALUE"},
      {"template save Bad", 2, "template save needs"},
      {"template save " + Q("bad\tname") + " --field CityEng=a", 1,
       "the name holds a control character"},
      {"template import " + Q((dir_ / "missing.json").string()), 1, "missing.json"},
      {"template frobnicate", 2, "unknown template command"},
      {"template", 2, "template needs list"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.arguments);
    r = Run(f.arguments);
    EXPECT_EQ(r.status, f.status);
    EXPECT_NE(Errors().find(f.told), std::string::npos) << Errors();
  }
  // No "Bad" in the list: a refused save leaves no half-made template behind.
  EXPECT_EQ(Run("template list").output, "Cup\nDerby 1/2\n");
}

TEST_F(CliTemplate, HelpListsTheCommandsAndOptions) {
  const auto r = Run("--help");
  EXPECT_EQ(r.status, 0);
  // The line break and the two blanks tie each command to the start of its own help line, so a
  // mention inside a sentence does not count.
  for (const char* text : {"\n  template list ", "\n  template show ", "\n  template save ",
                           "\n  template import ", "\n  template export ", "\n  template delete ",
                           "--template NAME", "--codes FILE", "--mode FIELD=MODE"})
    EXPECT_NE(r.output.find(text), std::string::npos) << text << " in\n" << r.output;
}

// Every mode on a photo that holds values and on one that does not, the
// variables filled per photo, the fields of the command line after the
// template; what exiftool reads back.
TEST_F(CliTemplate, SetTemplateOnPhotosWithAndWithoutValues) {
  if (!test::HaveTool("exiftool"))
    GTEST_SKIP() << "exiftool not installed";
  // CityEng and CityNat are if-empty while both headlines use {city}, so the result shows whether
  // the city is settled before the variables are filled.
  ASSERT_EQ(Run("template save Derby"
                " --field HeadlineEng='Derby in {city}' --field HeadlineNat='Дерби: {city}'"
                " --field CaptionEng='Photo: {filename}' --mode CaptionEng=add"
                " --field KeywordsEng='football, derby' --mode KeywordsEng=add"
                " --field CityEng=Moscow --mode CityEng=if-empty"
                " --field CityNat=Москва --mode CityNat=if-empty"
                " --mode CopyrightEng=clear --field Category=SPO")
                .status,
            0)
      << Errors();
  const std::string with = Photo("with.jpg");
  const std::string without = Photo("without.jpg");
  // Only one photo gets values; the other stays bare, so each mode meets both a filled and an
  // empty field.
  ASSERT_EQ(Run("set --field CityEng=Kazan --field CityNat=Казань --field CaptionEng='A goal.'"
                " --field KeywordsEng=goal --field CopyrightEng='(c) Agency' " +
                Q(with))
                .status,
            0);

  auto r = Run("set --template Derby --field StateEng=Tatarstan " + Q(with) + " " + Q(without));
  ASSERT_EQ(r.status, 0) << Errors();
  EXPECT_EQ(r.output, with + ": saved\n" + without + ": saved\n");

  const auto a = test::ExiftoolTags(with);
  EXPECT_EQ(test::Values(a, "IPTC:Headline"), V{"Derby in Kazan"});
  EXPECT_EQ(test::Values(a, "XMP-dc:Title-ru"), V{"Дерби: Казань"});
  // Added text follows the old one after a blank, and added keywords follow after a comma: "goal"
  // and "football, derby" give "goal, football, derby".
  EXPECT_EQ(test::Values(a, "IPTC:Caption-Abstract"), V{"A goal. Photo: with.jpg"});
  EXPECT_EQ(test::Values(a, "IPTC:Keywords"), V{"goal, football, derby"});
  EXPECT_EQ(test::Values(a, "IPTC:City"), V{"Kazan"});
  // Both languages come back under this one tag, English first.
  EXPECT_EQ(test::Values(a, "XMP-photoshop:City"), (V{"Kazan", "Казань"}));
  EXPECT_TRUE(test::Values(a, "IPTC:CopyrightNotice").empty()) << "cleared";
  EXPECT_EQ(test::Values(a, "IPTC:Category"), V{"SPO"});
  EXPECT_EQ(test::Values(a, "IPTC:Province-State"), V{"Tatarstan"});

  const auto b = test::ExiftoolTags(without);
  // The photo had no city, so Moscow comes from the template itself: the if-empty value is in
  // place before {city} is filled. On the other photo the same headline reads Kazan.
  EXPECT_EQ(test::Values(b, "IPTC:Headline"), V{"Derby in Moscow"});
  EXPECT_EQ(test::Values(b, "XMP-dc:Title-ru"), V{"Дерби: Москва"});
  EXPECT_EQ(test::Values(b, "IPTC:Caption-Abstract"), V{"Photo: without.jpg"});
  EXPECT_EQ(test::Values(b, "IPTC:Keywords"), V{"football, derby"});
  EXPECT_EQ(test::Values(b, "IPTC:City"), V{"Moscow"});
  EXPECT_EQ(test::Values(b, "XMP-photoshop:City"), (V{"Moscow", "Москва"}));
  EXPECT_TRUE(test::Values(b, "IPTC:CopyrightNotice").empty());
  EXPECT_EQ(test::Values(b, "IPTC:Province-State"), V{"Tatarstan"});

  // The same again changes nothing: the text added is there, the keywords too.
  r = Run("set --template Derby --field StateEng=Tatarstan " + Q(with) + " " + Q(without));
  EXPECT_EQ(r.output, with + ": unchanged\n" + without + ": unchanged\n");

  // Whole files are compared, so even a rewrite with the same field values would be noticed.
  const test::TBytes before = test::ReadFile(with);
  // StateEng=Other would change the photo if fields were written before the template was looked
  // up.
  r = Run("set --template Nope --field StateEng=Other " + Q(with));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(Errors().find("No template is named \"Nope\""), std::string::npos) << Errors();
  EXPECT_EQ(test::ReadFile(with), before);
}

TEST_F(CliTemplate, SetCodesExpandsEachFieldInItsLanguage) {
  test::WriteText(dir_ / "event.txt",
                  "#code\ten\tru\n"
                  "23\tIvan Petrov (23), Spartak\tИван Петров (23), Спартак\n"
                  "lz\tLuzhniki\tЛужники\n");
  test::WriteText(dir_ / "personal.txt", "// mine\nlz\tLuzhniki Stadium\nme\tIvan\n");
  const std::string photo = Photo("goal.jpg");
  // The order of --codes decides: "lz" is in both files and the first one gives Luzhniki, not
  // Luzhniki Stadium. The single quotes keep the shell from touching the backslashes.
  auto r = Run("set --codes " + Q((dir_ / "event.txt").string()) + " --codes " +
               Q((dir_ / "personal.txt").string()) +
               " --field HeadlineEng='Goal by \\23\\ at \\lz\\'"
               " --field HeadlineNat='Гол: \\23\\, \\lz\\'"
               " --field CaptionEng='\\me\\ and \\99\\'"
               " --field KeywordsEng='football, \\lz\\' --field Country='\\lz\\' " +
               Q(photo));
  // An unknown code is only told; the run still succeeds and the photo is saved.
  ASSERT_EQ(r.status, 0) << Errors();
  EXPECT_EQ(r.output, photo + ": saved\n");
  // The duplicate is listed, the unknown code told.
  EXPECT_NE(Errors().find("personal.txt, line 2: the code \"lz\" is defined before, in "),
            std::string::npos)
      << Errors();
  EXPECT_NE(Errors().find("CaptionEng: \"\\99\\\" is not a known code; it stays as written"),
            std::string::npos)
      << Errors();

  auto settings = test::DefaultSettings();
  TPhoto loaded(photo, *settings);
  EXPECT_EQ(loaded.HeadlineEng(), "Goal by Ivan Petrov (23), Spartak at Luzhniki");
  EXPECT_EQ(loaded.HeadlineNat(), "Гол: Иван Петров (23), Спартак, Лужники");
  // "me" comes from the second file, so later files still add the codes that earlier ones lack.
  EXPECT_EQ(loaded.CaptionEng(), "Ivan and \\99\\");
  EXPECT_EQ(loaded.GetKeywordsEng(), "football, Luzhniki");
  EXPECT_EQ(loaded.Country(), "\\lz\\") << "a list choice is never expanded";

  // A code file that cannot be read changes no photo.
  const test::TBytes before = test::ReadFile(photo);
  r = Run("set --codes " + Q((dir_ / "missing.txt").string()) + " --field HeadlineEng='\\23\\' " +
          Q(photo));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(Errors().find("missing.txt: the code file cannot be read"), std::string::npos)
      << Errors();
  EXPECT_EQ(test::ReadFile(photo), before);
}

}  // namespace
}  // namespace kovra
