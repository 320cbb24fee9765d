// The bytes Kovra writes, pinned: for every real-world fixture, every
// reproducer and a few made files with odd marker structure, the saved file
// and the upload copy are reduced to their size and a 64-bit FNV-1a digest
// and compared with the values the program gave when they were taken. A
// change of how files are read and rebuilt must leave every one of them as it
// is; a change that means to write other bytes updates the table and says why.
// (The upload copies carry the program's version in IPTC 2:70.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/kovra_errors.h"
#include "metadata/kovra_image.h"
#include "model/kovra_photo.h"
#include "tests/model/model_test_util.h"
#include "tests/support/kovra_test_jpeg.h"
#include "upload/kovra_upload_copy.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::SetAllFields;
using test::TBytes;

std::string Digest(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const std::uint8_t b : bytes) {
    hash ^= b;
    hash *= 1099511628211ull;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%zu:%016llx", bytes.size(),
                static_cast<unsigned long long>(hash));
  return text;
}

std::unique_ptr<TKovraSettings> Settings() {
  auto settings = std::make_unique<TKovraSettings>("en");
  settings->LoadEmptyItemsFromDefaults();
  settings->AuthorSettingsList().Items(0).AuthorNameEng = "Ivan";
  settings->AuthorSettingsList().Items(0).AuthorFamilyEng = "Petrov";
  return settings;
}

// What a step gave: the digest of the bytes, or the error it raised.
template <typename Step>
std::string Outcome(Step step) {
  try {
    return Digest(step());
  } catch (const EKovraError& e) {
    return std::string("error ") + e.what();
  }
}

TBytes UploadCopyOf(TPhoto& photo) {
  TUploadPhoto taken = TakeUploadPhoto(photo);
  std::vector<std::uint8_t> buffer;
  const TUploadCopy copy = BuildUploadCopy(taken, buffer);
  TBytes bytes;
  for (const auto& part : copy.Parts())
    bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

// A thumbnail for a photo without one, where the picture decodes.
bool GiveThumbnail(TPhoto& photo) {
  if (!photo.ExifData().GetThumbnail().Empty())
    return false;
  try {
    photo.CreateThumbnailFromFile(160, 120);
  } catch (const EImageError&) {
    return false;
  }
  return true;
}

// Every way the program writes a file, run over one input: the upload copy
// of the photo as loaded, the save of every field, the copy after that save,
// a stored generated thumbnail alone (as a photo stores it when it goes),
// and a save that carries a generated thumbnail.
std::string WrittenBytes(const TBytes& input, const fs::path& file) {
  const auto settings = Settings();
  std::string result;
  const auto load = [&]() -> std::unique_ptr<TPhoto> {
    test::WriteFile(file, input);
    try {
      return std::make_unique<TPhoto>(file.string(), *settings);
    } catch (const EKovraError& e) {
      result = std::string("load error ") + e.what();
      return nullptr;
    }
  };
  auto photo = load();
  if (!photo)
    return result;
  result += "copy " + Outcome([&] { return UploadCopyOf(*photo); });
  SetAllFields(*photo);
  result += "; save " + Outcome([&] {
              photo->WritePropertiesToFileData();
              return test::ReadFile(file);
            });
  result += "; copy after save " + Outcome([&] { return UploadCopyOf(*photo); });

  photo = load();
  if (GiveThumbnail(*photo)) {
    result += "; thumbnail " + Outcome([&] {
                photo->SaveThumbnail();
                return test::ReadFile(file);
              });
    photo = load();
    GiveThumbnail(*photo);
    photo->SetHeadlineEng("Fire");
    result += "; save with thumbnail " + Outcome([&] {
                photo->WritePropertiesToFileData();
                return test::ReadFile(file);
              });
  }
  return result;
}

TBytes Insert(const TBytes& jpeg, std::size_t at, const TBytes& raw) {
  TBytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(at));
  out.insert(out.end(), raw.begin(), raw.end());
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at), jpeg.end());
  return out;
}

