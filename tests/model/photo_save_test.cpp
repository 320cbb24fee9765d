// Saving streams: only the head of a photo is read and rebuilt in memory and
// the image data is copied from the old file. The bytes must be exactly those
// of the rebuild over the whole file held in memory, on real-world files and
// on files made to take every path (large, with trailing data, with a head
// larger than the first read).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/kovra_errors.h"
#include "metadata/kovra_image.h"
#include "model/kovra_photo.h"
#include "tests/metadata/jpeg_test_util.h"
#include "tests/model/model_test_util.h"
#include "tests/support/kovra_test_jpeg.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::TBytes;

// A photo whose compressed data runs to a few megabytes: noise does not compress.
TBytes NoisyJpeg(int width, int height) {
  TPicture picture;
  picture.width = picture.source_width = width;
  picture.height = picture.source_height = height;
  picture.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  std::uint32_t x = 2463534242u;
  for (auto& b : picture.rgb) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return EncodeJpeg(picture, 95);
}

struct TSample {
  std::string name;
  TBytes bytes;
};

std::vector<TSample> Samples() {
  std::vector<TSample> samples;
  for (const auto& entry : fs::directory_iterator(KOVRA_FIXTURES_DIR))
    if (entry.path().extension() == ".jpg")
      samples.push_back({entry.path().filename().string(), test::ReadFile(entry.path())});
  std::sort(samples.begin(), samples.end(),
            [](const TSample& a, const TSample& b) { return a.name < b.name; });

  const TBytes small = test::MakeTestJpeg(32, 32);
  const TBytes big = NoisyJpeg(1200, 900);
  samples.push_back({"large photo", big});
  TBytes trailing = small;
  trailing.resize(trailing.size() + 3 * 1024 * 1024 + 7, 0xA5);  // data after the end marker
  samples.push_back({"trailing data", trailing});
  // Segments in front of the image data worth more than the first read of the head.
  std::vector<TBytes> fillers;
  for (int i = 0; i < 6; ++i)
    fillers.push_back(test::JpegSegment(0xE2, std::string(60000, static_cast<char>('a' + i))));
  samples.push_back({"large head", test::InsertSegments(big, 2,
                                                        {fillers[0], fillers[1], fillers[2],
                                                         fillers[3], fillers[4], fillers[5]})});
  // Stuffed FF 00 pairs right behind the scan header, which look like
  // markers: they are image data, copied as they are.
  const auto segments = test::WalkSegments(small);
  const auto& sos = segments.back();
  TBytes stuffed(small.begin(),
                 small.begin() + static_cast<std::ptrdiff_t>(sos.offset + 4 + sos.data.size()));
  for (int i = 0; i < 40; ++i)
    stuffed.insert(stuffed.end(), {0xFF, 0x00});
  stuffed.insert(stuffed.end(), {0x12, 0x34, 0xFF, 0xD9});
  samples.push_back({"stuffed bytes after the scan header", stuffed});
  return samples;
}

// A generated thumbnail where the image decodes (some real-world files are
// damaged behind their headers).
template <typename Make>
void TryThumbnail(Make make) {
  try {
    make();
  } catch (const EImageError&) {
  }
}

// A file cut short inside its headers cannot be loaded, so it is never saved.
bool Loads(const fs::path& file) {
  try {
    TJpegMetadata blocks;
    test::LoadBlocks(file, blocks);
  } catch (const EReadError&) {
    return false;
  }
  return true;
}

class PhotoSave : public ::testing::Test {
 protected:
  test::TTempDir dir;
};

