// kovra-cli outbox run killed with SIGKILL at random moments while it sends
// to two slow loopback targets, started again, killed again, and at last let
// finish: each target ends with every file exactly once, under the name
// queued for it, no agency number twice, no temporary file left on a server
// or in the spool, and each file's image data the photo's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "outbox_test_rig.h"
#include "tests/support/kovra_test_peers.h"
#include "upload/kovra_outbox_journal.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::TFtpServer;

// Starts kovra-cli outbox run with the rig's configuration and state folder.
pid_t StartSender(const test::TOutboxRig& rig) {
  std::vector<std::string> args = {std::string(KOVRA_BINARY_DIR) + "/kovra-cli", "--config",
                                   rig.config_.string(), "outbox", "run"};
  std::vector<std::string> env = {"HOME=" + rig.dir_.Path().string(),
                                  "XDG_STATE_HOME=" + rig.folder_.parent_path().string(),
                                  "PATH=/usr/bin:/bin"};
  // The sanitizers' settings reach the child as they reach the test.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = getenv(name))
      env.push_back(std::string(name) + "=" + value);
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : env)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : 0;
}

int WaitExit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OutboxCrashTest, KilledSendersLeaveEveryFileOnceUnderItsOwnName) {
  KOVRA_NEED_PEER("pyftpdlib");
  // Slow readers, so that a kill often lands inside a transfer.
  const test::TFtpBehaviour slow{"slow", 64 * 1024, 384 * 1024, 0};
  TFtpServer agency("agency", "agency-pass", slow);
  TFtpServer stock("stock", "stock-pass", slow);
  ASSERT_TRUE(agency.Running() && stock.Running());
  test::TOutboxRig rig;
  TKovraSiteSettings stock_target = test::LoopbackTarget("Stock", "shutter", stock);
  stock_target.UploadTemporaryName = false;  // a cut file there is replaced, not continued
  rig.Configure({test::LoopbackTarget("Agency", "hlv", agency), stock_target});
  // 25 photos keep the test within a minute; KOVRA_CRASH_PHOTOS=100 runs
  // the full-size case by hand.
  const char* wanted = getenv("KOVRA_CRASH_PHOTOS");
  const int kPhotos = wanted != nullptr ? std::clamp(std::atoi(wanted), 1, 500) : 25;
  rig.Shoot(kPhotos, 160, 120);
  TOutboxJournal journal(rig.folder_);
  rig.Queue(journal);
  std::set<std::string> agency_names;
  for (const TOutboxItem& item : journal.Items())
    if (item.Target == "Agency")
      agency_names.insert(item.Remote);
  ASSERT_EQ(agency_names.size(), static_cast<std::size_t>(kPhotos));

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> moment(50, 400);
  for (int round = 0; round < 10; ++round) {
    const pid_t sender = StartSender(rig);
    ASSERT_GT(sender, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
    kill(sender, SIGKILL);
    WaitExit(sender);
  }
  const pid_t last = StartSender(rig);
  ASSERT_GT(last, 0);
  EXPECT_EQ(WaitExit(last), 0);

  for (const TOutboxItem& item : journal.Items())
    EXPECT_EQ(item.State, TOutboxState::Sent) << item.Target << " " << item.Remote;
  const std::vector<std::string> agency_files = agency.Files();
  EXPECT_EQ(std::set<std::string>(agency_files.begin(), agency_files.end()), agency_names);
  EXPECT_EQ(agency_files.size(), agency_names.size());
  std::vector<std::string> photo_names;
  for (const auto& photo : rig.photos_)
    photo_names.push_back(fs::path(photo->FileName()).filename().string());
  std::sort(photo_names.begin(), photo_names.end());
  EXPECT_EQ(stock.Files(), photo_names);
  EXPECT_TRUE(fs::is_empty(rig.folder_ / "spool"));
  // No number was handed out twice: the counter moved once per agency file.
  EXPECT_EQ(rig.StoredCounter(), 7 + kPhotos);
  for (const TOutboxItem& item : journal.Items()) {
    const fs::path home = item.Target == "Agency" ? agency.Home() : stock.Home();
    EXPECT_EQ(test::ScanData(test::ReadFile(home / item.Remote)),
              test::ScanData(test::ReadFile(item.Photo)))
        << item.Remote;
  }
}

}  // namespace
}  // namespace kovra
