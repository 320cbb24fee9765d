// A photo whose file another program changed after it was loaded: the save
// writes the user's edits onto the file as it is now, and refuses to write
// onto another picture until the user takes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/kovra_errors.h"
#include "metadata/kovra_image.h"
#include "model/kovra_photo.h"
#include "tests/model/model_test_util.h"
#include "tests/support/kovra_test_jpeg.h"
#include "tests/support/kovra_test_peers.h"

namespace kovra {
namespace {

using test::TBytes;
using test::Values;
using V = std::vector<std::string>;

class PhotoChangedOnDisk : public ::testing::Test {
 protected:
  void SetUp() override { settings_ = test::DefaultSettings(); }

  std::filesystem::path Made(const TBytes& bytes) {
    const auto file = dir_ / "photo.jpg";
    test::WriteFile(file, bytes);
    return file;
  }
  static void Exiftool(const std::filesystem::path& file, const std::string& arguments) {
    const auto r = test::RunTool("exiftool -q -charset iptc=UTF8 " + arguments + " " +
                                 test::ShellQuote(file) + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.output;
  }
  // Another picture with the same frame and the same length of image data:
  // one byte of its scan differs.
  static TBytes Repainted(TBytes jpeg) {
    const std::size_t scan = jpeg.size() - test::ScanData(jpeg).size();
    std::size_t at = scan + 2 + (std::size_t{jpeg[scan + 2]} << 8 | jpeg[scan + 3]) + 4;
    while (jpeg[at] == 0xFF || jpeg[at] == 0x00 || jpeg[at] == 0xFE)
      ++at;
    jpeg[at] ^= 0x01;
    return jpeg;
  }

  std::unique_ptr<TKovraSettings> settings_;
  test::TTempDir dir_;
};

// Another program changes the metadata while the photo is loaded (replacing
// the file or writing it in place); the user edits some fields and saves. The
// fields the user edited win; every other field and every block are the
// other program's.
TEST_F(PhotoChangedOnDisk, TheUsersEditsGoOntoWhatAnotherProgramWrote) {
  KOVRA_NEED_PEER("exiftool");
  struct TCase {
    const char* name;
    std::string exiftool;                        // what the other program does meanwhile
    std::function<void(TPhoto&)> edit;           // what the user changes
    std::vector<std::pair<std::string, V>> now;  // tags after the save
  };
  const std::vector<TCase> cases = {
      {"keywords and the camera model changed, the headline typed",
       "-overwrite_original -IPTC:Keywords=storm -XMP-dc:Subject=storm -EXIF:Model=NewCam",
       [](TPhoto& p) { p.SetHeadlineEng("Typed"); },
       {{"IPTC:Keywords", {"storm"}},
        {"XMP-dc:Subject", {"storm"}},
        {"IFD0:Model", {"NewCam"}},
        {"IPTC:Headline", {"Typed"}},
        {"IPTC:City", {"Oldtown"}}}},
      {"written in place",
       "-overwrite_original_in_place -IPTC:Keywords=storm -XMP-dc:Subject=storm "
       "-EXIF:Model=NewCam",
       [](TPhoto& p) { p.SetHeadlineEng("Typed"); },
       {{"IPTC:Keywords", {"storm"}}, {"IFD0:Model", {"NewCam"}}, {"IPTC:Headline", {"Typed"}}}},
      {"the same fields edited on both sides",
       "-overwrite_original -IPTC:Keywords=storm -XMP-dc:Subject=storm -IPTC:City=Elsewhere "
       "-XMP-photoshop:City=Elsewhere -EXIF:Model=NewCam",
       [](TPhoto& p) {
         p.SetKeywordsEng("fire, smoke");
         p.SetHeadlineEng("Typed");
       },
       {{"IPTC:Keywords", {"fire, smoke"}},
        {"IFD0:Model", {"NewCam"}},
        {"IPTC:City", {"Elsewhere"}},
        {"IPTC:Headline", {"Typed"}}}},
      {"a field the other program removed stays removed",
       "-overwrite_original -IPTC:City= -XMP-photoshop:City= -EXIF:Model=NewCam",
       [](TPhoto& p) { p.SetHeadlineEng("Typed"); },
       {{"IPTC:City", {}}, {"XMP-photoshop:City", {"", ""}}, {"IPTC:Headline", {"Typed"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = Made(test::MakeTestJpeg(48, 32));
    Exiftool(
        file,
        "-overwrite_original -IPTC:Keywords=old -IPTC:City=Oldtown -XMP-photoshop:City=Oldtown "
        "-EXIF:Model=OldCam");
    const TBytes old_scan = test::ScanData(test::ReadFile(file));
    TPhoto photo(file.string(), *settings_);
    ASSERT_EQ(photo.KeywordsEng().Items(), V{"old"});
    c.edit(photo);
    EXPECT_FALSE(photo.FileChangedOnDisk());
    Exiftool(file, c.exiftool);
    EXPECT_TRUE(photo.FileChangedOnDisk());
    photo.WritePropertiesToFileData();
    EXPECT_FALSE(photo.IsModified());
    EXPECT_FALSE(photo.FileChangedOnDisk()) << "the saved file is the photo's";
    const auto tags = test::ExiftoolTags(file);
    for (const auto& [tag, values] : c.now)
      EXPECT_EQ(Values(tags, tag), values) << tag;
    EXPECT_EQ(test::ScanData(test::ReadFile(file)), old_scan);
    // The photo shows the file's values too, and a second save changes
    // nothing more.
    const TBytes once = test::ReadFile(file);
    photo.SetHeadlineEng("Typed!");
    photo.SetHeadlineEng("Typed");
    photo.WritePropertiesToFileData();
    EXPECT_EQ(test::ReadFile(file), once);
  }
}

// The file now holds another picture: nothing is written until the user
// takes it; then the fields go onto the new picture, with its size.
TEST_F(PhotoChangedOnDisk, AnotherPictureIsNotWrittenOnto) {
  const TBytes first = test::MakeTestJpeg(48, 32);
  const struct {
    const char* name;
    TBytes other;
    int width, height;
  } cases[] = {
      {"another size", test::MakeTestJpeg(40, 64), 40, 64},
      {"the same frame, other image data", Repainted(first), 48, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = Made(first);
    TPhoto photo(file.string(), *settings_);
    photo.SetHeadlineEng("Typed");
    test::WriteFile(dir_ / "other.jpg", c.other);
    std::filesystem::rename(dir_ / "other.jpg", file);
    EXPECT_THROW(photo.WritePropertiesToFileData(), EPictureChanged);
    EXPECT_EQ(test::ReadFile(file), c.other) << "nothing written";
    EXPECT_TRUE(photo.IsModified());
    EXPECT_EQ(photo.HeadlineEng(), "Typed");
    EXPECT_EQ(photo.Width(), 48);

    photo.TakeNewPicture();
    EXPECT_EQ(photo.Width(), c.width);
    EXPECT_EQ(photo.Height(), c.height);
    EXPECT_EQ(photo.HeadlineEng(), "Typed");
    EXPECT_TRUE(photo.IsModified());
    photo.WritePropertiesToFileData();
    const TBytes saved = test::ReadFile(file);
    EXPECT_EQ(test::ScanData(saved), test::ScanData(c.other));
    TPhoto again(file.string(), *settings_);
    EXPECT_EQ(again.HeadlineEng(), "Typed");
  }
}

// A thumbnail generated for the old picture is never written into the new
// one: the save (after the user took the new picture) makes it again, and
// the background write of thumbnails refuses another picture and follows a
// file whose metadata another program changed.
TEST_F(PhotoChangedOnDisk, AGeneratedThumbnailFollowsThePicture) {
  const int tw = settings_->ThumbWidth(), th = settings_->ThumbHeight();
  const TBytes wide = test::MakeTestJpeg(320, 160);
  const TBytes tall = test::MakeTestJpeg(160, 320);
  auto thumbnail_of = [&](const TBytes& jpeg) {
    const auto file = dir_ / "reference.jpg";
    test::WriteFile(file, jpeg);
    TPhoto photo(file.string(), *settings_);
    photo.CreateThumbnailFromFile(tw, th);
    const auto data = photo.ExifData().GetThumbnail().Data();
    return TBytes(data.begin(), data.end());
  };
  const TBytes tall_thumbnail = thumbnail_of(tall);
  ASSERT_NE(thumbnail_of(wide), tall_thumbnail);

  {  // the save, after the user took the new picture
    const auto file = Made(wide);
    TPhoto photo(file.string(), *settings_);
    photo.CreateThumbnailFromFile(tw, th);
    photo.SetHeadlineEng("Typed");
    test::WriteFile(file, tall);
    EXPECT_THROW(photo.WritePropertiesToFileData(), EPictureChanged);
    photo.TakeNewPicture();
    photo.WritePropertiesToFileData();
    TPhoto again(file.string(), *settings_);
    const auto data = again.ExifData().GetThumbnail().Data();
    EXPECT_EQ(TBytes(data.begin(), data.end()), tall_thumbnail);
  }
  {  // the background write, another picture: nothing is written
    settings_->SetSaveThumb(true);
    const auto file = Made(wide);
    {
      TPhoto photo(file.string(), *settings_);
      photo.CreateThumbnailFromFile(tw, th);
      test::WriteFile(file, tall);
      EXPECT_THROW(photo.SaveThumbnail(), EPictureChanged);
      EXPECT_TRUE(photo.ThumbnailCreated());
    }  // and the destructor writes nothing either
    EXPECT_EQ(test::ReadFile(file), tall);
  }
  if (test::UsePeer("exiftool")) {  // the background write, metadata changed
    const auto file = Made(wide);
    {
      TPhoto photo(file.string(), *settings_);
      photo.CreateThumbnailFromFile(tw, th);
      Exiftool(file, "-overwrite_original -IPTC:Keywords=storm -EXIF:Model=NewCam");
    }
    const auto tags = test::ExiftoolTags(file);
    EXPECT_EQ(Values(tags, "IPTC:Keywords"), V{"storm"});
    EXPECT_EQ(Values(tags, "IFD0:Model"), V{"NewCam"});
    TPhoto again(file.string(), *settings_);
    EXPECT_FALSE(again.ExifData().GetThumbnail().Empty());
  }
}

}  // namespace
}  // namespace kovra