// The offset of the n-th segment with that marker (its FF).
std::size_t OffsetOf(const TBytes& jpeg, std::uint8_t marker, int n = 0) {
  for (const auto& s : test::WalkSegments(jpeg))
    if (s.code == marker && n-- == 0)
      return s.offset;
  ADD_FAILURE() << "no segment " << int(marker);
  return 2;
}

TBytes IptcApp13(const std::string& headline) {
  return test::AdobeApp13({test::AdobeBlockBytes(
      0x0404, "",
      test::Concat({test::IptcDataset(1, 90, "\x1B%G"), test::IptcDataset(2, 105, headline)}))});
}

TBytes ExifApp1() {
  // IFD0 with one entry (Make, "Kovra"), little-endian.
  const TBytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x0F, 0x01, 2,   0,   6,   0,
                       0,   0,   26, 0, 0, 0, 0, 0, 0, 0, 'K',  'o',  'v', 'r', 'a', 0};
  return test::JpegSegment(0xE1, test::Concat({test::Bytes(std::string("Exif\0\0", 6)), tiff}));
}

TBytes XmpApp1(const std::string& xml) {
  return test::JpegSegment(0xE1, test::Concat({test::Bytes("http://ns.adobe.com/xap/1.0/"),
                                               TBytes{0}, test::Bytes(xml)}));
}

struct TSample {
  std::string name;
  TBytes bytes;
};

// Made files for the paths real photos rarely take.
std::vector<TSample> MadeSamples() {
  const TBytes plain = test::MakeTestJpeg(48, 32);
  const TBytes bare = test::MakeTestJpeg(40, 24, false);
  std::vector<TSample> samples;
  samples.push_back({"plain JFIF", plain});
  samples.push_back(
      {"fill bytes in front of markers",
       Insert(Insert(plain, OffsetOf(plain, 0xC0), {0xFF, 0xFF}), OffsetOf(plain, 0xDB), {0xFF})});
  // Behind the frame header, so that the photo still gets its size.
  samples.push_back({"junk between the segments",
                     Insert(plain, OffsetOf(plain, 0xC4),
                            test::Concat({test::Bytes("junk"), ExifApp1(), IptcApp13("after")}))});
  samples.push_back({"end of image inside the headers",
                     Insert(plain, OffsetOf(plain, 0xC4),
                            test::Concat({TBytes{0xFF, 0xD9}, IptcApp13("behind the end")}))});
  samples.push_back({"stand-alone markers in the headers",
                     Insert(bare, OffsetOf(bare, 0xC4), {0xFF, 0xD0, 0xFF, 0x01, 0xFF, 0xD8})});
  samples.push_back(
      {"metadata behind the tables",
       Insert(bare, OffsetOf(bare, 0xC4),
              test::Concat({IptcApp13("late"), ExifApp1(),
                            XmpApp1("<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                                    "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/>"
                                    "</x:xmpmeta>"),
                            test::JpegSegment(0xE0, "JFIF late"), test::JpegSegment(0xFE, "c")}))});
  samples.push_back(
      {"APP13 without the Photoshop header and a second Exif",
       Insert(plain, OffsetOf(plain, 0xDB),
              test::Concat({test::JpegSegment(0xED, "not Photoshop"), ExifApp1(), ExifApp1()}))});
  samples.push_back({"XMP that is not XML",
                     Insert(plain, OffsetOf(plain, 0xDB), XmpApp1("<x:xmpmeta><rdf:RDF"))});
  const auto sos = test::WalkSegments(bare).back();
  TBytes cut_after_headers(bare.begin(), bare.begin() + static_cast<std::ptrdiff_t>(sos.offset));
  samples.push_back({"ends in front of the scan", cut_after_headers});
  TBytes stuffed(bare.begin(),
                 bare.begin() + static_cast<std::ptrdiff_t>(sos.offset + 4 + sos.data.size()));
  for (int i = 0; i < 20; ++i)
    stuffed.insert(stuffed.end(), {0xFF, 0x00});
  stuffed.insert(stuffed.end(), {0x12, 0x34, 0xFF, 0xD9});
  samples.push_back({"stuffed bytes after the scan header", stuffed});
  return samples;
}

