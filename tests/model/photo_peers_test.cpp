// Files from other cameras and programs saved through the photo model, as
// Add Folder and Save do (a thumbnail generated where the file has none, an
// edited headline), and read by exiftool and exiv2 before and after: no value
// is lost apart from those the program replaces by its mapping, no new
// warning appears, and the image data from the start of scan on is the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/kovra_photo.h"
#include "tests/model/model_test_util.h"
#include "tests/support/kovra_test_jpeg.h"
#include "tests/support/kovra_test_peers.h"

namespace kovra {
namespace {

using test::TBytes;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// What the program writes by its mapping (and the derived values that follow
// from it), in exiftool's "Group:Tag" and exiv2's key form. A file's value
// there may change; every other value must stay.
const std::set<std::string> kReplacedTags = {
    "IPTC:Headline", "IPTC:ObjectName", "IPTC:Caption-Abstract", "IPTC:Country-PrimaryLocationName",
    "IPTC:City", "IPTC:DateCreated", "IPTC:SpecialInstructions", "IPTC:Category",
    "IPTC:Province-State", "IPTC:CopyrightNotice", "IPTC:Keywords", "IPTC:By-line",
    "IPTC:By-lineTitle", "IPTC:CodedCharacterSet", "Photoshop:IPTCDigest", "XMP-dc:Title",
    "XMP-dc:Title-ru", "XMP-dc:Description", "XMP-dc:Description-ru", "XMP-dc:Rights",
    "XMP-dc:Rights-ru", "XMP-dc:Creator", "XMP-dc:Keywords", "XMP-dc:Subject", "XMP-dc:Format",
    "XMP-photoshop:Headline", "XMP-photoshop:Country", "XMP-photoshop:City", "XMP-photoshop:State",
    "XMP-photoshop:Instructions", "XMP-photoshop:Source", "XMP-photoshop:Category",
    "XMP-photoshop:DateCreated", "XMP-xmp:CreateDate",
    // The packet is written by this program now.
    "XMP-x:XMPToolkit",
    // The pixel dimensions follow the real frame; the thumbnail moves.
    "ExifIFD:ExifImageWidth", "ExifIFD:ExifImageHeight", "XMP-exif:ExifImageWidth",
    "XMP-exif:ExifImageHeight", "IFD1:ThumbnailOffset",
    // exiv2's names of the same.
    "Iptc.Application2.Headline", "Iptc.Application2.ObjectName", "Iptc.Application2.Caption",
    "Iptc.Application2.CountryName", "Iptc.Application2.City", "Iptc.Application2.DateCreated",
    "Iptc.Application2.SpecialInstructions", "Iptc.Application2.Category",
    "Iptc.Application2.ProvinceState", "Iptc.Application2.Copyright", "Iptc.Application2.Keywords",
    "Iptc.Application2.Byline", "Iptc.Application2.BylineTitle", "Iptc.Envelope.CharacterSet",
    "Xmp.dc.title", "Xmp.dc.description", "Xmp.dc.rights", "Xmp.dc.creator", "Xmp.dc.keywords",
    "Xmp.dc.subject", "Xmp.dc.format", "Xmp.photoshop.Headline", "Xmp.photoshop.Country",
    "Xmp.photoshop.City", "Xmp.photoshop.State", "Xmp.photoshop.Instructions",
    "Xmp.photoshop.Source", "Xmp.photoshop.Category", "Xmp.photoshop.DateCreated",
    "Xmp.xmp.CreateDate", "Xmp.exif.PixelXDimension", "Xmp.exif.PixelYDimension",
    "Exif.Photo.PixelXDimension", "Exif.Photo.PixelYDimension",
    // Offsets inside the Exif block, which the writer lays out anew.
    "Exif.Image.ExifTag", "Exif.Image.GPSTag", "Exif.Photo.InteroperabilityTag",
    "Exif.Thumbnail.JPEGInterchangeFormat"};

// Lists the program merges into its keywords: every item must stay.
const std::set<std::string> kMergedLists = {"IPTC:Keywords", "XMP-dc:Subject"};

struct TPeerView {
  std::map<std::string, std::vector<std::string>> exiftool;  // "Group:Tag" -> lines
  std::set<std::string> warnings;                            // exiftool -validate
  std::map<std::string, std::vector<std::string>> exiv2;     // key -> lines
  std::set<std::string> exiv2_complaints;
  TBytes scan;
};

TPeerView ViewOf(const std::filesystem::path& file) {
  TPeerView view;
  const std::string quoted = test::ShellQuote(file.string());
  for (const auto& line :
       Lines(test::RunTool("exiftool -a -G1 -s -n -charset UTF8 -x File:all -x System:all "
                           "-x ExifTool:all -x Composite:all " +
                           quoted)
                 .output)) {
    const std::size_t close = line.find(']');
    const std::size_t colon = line.find(" : ");
    if (line.empty() || line[0] != '[' || close == std::string::npos || colon == std::string::npos)
      continue;
    std::string tag = line.substr(close + 1, colon - close - 1);
    tag.erase(0, tag.find_first_not_of(' '));
    tag.erase(tag.find_last_not_of(' ') + 1);
    view.exiftool[line.substr(1, close - 1) + ":" + tag].push_back(line.substr(colon + 3));
  }
  for (const auto& line :
       Lines(test::RunTool("exiftool -validate -warning -error -a -s " + quoted + " 2>&1").output))
    if (line.find("Warning") == 0 || line.find("Error") == 0)
      view.warnings.insert(line);
  for (const auto& line : Lines(test::RunTool("exiv2 -pa " + quoted + " 2>&1").output)) {
    if (line.starts_with("Warning") || line.starts_with("Error") ||
        line.find("rror:") != std::string::npos) {
      view.exiv2_complaints.insert(line);
      continue;
    }
    const std::size_t space = line.find(' ');
    if (space != std::string::npos)
      view.exiv2[line.substr(0, space)].push_back(line);
  }
  view.scan = test::ScanData(test::ReadFile(file));
  return view;
}

std::set<std::string> Items(const std::vector<std::string>& values) {
  std::set<std::string> items;
  for (const auto& value : values) {
    std::size_t start = 0;
    while (start <= value.size()) {
      const std::size_t end = value.find(", ", start);
      items.insert(value.substr(start, end - start));
      if (end == std::string::npos)
        break;
      start = end + 2;
    }
  }
  return items;
}

// Values of `before` that `after` no longer has, outside the replaced tags
// (and the groups `also` lists).
std::vector<std::string> Lost(const std::map<std::string, std::vector<std::string>>& before,
                              const std::map<std::string, std::vector<std::string>>& after,
                              const std::function<bool(const std::string&)>& replaced) {
  std::vector<std::string> lost;
  for (const auto& [tag, values] : before) {
    const auto it = after.find(tag);
    const std::vector<std::string> none;
    const auto& now = it == after.end() ? none : it->second;
    if (kMergedLists.count(tag)) {
      const auto kept = Items(now);
      for (const auto& item : Items(values))
        if (!kept.count(item))
          lost.push_back(tag + " item " + item);
      continue;
    }
    if (replaced(tag))
      continue;
    if (now != values)
      lost.push_back(tag + " : " + (values.empty() ? "" : values.front()));
  }
  return lost;
}

struct TPeerCase {
  const char* name;
  std::function<TBytes()> file;
  // Tags (or groups, ending in ":" or ".") this file may lose on purpose or
  // that a peer reads differently, each for the reason its case states.
  std::vector<std::string> dropped = {};
  // Generate a thumbnail first, as Add Folder does for a file without one.
  bool thumbnail = false;
  // The XMP packet is not well-formed: the photo says it was repaired.
  bool repaired = false;
};

// The IFD0 the program builds for a file without Exif, to hang a generated
// thumbnail on, holds nothing, not the resolution tags exiftool's
// validation asks of every JPEG's IFD0; files that get one for the first
// time (print files, large blocks) show it. IFD1 gets what cameras write.
bool IsGeneratedThumbnailWarning(const std::string& warning) {
  static const char* const kTags[] = {"0x011a XResolution", "0x011b YResolution",
                                      "0x0128 ResolutionUnit", "0x0213 YCbCrPositioning"};
  if (warning.find("Missing required JPEG IFD0") == std::string::npos)
    return false;
  return std::any_of(std::begin(kTags), std::end(kTags),
                     [&](const char* tag) { return warning.find(tag) != std::string::npos; });
}

class PhotoPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVRA_NEED_PEER("exiftool");
    KOVRA_NEED_PEER("exiv2");
  }

