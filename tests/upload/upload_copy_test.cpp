// The upload copy built away from the photo equals the copy built from the
// photo's own blocks, and the photo's file stays as it was.
#include "upload/kovra_upload_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/kovra_byte_source.h"
#include "base/kovra_errors.h"
#include "metadata/kovra_jpeg_assembler.h"
#include "model/kovra_photo.h"
#include "tests/support/kovra_test_jpeg.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<TKovraSettings> Settings() {
  auto settings = std::make_unique<TKovraSettings>("en");
  settings->LoadEmptyItemsFromDefaults();
  return settings;
}

std::vector<std::uint8_t> Joined(const TUploadCopy& copy) {
  std::vector<std::uint8_t> bytes;
  for (const auto& part : copy.Parts())
    bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

// The copy made from the photo itself: its own blocks, stamped, assembled
// over the whole file.
std::vector<std::uint8_t> FromThePhoto(TPhoto& photo) {
  const std::vector<std::uint8_t> file = test::ReadFile(photo.FileName());
  TMemorySource source(file);
  const TJpegHead head(source, TJpegPolicy::UploadCopy);
  StampUploadIPTC(photo.IPTCData());
  TJpegPayloads payloads = photo.PayloadsForCopy();
  TByteStream iptc;
  photo.IPTCData().SaveToStream(iptc);
  payloads.ReplaceIPTC = true;
  payloads.IPTC = iptc.TakeBytes();
  std::vector<std::uint8_t> copy = AssembleJpegHead(head, payloads);
  copy.insert(copy.end(), file.begin() + static_cast<std::ptrdiff_t>(head.TailOffset()),
              file.end());
  return copy;
}

// Each file is loaded twice: one photo's copy is made from the photo
// directly, the other's through TakeUploadPhoto and BuildUploadCopy. `edit`
// runs on both first. Returns
// false, comparing nothing, for a file the program cannot load as a photo.
bool ExpectSameCopy(const fs::path& file, const std::function<void(TPhoto&)>& edit) {
  const auto settings = Settings();
  const std::vector<std::uint8_t> original = test::ReadFile(file);
  std::unique_ptr<TPhoto> reference, photo;
  try {
    reference = std::make_unique<TPhoto>(file.string(), *settings);
    photo = std::make_unique<TPhoto>(file.string(), *settings);
  } catch (const EKovraError&) {
    return false;
  }
  edit(*reference);
  edit(*photo);
  const std::vector<std::uint8_t> on_disk = test::ReadFile(file);
  const std::vector<std::uint8_t> expected = FromThePhoto(*reference);

  TUploadPhoto taken = TakeUploadPhoto(*photo);
  EXPECT_EQ(taken.MetadataError, "");
  bool stamped = false;
  std::vector<std::uint8_t> buffer;
  const TUploadCopy copy = BuildUploadCopy(taken, buffer, &stamped);
  EXPECT_TRUE(stamped);
  EXPECT_EQ(Joined(copy), expected);
  EXPECT_EQ(copy.Size(), expected.size());
  EXPECT_EQ(test::ScanData(Joined(copy)), test::ScanData(original));
  EXPECT_EQ(taken.IPTC.GetApplicationString(65), "Kovra");
  EXPECT_EQ(taken.IPTC.GetApplicationString(70), "1.5");
  // Building the copy only reads the file.
  EXPECT_EQ(test::ReadFile(file), on_disk);
  return true;
}

class UploadCopyTest : public ::testing::Test {
 protected:
  test::TTempDir dir_;
};

TEST_F(UploadCopyTest, SameAsFromThePhotoForRealWorldFiles) {
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(KOVRA_FIXTURES_DIR)) {
    if (entry.path().extension() != ".jpg")
      continue;
    SCOPED_TRACE(entry.path().filename().string());
    // A copy in the test's folder: the photo's own save below writes into it.
    const fs::path file = dir_ / entry.path().filename().string();
    fs::copy_file(entry.path(), file);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    if (ExpectSameCopy(file, [](TPhoto&) {}))
      ++compared;
  }
  EXPECT_GE(compared, 10);
}

