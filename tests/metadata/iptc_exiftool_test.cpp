// exiftool as the independent reader and writer of IPTC blocks.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "metadata/kovra_iptc.h"
#include "tests/metadata/jpeg_test_util.h"
#include "tests/support/kovra_test_jpeg.h"
#include "tests/support/kovra_test_peers.h"

namespace kovra {
namespace {

using test::ShellQuote;
using test::TBytes;

// Runs exiftool on JPEG files in a temporary directory. One side writes the IPTC and the other
// reads it, so a mistake shared by our own reader and writer cannot cancel itself out. googletest
// makes a new fixture object for each test, so dir_ is not shared between them.
class ExiftoolIPTC : public ::testing::Test {
 protected:
  void SetUp() override { KOVRA_NEED_PEER("exiftool"); }

  // exiftool's reading of the IPTC tags, as one JSON object.
  nlohmann::json ReadIPTC(const std::filesystem::path& path) {
    const auto r = test::RunTool("exiftool -j -IPTC:All " + ShellQuote(path.string()));
    EXPECT_EQ(r.status, 0) << r.output;
    // With these arguments, output that is not JSON gives a discarded value and no exception. The
    // checks are EXPECT because ASSERT needs a function returning void, so the fallback to an
    // empty object below keeps a failed read from indexing into nothing.
    const auto json = nlohmann::json::parse(r.output, nullptr, false);
    EXPECT_TRUE(json.is_array() && json.size() == 1) << r.output;
    return json.is_array() && !json.empty() ? json[0] : nlohmann::json::object();
  }

  // The warnings of exiftool's validation, one per line.
  std::set<std::string> Warnings(const std::filesystem::path& path) {
    const auto r =
        test::RunTool("exiftool -validate -warning -a -s -G1 " + ShellQuote(path.string()));
    EXPECT_EQ(r.status, 0) << r.output;
    // The lines are kept whole, group name included. A set makes order and repeats irrelevant, so
    // the results from before and after a rewrite can be compared directly.
    std::set<std::string> lines;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
      if (line.find("Warning") != std::string::npos)
        lines.insert(line);
    }
    return lines;
  }

