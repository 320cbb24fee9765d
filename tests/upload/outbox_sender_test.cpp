// The outbox from queuing to delivery against pyftpdlib servers on
// 127.0.0.1: names and numbers, one session per target, the temporary name
// and its rename, retry and back-off on an injected clock, a refused login,
// a link that drops mid-file, and an item left "sending" by a dead sender.
#include "upload/kovra_outbox_sender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/kovra_file.h"
#include "outbox_test_rig.h"
#include "tests/support/kovra_test_peers.h"
#include "upload/kovra_outbox_ftp.h"
#include "upload/kovra_outbox_journal.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::TFtpServer;

class OutboxSenderTest : public ::testing::Test, protected test::TOutboxRig {
 protected:
  void SetUp() override {
    KOVRA_NEED_PEER("pyftpdlib");
    ASSERT_TRUE(agency_.Running() && stock_.Running());
    agency_target_ = test::LoopbackTarget("Agency", "hlv", agency_);
    stock_target_ = test::LoopbackTarget("Stock", "shutter", stock_);
    stock_target_.UploadTemporaryName = false;
    Configure({agency_target_, stock_target_});
  }

  TOutboxSenderOptions Options() {
    TOutboxSenderOptions options;
    options.Folder = folder_;
    options.Config = config_;
    options.Web.Timeout = std::chrono::milliseconds(3000);
    options.ItemDone = [this](const TOutboxItem& item) {
      const std::lock_guard lock(done_lock_);
      done_.push_back(item);
    };
    return options;
  }

  std::vector<TOutboxItem> DoneOf(const std::string& target) {
    std::vector<TOutboxItem> items;
    for (const TOutboxItem& item : done_)
      if (item.Target == target)
        items.push_back(item);
    return items;
  }

  std::size_t SpoolFiles() const {
    const fs::path spool = folder_ / "spool";
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(spool), fs::directory_iterator()));
  }

  TFtpServer agency_{"agency", "agency-pass"};
  TFtpServer stock_{"stock", "stock-pass"};
  TKovraSiteSettings agency_target_;
  TKovraSiteSettings stock_target_;
  std::mutex done_lock_;
  std::vector<TOutboxItem> done_;
};