std::vector<TSample> AllSamples() {
  std::vector<TSample> samples;
  for (const fs::path& folder :
       {fs::path(KOVRA_FIXTURES_DIR), fs::path(KOVRA_FIXTURES_DIR) / ".." / "repro"}) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() != ".md")
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files)
      samples.push_back({f.filename().string(), test::ReadFile(f)});
  }
  for (TSample& s : MadeSamples())
    samples.push_back(std::move(s));
  return samples;
}

// Taken from the program before the JPEG head was read into one model. Since
// then, a generated thumbnail brings IFD1 the resolution tags cameras write
// (52 bytes more where IFD1 had none), and the junk sample's copy is made.
const std::vector<std::pair<std::string, std::string>> kPinned = {
    {"app13-iptc-between-resources.jpg",
     "copy 18378:7ce8516cf0431639; save 18862:b23b67cc215e3011; copy after save "
     "18876:dec6fe453dc45a17"},
    {"apple-makernote-bigendian.jpg",
     "copy 2783:c880fff38ff2dfcd; save 5587:70ae1223042c53c1; copy after save "
     "5619:f22c23d930616c7d; thumbnail 3686:2ddbb2b71fae2794; save with thumbnail "
     "6132:20c3f5e9ce0bd20d"},
    {"canon-makernote.jpg",
     "copy 8737:d098092784369936; save 11541:fd5ad7b703c7250a; copy after save "
     "11573:71e800f05cf27002; thumbnail 9640:f0d11e1eb5bba453; save with thumbnail "
     "12086:713c66eeec721ac9"},
    {"iptc-latin1-trailer.jpg",
     "copy 2878:d9bbd9c6d90aef68; save 5621:509df8ea97db2593; copy after save "
     "5536:9ebe33d68bf393d0; thumbnail 5309:0d28000dbac07003; save with thumbnail "
     "7722:04e1fb948c12fc63"},
    {"iptc-utf8-xmp.jpg",
     "copy 13558:622f24437c7cf76e; save 14207:379c9a989a287837; copy after save "
     "14219:dd147c0caa3dd582; thumbnail 15596:1162d5e533371e63; save with thumbnail "
     "15879:741ad1df6378762f"},
    {"iptc-xmp-mwg.jpg",
     "copy 2274:c5cb59998bfc4fe1; save 3624:a3f6f1560563d540; copy after save "
     "3642:6d735d0817071fb6; thumbnail 3215:194db1e531fc98a9; save with thumbnail "
     "4481:d46b1cda27488201"},
    {"iptc-xmp-trailer.jpg",
     "copy 3450:98b0650af1298116; save 4612:2bc782d72024377f; copy after save "
     "4644:e95ae1cecfdd35f2; thumbnail 4401:db53bcf69c85dec8; save with thumbnail "
     "5238:d898ca0600ef8319"},
    {"nikon-makernote-bigendian.jpg",
     "copy 4139:efcd0f2e9921e48d; save 6963:77b01a14aebdcdff; copy after save "
     "6977:2d49588997588aa0; thumbnail 6591:412cfe72cc5bd1c8; save with thumbnail "
     "9039:3e6d664ce1dd19c9"},
    {"progressive-small.jpg",
     "copy 1627:5faae99684e69694; save 4252:cff5b84bc4918eae; copy after save "
     "4266:7e5f15a39cadc07f"},
    {"truncated-canon.jpg", "load error Stream read error"},
    {"two-app13-both-iptc.jpg",
     "copy 26990:c7ea61a2ba0a2ee1; save 27496:643ecc25cef03dd3; copy after save "
     "27508:ddaf64521b6f976f"},
    {"xmp-without-xpacket.jpg",
     "copy 3190:9181303cf7d61ed5; save 44493:4017fb3aa41e0ac7; copy after save "
     "5770:94c8ef21527b3cdc; thumbnail 42860:d6055f35c98bbcf4; save with thumbnail "
     "45050:f25e421d03caf952"},
    {"xmp-xapmeta-iptc.jpg",
     "copy 41505:bcfc842f6a479b42; save 38069:c9ede38db51f45bb; copy after save "
     "38083:17a4b3c27473e9e0"},
    {"exif-thumbnail-grows.bin", "load error Cannot decode JPEG image: Premature end of JPEG file"},
    {"plain JFIF",
     "copy 1019:2b194fd9b303b2fa; save 3644:f13f1582c4d0a097; copy after save "
     "3658:fc26c7ba34513e4d; thumbnail 3119:353c957d5188c33c; save with thumbnail "
     "5151:07bae595b352cfc9"},
    {"fill bytes in front of markers",
     "copy 1019:2b194fd9b303b2fa; save 3647:addd742f313f2b1e; copy after save "
     "3658:fc26c7ba34513e4d; thumbnail 3122:593dcfe47cff41d5; save with thumbnail "
     "5154:64ea86dc89683c70"},
    // The upload copy skips the stray bytes to the next marker, as the
    // stripped copy always meant to; the copy used to be refused ("Marker
    // expected") because only the head up to the stray bytes was looked at.
    {"junk between the segments",
     "copy 1019:32e7ba3a83d35ad2; save 3738:9cdfe36c1b37f585; copy after save "
     "3676:826d1b21c183b2ac; thumbnail 3213:7d73ec5e5ffc8736; save with thumbnail "
     "5245:13b6060f66b96213"},
    {"end of image inside the headers",
     "copy 1079:acd3a9205b36da12; save 3704:e35e0ee35395d187; copy after save "
     "3718:01567ce09dddd3a1"},
    {"stand-alone markers in the headers",
     "copy 955:927bd6b4886b3f17; save 3568:80444f53e906c120; copy after save "
     "3594:61bd5fc6806766e4"},
    {"metadata behind the tables",
     "copy 1012:9500552c7a59ef10; save 3622:47f331bdaaf4ffb8; copy after save "
     "3641:d9fc873ad7a2643d; thumbnail 2887:d7e5f9ab1eb5598e; save with thumbnail "
     "4871:2a3b0172cfb80b9f"},
    {"APP13 without the Photoshop header and a second Exif",
     "copy 1078:f5d873ae930f8a9a; save 3745:1660b8dbfe7552f7; copy after save "
     "3717:940f656536a6fbb3; thumbnail 3196:b8c5b2e6de980fba; save with thumbnail "
     "5228:ec5c4100f3954e19"},
    {"XMP that is not XML",
     "copy 1071:bb625262316545a4; save 3644:f13f1582c4d0a097; copy after save "
     "3658:fc26c7ba34513e4d; thumbnail 3171:01e69b424244bee2; save with thumbnail "
     "5151:07bae595b352cfc9"},
    {"ends in front of the scan", "load error Stream read error"},
    {"stuffed bytes after the scan header",
     "copy 705:e1e6365da9dd3632; save 3312:8a02a7db8b12706d; copy after save "
     "3344:6ffa53ca8bc69651"},
};

TEST(WrittenBytes, SavesAndUploadCopiesKeepTheirBytes) {
  test::TTempDir dir;
  std::map<std::string, std::string> pinned(kPinned.begin(), kPinned.end());
  std::string table;
  for (const TSample& sample : AllSamples()) {
    SCOPED_TRACE(sample.name);
    const std::string got = WrittenBytes(sample.bytes, dir / "photo.jpg");
    table += "    {\"" + sample.name + "\",\n     \"" + got + "\"},\n";
    EXPECT_EQ(got, pinned[sample.name]);
  }
  // The whole table as it stands, to paste above when a change is meant.
  if (HasFailure())
    std::printf("%s", table.c_str());
  EXPECT_GE(pinned.size(), 13u + 1u + MadeSamples().size());
}

}  // namespace
}  // namespace kovra