TEST_F(UploadCopyTest, SameAsFromThePhotoAfterTheFieldsWereWritten) {
  struct Case {
    const char* what;
    test::TBytes file;
  };
  const std::vector<Case> cases = {
      {"plain JFIF file", test::MakeTestJpeg(320, 240)},
      {"no JFIF segment", test::MakeTestJpeg(64, 48, false)},
      {"APP13 without IPTC",
       test::InsertAfterSoi(
           test::MakeTestJpeg(80, 60),
           {test::AdobeApp13({test::AdobeBlockBytes(0x03ED, "", test::Bytes("resolution"))})})},
      {"comment and ICC segments",
       test::InsertAfterSoi(test::MakeTestJpeg(96, 64), {test::JpegSegment(0xE2, "ICC_PROFILE"),
                                                         test::JpegSegment(0xFE, "c")})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir_ / "photo.jpg";
    test::WriteFile(file, c.file);
    {
      const auto settings = Settings();
      TPhoto writer(file.string(), *settings);
      writer.SetHeadlineEng("Fire in Moscow");
      writer.SetCaptionNat("Пожар на складе");
      writer.SetKeywordsEng("fire, moscow");
      writer.SetDateCreated(EncodeDate(2026, 12, 14));
      writer.WritePropertiesToFileData();
    }
    EXPECT_TRUE(ExpectSameCopy(file, [](TPhoto& photo) { photo.SetCityEng("Moscow"); }));
    EXPECT_TRUE(ExpectSameCopy(file, [](TPhoto& photo) {
      // Fields written again into the photo's blocks, as a save does.
      photo.SetHeadlineEng("Fire in Moscow, day two");
      photo.WritePropertiesToFileData();
    }));
  }
}

TEST_F(UploadCopyTest, FilesThatAreNoJpegAreRefusedBeforeTheStamp) {
  struct Case {
    const char* what;
    std::string name;
    test::TBytes bytes;
  };
  const std::vector<Case> cases = {
      {"text", "text.jpg", test::Bytes("no picture here")},
      {"empty", "empty.jpg", {}},
      {"missing", "missing.jpg", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir_ / c.name;
    if (c.what != std::string("missing"))
      test::WriteFile(file, c.bytes);
    TUploadPhoto photo;
    photo.FileName = file.string();
    bool stamped = true;
    std::vector<std::uint8_t> buffer;
    EXPECT_THROW(BuildUploadCopy(photo, buffer, &stamped), EKovraError);
    EXPECT_FALSE(stamped);
    EXPECT_EQ(photo.IPTC.GetApplicationString(65), "");
  }
}

TEST(StampUploadIPTC, ProgramVersionAndDigitalCreationDate) {
  struct Case {
    const char* what;
    TDateTime created, digital;
    TDateTime expected_digital;
  };
  const TDateTime day = EncodeDate(2026, 12, 14);
  const TDateTime other = EncodeDate(2020, 1, 2);
  const Case cases[] = {
      {"digital date unset: the date created", day, 0, day},
      {"digital date set: kept", day, other, other},
      {"neither set", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TIPTCData iptc;
    iptc.SetApplicationString(65, "Other program");
    iptc.SetDate(kIPTCDateCreatedIndex, c.created);
    iptc.SetDate(kIPTCDigitalCreationDateIndex, c.digital);
    StampUploadIPTC(iptc);
    EXPECT_EQ(iptc.GetApplicationString(65), "Kovra");
    EXPECT_EQ(iptc.GetApplicationString(70), "1.5");
    EXPECT_EQ(iptc.GetDate(kIPTCDigitalCreationDateIndex), c.expected_digital);
    EXPECT_EQ(iptc.GetDate(kIPTCDateCreatedIndex), c.created);
  }
}

}  // namespace
}  // namespace kovra