  // The arguments reach the shell as they stand, so the caller must quote values with spaces; only
  // the path is quoted here. -overwrite_original avoids a backup copy beside the photo, and 2>&1
  // brings error text into the failure message. A failed ASSERT ends this helper but not the test
  // that called it.
  void Exiftool(const std::string& arguments, const std::filesystem::path& path) {
    const auto r = test::RunTool("exiftool -q -overwrite_original " + arguments + " " +
                                 ShellQuote(path.string()) + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.output;
  }

  test::TTempDir dir_;
};

TEST_F(ExiftoolIPTC, ReadsWhatWeWrite) {
  const auto path = dir_ / "ours.jpg";
  const TBytes image = test::MakeTestJpeg(40, 30);
  test::WriteFile(path, image);
  // Taken before our write, because the bare test image may draw warnings of its own. Only
  // warnings beyond these count against the rewrite.
  const auto warnings_before = Warnings(path);

  TJpegMetadata blocks;
  TIPTCData& data = blocks.IPTC;
  data.SetApplicationString(iptc::kHeadline, "Match report");
  data.SetApplicationString(iptc::kCaption, "Fans at the stadium, évening");
  data.SetKeywords({"football", "Москва", "fans"});
  data.SetApplicationString(iptc::kCity, "Moscow");
  // Name and title are passed joined by '=' and must arrive as two separate tags, By-line and
  // By-lineTitle.
  data.SetBylineValues({"Ivan Petrov=Staff photographer"});
  test::SaveBlocks(path, blocks, test::TRewrite::IPTC);

  const auto tags = ReadIPTC(path);
  // value() with a default turns a missing tag into a failed comparison that names it, where a
  // checked lookup would throw.
  EXPECT_EQ(tags.value("CodedCharacterSet", ""), "UTF8");
  EXPECT_EQ(tags.value("Headline", ""), "Match report");
  EXPECT_EQ(tags.value("Caption-Abstract", ""), "Fans at the stadium, évening");
  EXPECT_EQ(tags.value("City", ""), "Moscow");
  EXPECT_EQ(tags.value("By-line", ""), "Ivan Petrov");
  EXPECT_EQ(tags.value("By-lineTitle", ""), "Staff photographer");
  EXPECT_EQ(tags["Keywords"], nlohmann::json::array({"football", "Москва", "fans"}));

  for (const auto& w : Warnings(path))
    EXPECT_TRUE(warnings_before.count(w)) << "new warning: " << w;
  EXPECT_EQ(test::ScanData(test::ReadFile(path)), test::ScanData(image));
}

TEST_F(ExiftoolIPTC, WeReadWhatExiftoolWrites) {
  struct TCase {
    const char* what;
    std::string arguments;
    bool utf8;
  };
  // Both files hold UTF-8 text, but only the first says so in dataset 1:90. UTF8Encoded must
  // report that mark and not the encoding found, so it is false in the second row although the
  // Cyrillic text has to be read correctly in both.
  const TCase cases[] = {
      {"with 1:90", "-IPTC:CodedCharacterSet=UTF8", true},
      {"UTF-8 without 1:90", "-charset iptc=UTF8", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = dir_ / "theirs.jpg";
    // The path is written anew for each case, so no IPTC of the previous case remains.
    test::WriteFile(path, test::MakeTestJpeg(20, 20));
    // Each repeated Keywords option adds one value, which lets the check below cover their order
    // too.
    Exiftool(c.arguments +
                 " -IPTC:Headline=Заголовок -IPTC:Keywords=one -IPTC:Keywords=два"
                 " -IPTC:City=Москва -IPTC:By-line=Author -IPTC:DateCreated=2026:12:14",
             path);
    TJpegMetadata blocks;
    test::LoadBlocks(path, blocks);
    TIPTCData& data = blocks.IPTC;
    EXPECT_EQ(data.UTF8Encoded, c.utf8);
    EXPECT_EQ(data.GetApplicationString(iptc::kHeadline), "Заголовок");
    EXPECT_EQ(data.GetKeywords(), (std::vector<std::string>{"one", "два"}));
    EXPECT_EQ(data.GetApplicationString(iptc::kCity), "Москва");
    EXPECT_EQ(data.GetApplicationString(iptc::kByline), "Author");
    EXPECT_EQ(data.GetDate(kIPTCDateCreatedIndex), EncodeDate(2026, 12, 14));
  }
}

// exiftool writes 8-bit IPTC without the UTF-8 mark in the code page it is
// told; the texts reach us as UTF-8, and after we change another dataset
// exiftool, told the same code page, still reads every text as it wrote it.
TEST_F(ExiftoolIPTC, EightBitTextWithoutTheMarkIsReadAndKeptInItsCodePage) {
  struct TCase {
    const char* charset;
    std::string city, caption;
  };
  const TCase cases[] = {
      {"Latin", "Café", "Fête à Zürich"},
      {"Cyrillic", "Москва", "Пожар на складе"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charset);
    const auto path = dir_ / "legacy.jpg";
    test::WriteFile(path, test::MakeTestJpeg(20, 20));
    // The code page is named to exiftool alone. LoadBlocks is given just the path, and the texts
    // must still come out as UTF-8.
    const std::string charset = std::string("-charset iptc=") + c.charset;
    Exiftool(charset + " -IPTC:City=" + ShellQuote(c.city) +
                 " -IPTC:Caption-Abstract=" + ShellQuote(c.caption),
             path);
    TJpegMetadata blocks;
    test::LoadBlocks(path, blocks);
    TIPTCData& data = blocks.IPTC;
    EXPECT_FALSE(data.UTF8Encoded);
    EXPECT_EQ(data.GetApplicationString(iptc::kCity), c.city);
    EXPECT_EQ(data.GetApplicationString(iptc::kCaption), c.caption);
    // Only the headline changes, so city and caption have to go back in the code page they came
    // in. Written as UTF-8 without the mark, the "é" of "Café" would be read by exiftool as two
    // Latin characters.
    data.SetApplicationString(iptc::kHeadline, "Fire");
    test::SaveBlocks(path, blocks, test::TRewrite::IPTC);
    // ReadIPTC() passes no -charset, so the command is spelled out here with the code page used
    // for writing.
    const auto r =
        test::RunTool("exiftool -j " + charset + " -IPTC:All " + ShellQuote(path.string()));
    const auto json = nlohmann::json::parse(r.output, nullptr, false);
    ASSERT_TRUE(json.is_array()) << r.output;
    EXPECT_EQ(json[0].value("City", ""), c.city);
    EXPECT_EQ(json[0].value("Caption-Abstract", ""), c.caption);
    EXPECT_EQ(json[0].value("Headline", ""), "Fire");
  }
}

// exiftool splits IPTC larger than one segment over consecutive APP13
// segments; we read all of it and write it back so that exiftool reads the
// same values with no new warning.
TEST_F(ExiftoolIPTC, IPTCLargerThanASegment) {
  const auto path = dir_ / "large.jpg";
  test::WriteFile(path, test::MakeTestJpeg(20, 20));
  std::vector<std::string> keywords;
  std::string arguments = "-m";
  for (int i = 0; i < 1200; ++i) {
    // The number makes each keyword unique, so a lost, repeated or swapped one shows in the
    // comparison. Letters, digits and hyphens need no shell quoting.
    keywords.push_back("keyword-" + std::to_string(i) + "-padded-to-be-long-enough-to-fill");
    arguments += " -IPTC:Keywords=" + keywords.back();
  }
  Exiftool(arguments, path);
  // The baseline is exiftool's own file. The final check asks for equal sets, so a warning that
  // disappears fails the test as well as a new one.
  const auto warnings = Warnings(path);
  TJpegMetadata blocks;
  test::LoadBlocks(path, blocks);
  TIPTCData& data = blocks.IPTC;
  EXPECT_EQ(data.GetKeywords(), keywords);
  data.SetApplicationString(iptc::kHeadline, "Large");
  test::SaveBlocks(path, blocks, test::TRewrite::IPTC);
  const auto json = ReadIPTC(path);
  ASSERT_TRUE(json.contains("Keywords")) << json.dump();
  EXPECT_EQ(json["Keywords"].get<std::vector<std::string>>(), keywords);
  EXPECT_EQ(json.value("Headline", ""), "Large");
  EXPECT_EQ(Warnings(path), warnings);
}

// Photoshop's IPTC digest tells readers whether the XMP is in step with the
// IPTC. One that was current stays current after our rewrite (no "IPTCDigest
// is not current" warning appears); a stale one is left as it was.
TEST_F(ExiftoolIPTC, ACurrentIPTCDigestStaysCurrent) {
  struct TCase {
    const char* name;
    const char* prepare;  // exiftool arguments run one after the other
    const char* then;
  };
  // Both rows store a digest that matches the IPTC. The second row then changes the city without
  // renewing the digest, which makes it stale; a null "then" means no second run.
  const TCase cases[] = {
      {"current", "-IPTC:Headline=Old -Photoshop:IPTCDigest=new", nullptr},
      {"stale", "-IPTC:Headline=Old -Photoshop:IPTCDigest=new", "-IPTC:City=Elsewhere"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir_ / "digest.jpg";
    test::WriteFile(path, test::MakeTestJpeg(20, 20));
    Exiftool(c.prepare, path);
    if (c.then)
      Exiftool(c.then, path);
    const auto before = Warnings(path);
    const bool stale = std::any_of(before.begin(), before.end(), [](const std::string& w) {
      return w.find("IPTCDigest is not current") != std::string::npos;
    });
    // Checks the preparation itself. If exiftool gave no warning for the stale row, the comparison
    // after the rewrite would prove nothing.
    EXPECT_EQ(stale, c.then != nullptr);
    TJpegMetadata blocks;
    test::LoadBlocks(path, blocks);
    TIPTCData& data = blocks.IPTC;
    data.SetApplicationString(iptc::kHeadline, "New");
    test::SaveBlocks(path, blocks, test::TRewrite::IPTC);
    // Equality works in both directions: the current row must gain no digest warning, and the
    // stale row must keep the one it had. Renewing the digest in every case would therefore fail.
    EXPECT_EQ(Warnings(path), before);
    EXPECT_EQ(ReadIPTC(path).value("Headline", ""), "New");
  }
}

TEST_F(ExiftoolIPTC, OurRewriteKeepsWhatExiftoolWroteBesideIt) {
  const auto path = dir_ / "both.jpg";
  // Photoshop resolution info: 300 dpi both ways, as 16.16 fixed-point numbers.
  const TBytes resolution = {0x01, 0x2C, 0, 0, 0, 1, 0, 1, 0x01, 0x2C, 0, 0, 0, 1, 0, 1};
  // The resolution resource is in place before exiftool adds its IPTC, so our rewrite meets a
  // neighbour that it has to carry over. In its bytes 0x012C is 300, followed by a zero fraction.
  test::WriteFile(path, test::InsertAfterSoi(
                            test::MakeTestJpeg(20, 20),
                            {test::AdobeApp13({test::AdobeBlockBytes(0x03ED, "", resolution)})}));
  Exiftool("-IPTC:CodedCharacterSet=UTF8 -IPTC:Headline=Old", path);
  TJpegMetadata blocks;
  test::LoadBlocks(path, blocks);
  TIPTCData& data = blocks.IPTC;
  data.SetApplicationString(iptc::kHeadline, "New");
  test::SaveBlocks(path, blocks, test::TRewrite::IPTC);
  const auto r = test::RunTool("exiftool -j -IPTC:Headline -Photoshop:XResolution " +
                               ShellQuote(path.string()));
  const auto json = nlohmann::json::parse(r.output, nullptr, false);
  ASSERT_TRUE(json.is_array()) << r.output;
  EXPECT_EQ(json[0].value("Headline", ""), "New");
  // The default of 0 makes a lost resource fail the comparison.
  EXPECT_EQ(json[0].value("XResolution", 0), 300);
}

}  // namespace
}  // namespace kovra
