// A save killed at any point leaves the old file or the new one, and no
// temporary file once the next save of that file has run: a child process
// saves a photo or the configuration and is killed at each step of the
// replacement, with an unnamed temporary file and with the named one that
// file systems without O_TMPFILE get.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "metadata/kovra_image.h"
#include "model/kovra_photo.h"
#include "tests/model/model_test_util.h"
#include "tests/support/kovra_test_jpeg.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::TBytes;

pid_t StartChild(const std::string& kind, const fs::path& file, const std::string& step,
                 const std::string& temporary) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const std::string path = file.string();
    const char* args[] = {KOVRA_SAVE_CHILD, kind.c_str(),      path.c_str(),
                          step.c_str(),     temporary.c_str(), nullptr};
    ::execv(KOVRA_SAVE_CHILD, const_cast<char* const*>(args));
    ::_exit(127);
  }
  return pid;
}

// How the child ended: its exit status, or 128 + the signal that ended it.
int Wait(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

std::vector<std::string> Temporaries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".kovra-") != std::string::npos)
      names.push_back(e.path().filename().string());
  return names;
}

// A photo with a few megabytes of image data behind its head, so that the
// copy of the image data takes several calls and can be killed half-way.
TBytes LargePhoto() {
  TPicture picture;
  picture.width = picture.source_width = 1200;
  picture.height = picture.source_height = 900;
  picture.rgb.resize(1200 * 900 * 3);
  std::minstd_rand random(7);
  for (auto& b : picture.rgb)
    b = static_cast<std::uint8_t>(random());
  return EncodeJpeg(picture, 95);
}

struct TKind {
  std::string name;  // the child's first argument
  std::string file;
  TBytes original;
};

std::vector<TKind> Kinds() {
  return {{"photo", "photo.jpg", LargePhoto()},
          {"config", "kovra.cfg",
           test::Bytes("<?xml version=\"1.0\"?><Kovra><Config ver=\"3\"/></Kovra>\n")}};
}

TEST(KilledSave, LeavesTheOldOrTheNewFileAndNoTemporaryFile) {
  const std::string steps[] = {"Opened", "TailCopying", "Flushed", "Named", "Renamed"};
  for (const TKind& kind : Kinds()) {
    // What a save that is not stopped writes, to know the new file when we see it.
    TBytes saved;
    {
      test::TTempDir dir;
      test::WriteFile(dir / kind.file, kind.original);
      ASSERT_EQ(Wait(StartChild(kind.name, dir / kind.file, "none", "unnamed")), 0);
      saved = test::ReadFile(dir / kind.file);
      ASSERT_NE(saved, kind.original);
    }
    for (const std::string temporary : {"unnamed", "named"}) {
      for (const std::string& step : steps) {
        SCOPED_TRACE(kind.name + ", " + temporary + ", killed at " + step);
        test::TTempDir dir;
        const fs::path file = dir / kind.file;
        test::WriteFile(file, kind.original);
        const int status = Wait(StartChild(kind.name, file, step, temporary));
        // A step the save does not pass (no copy of image data for the
        // configuration, no naming of a file that had a name) lets it finish.
        const bool passes = !(kind.name == "config" && step == "TailCopying") &&
                            !(temporary == "named" && step == "Named");
        EXPECT_EQ(status, passes ? 128 + SIGKILL : 0);
        const bool done = !passes || step == "Renamed";
        const TBytes now = test::ReadFile(file);
        if (kind.name == "config" && done) {
          EXPECT_NE(now, kind.original);  // a fresh GUID in every save: not byte-equal to saved
        } else {
          EXPECT_TRUE(now == (done ? saved : kind.original));
        }
        // Left behind: nothing while the file had no name, one complete or
        // partial copy where it had one.
        const bool named_left = passes && ((temporary == "named" && step != "Renamed") ||
                                           (temporary == "unnamed" && step == "Named"));
        EXPECT_EQ(Temporaries(dir.Path()).size(), named_left ? 1u : 0u);
        // The next save of the file cleans up and succeeds.
        EXPECT_EQ(Wait(StartChild(kind.name, file, "none", temporary)), 0);
        EXPECT_TRUE(Temporaries(dir.Path()).empty());
        if (kind.name == "photo") {
          EXPECT_TRUE(test::ReadFile(file) == saved);
        }
      }
    }
  }
}

TEST(KilledSave, KilledAtRandomMomentsTheFileIsNeverDamaged) {
  // Kills at moments nobody chose, the way a power cut or a kill -9 comes.
  const TKind photo = Kinds().front();
  test::TTempDir dir;
  const fs::path file = dir / photo.file;
  test::WriteFile(file, photo.original);
  TBytes saved;
  {
    test::TTempDir other;
    test::WriteFile(other / photo.file, photo.original);
    ASSERT_EQ(Wait(StartChild("photo", other / photo.file, "none", "unnamed")), 0);
    saved = test::ReadFile(other / photo.file);
  }
  std::minstd_rand random(2024);
  for (int round = 0; round < 12; ++round) {
    const std::string temporary = round % 2 ? "named" : "unnamed";
    test::WriteFile(file, photo.original);
    const pid_t pid = StartChild("photo", file, "none", temporary);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
    ::kill(pid, SIGKILL);
    Wait(pid);
    const TBytes now = test::ReadFile(file);
    EXPECT_TRUE(now == photo.original || now == saved) << "round " << round;
    EXPECT_LE(Temporaries(dir.Path()).size(), 1u);
  }
  ASSERT_EQ(Wait(StartChild("photo", file, "none", "named")), 0);
  EXPECT_TRUE(Temporaries(dir.Path()).empty());
}

}  // namespace
}  // namespace kovra