TEST_F(OutboxSenderTest, EveryPhotoReachesEveryTargetOnceOverOneSessionEach) {
  Shoot(3);
  TOutboxJournal journal(folder_);
  const TQueuedUpload queued = Queue(journal);
  EXPECT_TRUE(queued.Failures.empty());
  ASSERT_EQ(queued.Items.size(), 6u);
  // The numbers are stored when the items are recorded, before any byte
  // goes out.
  EXPECT_EQ(StoredCounter(), 10);
  // What was queued is what goes: a later change of a photo's file changes
  // nothing of it.
  const test::TBytes queued_a = test::ReadFile(folder_ / "spool" / "1-1.jpg");
  test::WriteFile(photos_[0]->FileName(), test::MakeTestJpeg(64, 48));

  RunOutbox(Options());

  EXPECT_EQ(agency_.Files(),
            (std::vector<std::string>{"20261214_hlv_ABC_007.jpg", "20261214_hlv_ABC_008.jpg",
                                      "20261214_hlv_ABC_009.jpg"}));
  EXPECT_EQ(stock_.Files(), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
  EXPECT_EQ(test::ReadFile(agency_.Home() / "20261214_hlv_ABC_007.jpg"), queued_a);
  EXPECT_EQ(test::ReadFile(stock_.Home() / "a.jpg"), queued_a);
  for (const TOutboxItem& item : journal.Items())
    EXPECT_EQ(item.State, TOutboxState::Sent) << item.Remote;
  // One login per target for all its photos.
  EXPECT_EQ(agency_.CountOf("USER agency"), 1u);
  EXPECT_EQ(stock_.CountOf("USER stock"), 1u);
  // The agency's files went up under a temporary name and were renamed
  // whole; the stock site's under their own names.
  EXPECT_TRUE(agency_.Received("STOR 20261214_hlv_ABC_008.jpg.part"));
  EXPECT_TRUE(agency_.Received("RNFR 20261214_hlv_ABC_008.jpg.part"));
  EXPECT_TRUE(agency_.Received("RNTO 20261214_hlv_ABC_008.jpg"));
  EXPECT_TRUE(stock_.Received("STOR b.jpg"));
  EXPECT_EQ(stock_.CountOf("RNFR b.jpg"), 0u);
  // The agency's local copies, and the spool emptied.
  EXPECT_EQ(test::ReadFile(dir_ / "sent" / "20261214_hlv_ABC_007.jpg"), queued_a);
  EXPECT_EQ(SpoolFiles(), 0u);
}

// A dead target: every failure waits longer (5 s, 15 s, 45 s, then 2
// minutes), and after the retry limit the item has failed. The clock is the
// test's: the sender's waits move it on.
TEST_F(OutboxSenderTest, FailuresAreRetriedWithBackOffUpToTheLimit) {
  TKovraSiteSettings dead = stock_target_;
  dead.UploadName = "Dead";
  dead.UploadPort = std::to_string(test::ClosedLoopbackPort());
  Configure({dead}, 4);
  Shoot(1);
  TOutboxJournal journal(folder_);
  Queue(journal);

  std::int64_t now = 1'000'000;
  TOutboxSenderOptions options = Options();
  options.Clock.Now = [&now] { return now; };
  options.Clock.Sleep = [&now](std::chrono::milliseconds wait) { now += wait.count(); };
  std::vector<std::int64_t> failed_at;
  options.ItemDone = [&](const TOutboxItem& item) {
    failed_at.push_back(now);
    done_.push_back(item);
  };
  RunOutbox(options);

  ASSERT_EQ(done_.size(), 5u);
  const std::vector<std::int64_t> waits = {5000, 15000, 45000, 120000};
  for (std::size_t i = 0; i < waits.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(done_[i].State, TOutboxState::Waiting);
    EXPECT_EQ(done_[i].Attempts, static_cast<int>(i + 1));
    EXPECT_EQ(done_[i].NextAttempt - failed_at[i], waits[i]);
    EXPECT_EQ(done_[i].Reason, static_cast<int>(TUploadFailureKind::NotReachable));
  }
  EXPECT_EQ(done_[4].State, TOutboxState::Failed);
  EXPECT_EQ(done_[4].Attempts, 5);
  // Each attempt came when it was due, not before.
  for (std::size_t i = 1; i < failed_at.size(); ++i)
    EXPECT_GE(failed_at[i], done_[i - 1].NextAttempt) << i;
  // A failed item keeps its copy: the user may still retry it.
  EXPECT_EQ(SpoolFiles(), 1u);
  EXPECT_TRUE(journal.Retry(done_[4].Id, now));
  EXPECT_EQ(journal.Item(done_[4].Id)->State, TOutboxState::Waiting);
}

TEST_F(OutboxSenderTest, ARefusedLoginHoldsTheTargetUntilTheUserRetries) {
  agency_target_.UploadPassword = "wrong";
  Configure({agency_target_, stock_target_});
  Shoot(3);
  TOutboxJournal journal(folder_);
  const TQueuedUpload queued = Queue(journal);

  RunOutbox(Options());

  // One refusal is enough: the agency's other items wait with it, the
  // stock site got everything.
  EXPECT_EQ(agency_.CountOf("PASS wrong"), 1u);
  EXPECT_TRUE(agency_.Files().empty());
  EXPECT_EQ(stock_.Files().size(), 3u);
  std::vector<std::int64_t> held;
  for (const TOutboxItem& item : journal.Items()) {
    if (item.Target != "Agency")
      continue;
    EXPECT_EQ(item.State, TOutboxState::WaitingForUser) << item.Remote;
    EXPECT_EQ(item.Reason, static_cast<int>(TUploadFailureKind::LoginRefused));
    EXPECT_EQ(item.Detail.find("wrong"), std::string::npos) << item.Detail;
    held.push_back(item.Id);
  }
  ASSERT_EQ(held.size(), 3u);

  agency_target_.UploadPassword = "agency-pass";
  Configure({agency_target_, stock_target_});
  for (const std::int64_t id : held)
    EXPECT_TRUE(journal.Retry(id, 0));
  RunOutbox(Options());
  EXPECT_EQ(agency_.Files().size(), 3u);
  EXPECT_EQ(SpoolFiles(), 0u);
}

// An address that is no host name can only be mended by the user: the
// target's items wait for them at once instead of being retried for a
// quarter of an hour.
TEST_F(OutboxSenderTest, AnAddressThatIsNoHostWaitsForTheUser) {
  stock_target_.UploadUrl = "ftp://127.0.0.1/photos";
  Configure({agency_target_, stock_target_});
  Shoot(2);
  TOutboxJournal journal(folder_);
  Queue(journal);

  RunOutbox(Options());

  EXPECT_EQ(agency_.Files().size(), 2u);
  int held = 0;
  for (const TOutboxItem& item : journal.Items()) {
    if (item.Target != "Stock")
      continue;
    ++held;
    EXPECT_EQ(item.State, TOutboxState::WaitingForUser) << item.Remote;
    EXPECT_EQ(item.Reason, static_cast<int>(TUploadFailureKind::NotReachable));
  }
  EXPECT_EQ(held, 2);
}

// The link drops after some bytes of a file: a retry sends it, continued
// from the bytes the server holds, and it counts as sent once.
TEST_F(OutboxSenderTest, ADroppedLinkIsContinuedWhereTheServerStopped) {
  const test::TFtpRelay relay(agency_, 6000, 1);
  ASSERT_FALSE(relay.Port().empty());
  agency_target_.UploadPort = relay.Port();
  Configure({agency_target_});
  Shoot(1, 640, 480);
  TOutboxJournal journal(folder_);
  const TQueuedUpload queued = Queue(journal);
  ASSERT_EQ(queued.Items.size(), 1u);
  const test::TBytes copy = test::ReadFile(folder_ / "spool" / "1-1.jpg");
  ASSERT_GT(copy.size(), 12000u);

  std::int64_t now = 0;
  TOutboxSenderOptions options = Options();
  options.Clock.Now = [&now] { return now; };
  options.Clock.Sleep = [&now](std::chrono::milliseconds wait) { now += wait.count(); };
  RunOutbox(options);

  ASSERT_EQ(done_.size(), 2u);
  EXPECT_EQ(done_[0].State, TOutboxState::Waiting);
  EXPECT_EQ(done_[1].State, TOutboxState::Sent);
  EXPECT_EQ(done_[1].Attempts, 1);
  EXPECT_TRUE(agency_.Received("APPE 20261214_hlv_ABC_007.jpg.part"));
  EXPECT_EQ(agency_.Files(), (std::vector<std::string>{"20261214_hlv_ABC_007.jpg"}));
  EXPECT_EQ(test::ReadFile(agency_.Home() / "20261214_hlv_ABC_007.jpg"), copy);
}

// An item its sender left "sending" when it died: what the server holds
// decides what is left to do.
TEST(OutboxRecoveryTest, AnItemADeadSenderLeftIsCheckedOnTheServer) {
  KOVRA_NEED_PEER("pyftpdlib");
  struct TCase {
    const char* name;
    bool final_whole;      // the whole file under its final name
    std::size_t part;      // bytes under the temporary name (0: none)
    const char* expected;  // the command that finishes it, or none
  };
  const TCase cases[] = {
      {"renamed", true, 0, nullptr},
      {"stored", false, SIZE_MAX, "RNFR 20261214_hlv_ABC_007.jpg.part"},
      {"half", false, 5000, "APPE 20261214_hlv_ABC_007.jpg.part"},
      {"nothing", false, 0, "STOR 20261214_hlv_ABC_007.jpg.part"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFtpServer server("agency", "agency-pass");
    ASSERT_TRUE(server.Running());
    test::TOutboxRig rig;
    rig.Configure({test::LoopbackTarget("Agency", "hlv", server)});
    rig.Shoot(1, 640, 480);
    TOutboxJournal journal(rig.folder_);
    rig.Queue(journal);
    const test::TBytes copy = test::ReadFile(rig.folder_ / "spool" / "1-1.jpg");
    if (c.final_whole)
      test::WriteFile(server.Home() / "20261214_hlv_ABC_007.jpg", copy);
    if (c.part > 0)
      test::WriteFile(server.Home() / "20261214_hlv_ABC_007.jpg.part",
                      test::TBytes(copy.begin(), copy.begin() + std::min(c.part, copy.size())));
    // Leased by a process that has ended.
    const pid_t child = fork();
    if (child == 0)
      _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(
        journal.TakeNext({TOutboxKind::Ftp, "Agency"}, {child, 1}, 0, std::chrono::hours(1)));

    TOutboxSenderOptions options;
    options.Folder = rig.folder_;
    options.Config = rig.config_;
    RunOutbox(options);

    EXPECT_EQ(journal.Items().front().State, TOutboxState::Sent);
    EXPECT_EQ(server.Files(), (std::vector<std::string>{"20261214_hlv_ABC_007.jpg"}));
    EXPECT_EQ(test::ReadFile(server.Home() / "20261214_hlv_ABC_007.jpg"), copy);
    const std::vector<std::string> commands = server.Commands();
    const auto sent = std::count_if(commands.begin(), commands.end(), [](const std::string& line) {
      return line.starts_with("STOR") || line.starts_with("APPE");
    });
    if (c.expected == nullptr) {
      EXPECT_EQ(sent, 0);
      EXPECT_EQ(server.CountOf("RNFR 20261214_hlv_ABC_007.jpg.part"), 0u);
    } else {
      EXPECT_TRUE(server.Received(c.expected));
    }
  }
}

}  // namespace
}  // namespace kovra
