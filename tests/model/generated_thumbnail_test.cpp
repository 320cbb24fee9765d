/*
 * Checks that a thumbnail made apart from a photo equals the one the photo makes, and that it
 * reaches the file only if nobody has changed that file meanwhile. The store test follows one
 * path: stamp the file, generate the thumbnail, let another program act, then call
 * StoreGeneratedThumbnail. The stamp has to be taken before the other program acts, since it is
 * what the store judges the file by. A refused store is reported as an outcome and must leave the
 * disk as the other program left it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "base/kovra_errors.h"
#include "metadata/kovra_exif.h"
#include "metadata/kovra_jpeg_metadata.h"
#include "model/kovra_generated_thumbnail.h"
#include "model/kovra_photo.h"
#include "tests/metadata/jpeg_test_util.h"
#include "tests/model/model_test_util.h"
#include "tests/support/kovra_test_files.h"

namespace kovra {
namespace {

TEST(GeneratedThumbnail, IsTheThumbnailThePhotoWouldMakeItself) {
  test::TTempDir dir;
  const std::string file = (dir / "a.jpg").string();
  test::WriteFile(file, test::MakeTestJpeg(640, 480));
  const auto settings = test::DefaultSettings();
  TPhoto photo(file, *settings);
  photo.CreateThumbnailFromFile(160, 120);
  const TJpegImage made = GenerateThumbnail(file, 160, 120);
  // Checked first, because two empty thumbnails would compare as equal below.
  ASSERT_FALSE(made.Empty());
  EXPECT_TRUE(std::ranges::equal(made.Data(), photo.ExifData().GetThumbnail().Data()));
}

TEST(GeneratedThumbnail, AFileThatCannotBeReadOrDecodedRaises) {
  test::TTempDir dir;
  EXPECT_THROW(GenerateThumbnail((dir / "missing.jpg").string(), 160, 120), EKovraError);
  // Starts as a JPEG, but its end marker follows at once, so there is no picture to decode. The
  // missing file above fails on reading; both raise the same base error.
  test::WriteFile(dir / "broken.jpg", test::Bytes("\xFF\xD8\xFF\xD9 not a picture"));
  EXPECT_THROW(GenerateThumbnail((dir / "broken.jpg").string(), 160, 120), EKovraError);
}

// What another program may do to the file between the load and the store.
enum class TOtherProgram { Nothing, RewritesInPlace, ReplacesIt, SameSizeRewrite, Removes };

TEST(GeneratedThumbnail, IsStoredOnlyIntoTheFileAsLoaded) {
  struct TCase {
    const char* name;
    TOtherProgram other;
    TThumbnailStoreOutcome expected;
  };
  const TCase cases[] = {
      {"unchanged", TOtherProgram::Nothing, TThumbnailStoreOutcome::Stored},
      {"rewritten in place", TOtherProgram::RewritesInPlace, TThumbnailStoreOutcome::FileChanged},
      {"replaced by another file", TOtherProgram::ReplacesIt, TThumbnailStoreOutcome::FileChanged},
      {"same size, new contents", TOtherProgram::SameSizeRewrite,
       TThumbnailStoreOutcome::FileChanged},
      {"removed", TOtherProgram::Removes, TThumbnailStoreOutcome::FileChanged},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so a file replaced or removed in one does not reach the next.
    test::TTempDir dir;
    const std::filesystem::path file = dir / "a.jpg";
    test::WriteFile(file, test::MakeTestJpeg(320, 240));
    // Braced initializers run from left to right, so the stamp is taken before the thumbnail is
    // generated. A change made while generating would then show as well.
    TThumbnailToStore what{file.string(), StampOf(file.string()),
                           GenerateThumbnail(file.string(), 160, 120)};
    const test::TBytes theirs = test::MakeTestJpeg(300, 200);
    switch (c.other) {
      case TOtherProgram::Nothing:
        break;
      case TOtherProgram::RewritesInPlace:
        test::WriteFile(file, theirs);
        break;
      case TOtherProgram::ReplacesIt:
        test::WriteFile(dir / "new.jpg", theirs);
        // The rename puts another inode under the same path, while the case above writes to the
        // existing path directly.
        std::filesystem::rename(dir / "new.jpg", file);
        break;
      case TOtherProgram::SameSizeRewrite: {
        // Same size and, on a coarse clock, the same modification time: the
        // inode's change time still tells.
        test::TBytes same = test::ReadFile(file);
        // Flips a single bit and keeps the length, so the size can't give the change away.
        same[same.size() - 3] ^= 1;
        // Gives the file system's clock time to move on, so that the change time differs from the
        // stamped one.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        test::WriteFile(file, same);
        break;
      }
      case TOtherProgram::Removes:
        std::filesystem::remove(file);
        break;
    }
    // Taken after the other program's change and before the store: these are the bytes a refused
    // store must leave alone.
    const test::TBytes before =
        c.other == TOtherProgram::Removes ? test::TBytes{} : test::ReadFile(file);
    const auto settings = test::DefaultSettings();
    EXPECT_EQ(StoreGeneratedThumbnail(what, *settings), c.expected);
    if (c.expected == TThumbnailStoreOutcome::Stored) {
      TJpegMetadata blocks;
      test::LoadBlocks(file, blocks);
      // Read back from the disk, so the thumbnail must really be in the file's EXIF block.
      EXPECT_TRUE(std::ranges::equal(blocks.Exif.GetThumbnail().Data(), what.Thumbnail.Data()));
    } else if (c.other != TOtherProgram::Removes) {
      EXPECT_EQ(test::ReadFile(file), before);
    } else {
      // The store must not bring back a file that was removed.
      EXPECT_FALSE(std::filesystem::exists(file));
    }
  }
}

}  // namespace
}  // namespace kovra