  void Check(const TPeerCase& c) {
    SCOPED_TRACE(c.name);
    auto settings = test::DefaultSettings();
    settings->AuthorSettingsList().Items(0).AuthorNameEng = "Ivan";
    settings->AuthorSettingsList().Items(0).AuthorFamilyEng = "Petrov";
    const auto original = dir_ / "original.jpg";
    const auto saved = dir_ / "saved.jpg";
    const TBytes bytes = c.file();
    test::WriteFile(original, bytes);
    test::WriteFile(saved, bytes);
    {
      TPhoto photo(saved.string(), *settings);
      if (c.repaired)
        EXPECT_NE(photo.Note().find("repaired"), std::string::npos) << photo.Note();
      else
        EXPECT_EQ(photo.Note(), "");
      if (c.thumbnail) {
        EXPECT_TRUE(photo.ExifData().GetThumbnail().Empty());
        photo.CreateThumbnailFromFile(settings->ThumbWidth(), settings->ThumbHeight());
      }
      photo.SetHeadlineEng("Peer check");
      photo.WritePropertiesToFileData();
    }
    const TPeerView before = ViewOf(original);
    const TPeerView after = ViewOf(saved);
    const auto replaced = [&](const std::string& tag) {
      if (kReplacedTags.count(tag))
        return true;
      for (const auto& dropped : c.dropped)
        if (tag == dropped ||
            ((dropped.ends_with(':') || dropped.ends_with('.')) && tag.starts_with(dropped)))
          return true;
      return false;
    };
    EXPECT_GT(before.exiftool.size(), 0u);
    EXPECT_EQ(Lost(before.exiftool, after.exiftool, replaced), std::vector<std::string>{})
        << "exiftool";
    EXPECT_EQ(Lost(before.exiv2, after.exiv2, replaced), std::vector<std::string>{}) << "exiv2";
    std::vector<std::string> new_warnings;
    std::set_difference(after.warnings.begin(), after.warnings.end(), before.warnings.begin(),
                        before.warnings.end(), std::back_inserter(new_warnings));
    if (c.thumbnail)
      std::erase_if(new_warnings, IsGeneratedThumbnailWarning);
    EXPECT_EQ(new_warnings, std::vector<std::string>{}) << "exiftool -validate";
    std::vector<std::string> new_complaints;
    std::set_difference(after.exiv2_complaints.begin(), after.exiv2_complaints.end(),
                        before.exiv2_complaints.begin(), before.exiv2_complaints.end(),
                        std::back_inserter(new_complaints));
    EXPECT_EQ(new_complaints, std::vector<std::string>{}) << "exiv2";
    EXPECT_FALSE(after.scan.empty());
    EXPECT_TRUE(after.scan == before.scan) << "image data from the start of scan on";
    EXPECT_EQ(after.exiftool.count("XMP-dc:Title") ? after.exiftool.at("XMP-dc:Title").front()
                                                   : std::string(),
              "Peer check");
    if (c.thumbnail) {
      EXPECT_TRUE(after.exiftool.count("IFD1:ThumbnailLength")) << "the thumbnail was stored";
    }
  }