TEST_F(PhotoSave, StreamedSaveGivesTheBytesOfTheWholeFileRewrite) {
  auto settings = test::DefaultSettings();
  settings->AuthorSettingsList().Items(0).AuthorNameEng = "Ivan";
  for (const TSample& sample : Samples()) {
    SCOPED_TRACE(sample.name);
    const fs::path file = dir / "photo.jpg";
    test::WriteFile(file, sample.bytes);
    if (!Loads(file))
      continue;
    TPhoto photo(file.string(), *settings);
    photo.SetHeadlineEng("Fire in Moscow");
    photo.SetHeadlineNat("Пожар в Москве");
    photo.SetKeywordsEng("fire, moscow");
    if (photo.ExifData().GetThumbnail().Empty())
      TryThumbnail([&] { photo.CreateThumbnailFromFile(160, 120); });
    photo.WritePropertiesToFileData();
    const TBytes saved = test::ReadFile(file);
    // The blocks now hold what was written; the same rebuild over the whole
    // original in memory is the reference.
    const TBytes whole = test::Rebuilt(sample.bytes, photo.Metadata());
    EXPECT_TRUE(saved == whole) << saved.size() << " bytes, " << whole.size() << " expected";
    EXPECT_EQ(photo.FileSize(), static_cast<std::int64_t>(saved.size()));
    EXPECT_EQ(test::ScanData(saved), test::ScanData(sample.bytes));
  }
}

TEST_F(PhotoSave, EachBlockSavedAloneStreamsToo) {
  for (const TSample& sample : Samples()) {
    SCOPED_TRACE(sample.name);
    const fs::path file = dir / "photo.jpg";
    // The Exif block with a generated thumbnail, as a photo stores it when it goes.
    test::WriteFile(file, sample.bytes);
    if (!Loads(file))
      continue;
    TJpegMetadata exif;
    test::LoadBlocks(file, exif);
    TryThumbnail([&] {
      exif.Exif.CreateThumbnail(DecodeJpegForThumbnail(sample.bytes, 160, 120), 160, 120);
    });
    test::SaveBlocks(file, exif, test::TRewrite::App1);
    EXPECT_TRUE(test::ReadFile(file) == test::Rebuilt(sample.bytes, exif, test::TRewrite::App1));

    test::WriteFile(file, sample.bytes);
    TJpegMetadata iptc;
    test::LoadBlocks(file, iptc);
    iptc.IPTC.SetApplicationString(iptc::kHeadline, "Headline");
    test::SaveBlocks(file, iptc, test::TRewrite::IPTC);
    EXPECT_TRUE(test::ReadFile(file) == test::Rebuilt(sample.bytes, iptc, test::TRewrite::IPTC));
  }
}

TEST_F(PhotoSave, FilesWithoutACleanHeadFailAsTheRebuildInMemoryDoes) {
  const TBytes small = test::MakeTestJpeg(32, 32);
  const struct {
    const char* name;
    TBytes bytes;
  } cases[] = {
      {"no JPEG", test::Bytes("plain text, no photo")},
      {"cut inside its headers", TBytes(small.begin(), small.begin() + 30)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / "photo.jpg";
    test::WriteFile(file, c.bytes);
    TJpegMetadata streamed, whole;
    std::string streamed_error, whole_error;
    try {
      test::SaveBlocks(file, streamed, test::TRewrite::App1);
    } catch (const EKovraError& e) {
      streamed_error = e.what();
    }
    try {
      test::Rebuilt(c.bytes, whole, test::TRewrite::App1);
    } catch (const EKovraError& e) {
      whole_error = e.what();
    }
    EXPECT_FALSE(streamed_error.empty());
    EXPECT_EQ(streamed_error, whole_error);
    EXPECT_EQ(test::ReadFile(file), c.bytes);
  }
}

TEST_F(PhotoSave, AReadOnlyPhotoIsRefusedAndStaysModified) {
  auto settings = test::DefaultSettings();
  const fs::path file = dir / "photo.jpg";
  const TBytes original = test::MakeTestJpeg(32, 32);
  test::WriteFile(file, original);
  ::chmod(file.c_str(), 0444);
  TPhoto photo(file.string(), *settings);
  photo.SetHeadlineEng("new");
  EXPECT_THROW(photo.WritePropertiesToFileData(), EFileNotWritable);
  EXPECT_TRUE(photo.IsModified());
  EXPECT_EQ(test::ReadFile(file), original);
}

}  // namespace
}  // namespace kovra