  TBytes Exiftool(const TBytes& start, const std::string& arguments) {
    const auto path = dir_ / "prepared.jpg";
    test::WriteFile(path, start);
    const auto r = test::RunTool("exiftool -q -m -overwrite_original " + arguments + " " +
                                 test::ShellQuote(path.string()) + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.output;
    return test::ReadFile(path);
  }

  test::TTempDir dir_;
};

TBytes Fixture(const char* name) {
  return test::ReadFile(test::Fixture(name));
}

// The stub where these test files keep their thumbnail is no JPEG; the
// program keeps no thumbnail it cannot read, and writes its own.
const std::vector<std::string> kStubThumbnail = {"IFD1:", "Exif.Thumbnail."};

TEST_F(PhotoPeers, RealWorldFiles) {
  const TPeerCase cases[] = {
      {"app13-iptc-between-resources.jpg",
       [] { return Fixture("app13-iptc-between-resources.jpg"); }},
      {"apple-makernote-bigendian.jpg", [] { return Fixture("apple-makernote-bigendian.jpg"); },
       kStubThumbnail},
      {"canon-makernote.jpg", [] { return Fixture("canon-makernote.jpg"); }, kStubThumbnail},
      {"iptc-latin1-trailer.jpg", [] { return Fixture("iptc-latin1-trailer.jpg"); }},
      {"iptc-utf8-xmp.jpg", [] { return Fixture("iptc-utf8-xmp.jpg"); }},
      {"iptc-xmp-mwg.jpg", [] { return Fixture("iptc-xmp-mwg.jpg"); }},
      {"iptc-xmp-trailer.jpg", [] { return Fixture("iptc-xmp-trailer.jpg"); }},
      {"nikon-makernote-bigendian.jpg", [] { return Fixture("nikon-makernote-bigendian.jpg"); },
       kStubThumbnail},
      {"progressive-small.jpg", [] { return Fixture("progressive-small.jpg"); }},
      // The second IPTC block is not kept: exiftool calls it non-standard.
      {"two-app13-both-iptc.jpg", [] { return Fixture("two-app13-both-iptc.jpg"); }, {"IPTC2:"}},
      {"xmp-without-xpacket.jpg", [] { return Fixture("xmp-without-xpacket.jpg"); },
       kStubThumbnail},
      {"xmp-xapmeta-iptc.jpg", [] { return Fixture("xmp-xapmeta-iptc.jpg"); }},
  };
  for (const auto& c : cases)
    Check(c);
}

// The faults of the files other programs write, one file for each.
TEST_F(PhotoPeers, FilesThatShowedAFault) {
  const TBytes plain = test::MakeTestJpeg(64, 48);
  const auto nikon_short = [] {
    TBytes file = Fixture("nikon-makernote-bigendian.jpg");
    const TBytes entry = {0x92, 0x7C, 0x00, 0x07, 0x00, 0x00, 0x06, 0x14};
    const auto at = std::search(file.begin(), file.end(), entry.begin(), entry.end());
    at[6] = 0x05;  // the MakerNote declares 1400 bytes: its preview lies beyond
    at[7] = 0x78;
    return file;
  };
  const auto xmp = [&plain](const std::string& xml) {
    return test::InsertAfterSoi(
        plain, {test::JpegSegment(0xE1, test::Concat({test::Bytes("http://ns.adobe.com/xap/1.0/"),
                                                      TBytes{0}, test::Bytes(xml)}))});
  };
  const std::string forms =
      "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
      "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
      "xmlns:xmpMM='http://ns.adobe.com/xap/1.0/mm/' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>"
      "<dc:title><rdf:Alt><rdf:li xml:lang='X-DEFAULT'>Old</rdf:li></rdf:Alt></dc:title>"
      "<xmp:Label>Re<!-- a comment -->d</xmp:Label>"
      "<xmpMM:DerivedFrom rdf:resource='uuid:derived'/>"
      "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
  const TPeerCase cases[] = {
      {"8-bit Latin IPTC",
       [&] {
         return Exiftool(plain,
                         "-charset iptc=Latin -IPTC:City=Zürich -IPTC:Caption-Abstract='Café' "
                         "-IPTC:CopyrightNotice='© Agence'");
       }},
      {"8-bit Cyrillic IPTC",
       [&] {
         return Exiftool(plain,
                         "-charset iptc=Cyrillic -IPTC:City=Москва "
                         "-IPTC:Caption-Abstract='Пожар на складе'");
       }},
      {"IPTC larger than one segment",
       [&] {
         std::string arguments;
         for (int i = 0; i < 1200; ++i)
           arguments += " -IPTC:Keywords=keyword-" + std::to_string(i) + "-long-enough-to-fill-up";
         return Exiftool(plain, arguments);
       }},
      {"CMYK",
       [] {
         return test::MakeFlatJpeg(64, 48, test::TTestColourSpace::AdobeCmyk, {255, 0, 0, 255});
       },
       {},
       true},
      {"a maker note whose preview lies past its length", nikon_short, kStubThumbnail},
      {"a large Exif block and a generated thumbnail",
       [&] { return Exiftool(plain, "-Exif:UserComment=" + std::string(64000, 'x')); },
       {},
       true},
      // exiftool does not skip a comment inside a value (it reads
      // "Re<!-- a comment -->d"); after the save it reads "Red" as every XML
      // reader does.
      {"XMP forms the parser refused", [&] { return xmp(forms); }, {"XMP-xmp:Label"}},
      // A raw converter's settings, one of which breaks the XML rules with a
      // bare "&": what the XML parser's recovery mode reads is kept, the
      // broken value without its "&".
      {"XMP that is not well-formed XML",
       [&] {
         std::string settings;
         for (int i = 0; i < 50; ++i)
           settings += " crs:Setting" + std::to_string(100 + i) + "='" + std::to_string(i) + "'";
         return xmp(
             "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta "
             "xmlns:x='adobe:ns:meta/'><rdf:RDF "
             "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
             "rdf:about='' xmlns:crs='http://ns.adobe.com/camera-raw-settings/1.0/'" +
             settings +
             " crs:LensProfileName='Sigma & Co' crs:Version='7.0'><crs:ToneCurve><rdf:Seq>"
             "<rdf:li>0, 0</rdf:li><rdf:li>255, 255</rdf:li></rdf:Seq></crs:ToneCurve>"
             "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>");
       },
       {"XMP-crs:LensProfileName"},
       false,
       true},
      {"other programs' XMP",
       [&] {
         return Exiftool(plain,
                         "-XMP-xmp:Rating=3 -XMP-xmp:Label=Red -XMP-dc:Subject=fire "
                         "-XMP-lr:HierarchicalSubject='Places|Moscow' -XMP-photoshop:Headline=Old "
                         "-XMP-dc:Title-de=Feuer -Photoshop:IPTCDigest=new -IPTC:Headline=Old");
       }},
  };
  for (const auto& c : cases)
    Check(c);
}

}  // namespace
}  // namespace kovra
