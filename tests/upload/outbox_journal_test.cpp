// The outbox's journal on its own: what goes in comes out (also texts that
// look like SQL), the user's commands, and the lease between two processes.
#include "upload/kovra_outbox_journal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/kovra_process.h"
#include "tests/support/kovra_test_files.h"
#include "upload_test_util.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using TTargetKey = TOutboxJournal::TTargetKey;

TOutboxItem ItemFor(std::int64_t batch, std::string target, std::string remote) {
  TOutboxItem item;
  item.Batch = batch;
  item.Photo = "/photos/" + remote;
  item.Spool = std::to_string(batch) + "-1.jpg";
  item.Target = std::move(target);
  item.Remote = std::move(remote);
  item.Bytes = 1234;
  item.Created = 1000;
  return item;
}

class OutboxJournalTest : public ::testing::Test {
 protected:
  test::TTempDir dir_;
  fs::path folder_ = dir_ / "state" / "kovra";
};

TEST_F(OutboxJournalTest, ItemsComeBackAsRecordedWhateverTheirTextsHold) {
  TOutboxJournal journal(folder_);
  // Owner-only: the spool holds pictures not yet published.
  EXPECT_EQ(fs::status(folder_).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(journal.SpoolFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
  const std::int64_t batch = journal.AddBatch({0, 500, "Created by Kovra", true});
  TOutboxItem tricky = ItemFor(batch, "Agency'; DROP TABLE items; --", "x\".jpg");
  tricky.Photo = "/photos/Пожар 'a'.jpg";
  tricky.AgencyNumber = 7;
  tricky.Kind = TOutboxKind::Service;
  tricky.ServiceFields = R"({"HeadlineEng":"a'b"})";
  const std::vector<std::int64_t> ids =
      journal.AddItems({ItemFor(batch, "Stock", "a.jpg"), tricky});
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_LT(ids[0], ids[1]);

  TOutboxJournal reopened(folder_);
  const std::vector<TOutboxItem> items = reopened.Items();
  ASSERT_EQ(items.size(), 2u);
  const TOutboxItem& back = items[1];
  EXPECT_EQ(back.Id, ids[1]);
  EXPECT_EQ(back.Batch, batch);
  EXPECT_EQ(back.Kind, TOutboxKind::Service);
  EXPECT_EQ(back.Photo, tricky.Photo);
  EXPECT_EQ(back.Target, tricky.Target);
  EXPECT_EQ(back.Remote, tricky.Remote);
  EXPECT_EQ(back.AgencyNumber, 7);
  EXPECT_EQ(back.State, TOutboxState::Waiting);
  EXPECT_EQ(back.Bytes, 1234u);
  EXPECT_EQ(back.ServiceFields, tricky.ServiceFields);
  const auto stored_batch = reopened.Batch(batch);
  ASSERT_TRUE(stored_batch);
  EXPECT_EQ(stored_batch->CollectionName, "Created by Kovra");
  EXPECT_TRUE(stored_batch->EmbedIntoCollection);
  // Both targets are open, in queue order.
  EXPECT_EQ(reopened.OpenTargets(),
            (std::vector<TTargetKey>{{TOutboxKind::Ftp, "Stock"},
                                     {TOutboxKind::Service, tricky.Target}}));
}

TEST_F(OutboxJournalTest, ItemsAreTakenInQueueOrderWhenDueAndOnlyOnce) {
  TOutboxJournal journal(folder_);
  const std::int64_t batch = journal.AddBatch({});
  const std::int64_t other = journal.AddBatch({});
  const auto ids = journal.AddItems({ItemFor(batch, "A", "1.jpg"), ItemFor(batch, "A", "2.jpg"),
                                     ItemFor(other, "A", "3.jpg"), ItemFor(batch, "B", "4.jpg")});
  const TOutboxOwner me = CurrentOutboxOwner();
  const TTargetKey a{TOutboxKind::Ftp, "A"};

  auto first = journal.TakeNext(a, me, 100, milliseconds(1000));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Item.Id, ids[0]);
  EXPECT_FALSE(first->WasSending);
  // Leased: the next one comes.
  auto second = journal.TakeNext(a, me, 100, milliseconds(1000));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Item.Id, ids[1]);
  // A failure with its next attempt later: not due before then.
  TOutboxItem failed = second->Item;
  failed.State = TOutboxState::Waiting;
  failed.Attempts = 1;
  failed.NextAttempt = 5100;
  ASSERT_TRUE(journal.Release(failed, me));
  // Only the other batch's item is left when the batch is given.
  EXPECT_FALSE(journal.TakeNext(a, me, 200, milliseconds(1000), {batch}));
  auto third = journal.TakeNext(a, me, 200, milliseconds(1000));
  ASSERT_TRUE(third);
  EXPECT_EQ(third->Item.Id, ids[2]);
  EXPECT_EQ(journal.NextDue({batch}), 0);  // the first item, sending, counts as due
  // The first one's lease ran out (its sender hung): it is taken over, and
  // the new holder learns that it was being sent.
  auto taken_over = journal.TakeNext(a, me, 1200, milliseconds(1000));
  ASSERT_TRUE(taken_over);
  EXPECT_EQ(taken_over->Item.Id, ids[0]);
  EXPECT_TRUE(taken_over->WasSending);
  // The lease belongs to the new holder now; the old one cannot store.
  const TOutboxOwner stranger{me.Pid, me.Start + 1};
  EXPECT_FALSE(journal.RenewLease(ids[0], stranger, 1300, milliseconds(1000)));
  TOutboxItem sent = taken_over->Item;
  sent.State = TOutboxState::Sent;
  EXPECT_FALSE(journal.Release(sent, stranger));
  EXPECT_TRUE(journal.Release(sent, me));
  EXPECT_EQ(journal.Item(ids[0])->State, TOutboxState::Sent);

  // The failed one comes again when due, with its failure counted.
  auto again = journal.TakeNext(a, me, 5100, milliseconds(1000));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Item.Id, ids[1]);
  EXPECT_EQ(again->Item.Attempts, 1);
}

TEST_F(OutboxJournalTest, RetryCancelAndClearFollowTheUser) {
  TOutboxJournal journal(folder_);
  const std::int64_t batch = journal.AddBatch({});
  const auto ids = journal.AddItems({ItemFor(batch, "A", "1.jpg"), ItemFor(batch, "A", "2.jpg"),
                                     ItemFor(batch, "A", "3.jpg"), ItemFor(batch, "B", "4.jpg")});
  const TOutboxOwner me = CurrentOutboxOwner();
  const TTargetKey a{TOutboxKind::Ftp, "A"};

  // Login refused on the first: it and every other waiting item of A wait
  // for the user; B goes on.
  auto taken = journal.TakeNext(a, me, 0, milliseconds(1000));
  ASSERT_TRUE(taken);
  TOutboxItem held = taken->Item;
  held.State = TOutboxState::WaitingForUser;
  held.Reason = 3;
  ASSERT_TRUE(journal.Release(held, me));
  journal.HoldTarget(a, 3, "530 Login incorrect.");
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(journal.Item(ids[i])->State, TOutboxState::WaitingForUser) << i;
  EXPECT_EQ(journal.Item(ids[3])->State, TOutboxState::Waiting);
  EXPECT_FALSE(journal.TakeNext(a, me, 0, milliseconds(1000)));
  EXPECT_TRUE(journal.HasOpenItems());
  EXPECT_FALSE(journal.HasOpenItems({batch + 1}));

  // Retry brings one back, due now, with its failures forgotten.
  EXPECT_TRUE(journal.Retry(ids[1], 50));
  EXPECT_FALSE(journal.Retry(ids[3], 50));  // waiting already
  const TOutboxItem retried = *journal.Item(ids[1]);
  EXPECT_EQ(retried.State, TOutboxState::Waiting);
  EXPECT_EQ(retried.Attempts, 0);
  EXPECT_EQ(retried.NextAttempt, 50);

  // Cancel: at once while waiting, held or failed; while it is sent, when
  // its sender stores the outcome (unless it was sent).
  EXPECT_TRUE(journal.Cancel(ids[2]));
  EXPECT_EQ(journal.Item(ids[2])->State, TOutboxState::Cancelled);
  EXPECT_FALSE(journal.Cancel(ids[2]));
  auto sending = journal.TakeNext(a, me, 60, milliseconds(1000));
  ASSERT_TRUE(sending);
  EXPECT_TRUE(journal.Cancel(sending->Item.Id));
  EXPECT_TRUE(journal.CancelRequested(sending->Item.Id));
  TOutboxItem failure = sending->Item;
  failure.State = TOutboxState::Waiting;
  failure.Attempts = 1;
  ASSERT_TRUE(journal.Release(failure, me));
  EXPECT_EQ(journal.Item(sending->Item.Id)->State, TOutboxState::Cancelled);

  // A failed item keeps its spool file (it may be retried); clear removes
  // the ended items and then nothing needs the file.
  EXPECT_EQ(journal.UnneededSpoolFiles({"1-1.jpg", "other.jpg"}),
            (std::vector<std::string>{"other.jpg"}));
  EXPECT_EQ(journal.ClearEnded(), 2);
  EXPECT_EQ(journal.Items().size(), 2u);
}

// The lease keeps a second process off an item while the first one lives,
// and lets it take the item over as soon as the first one is gone.
TEST_F(OutboxJournalTest, LeaseHoldsBetweenProcessesUntilTheOwnerDies) {
  TOutboxJournal journal(folder_);
  const std::int64_t batch = journal.AddBatch({});
  const auto ids = journal.AddItems({ItemFor(batch, "A", "1.jpg")});
  const TTargetKey a{TOutboxKind::Ftp, "A"};
  const fs::path ready = dir_ / "ready";

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child's own connection; a long lease, then it waits to be killed.
    int status = 1;
    try {
      TOutboxJournal own(folder_);
      if (own.TakeNext(a, CurrentOutboxOwner(), 0, milliseconds(3600000)))
        status = 0;
    } catch (...) {
    }
    test::WriteText(ready, status == 0 ? "taken" : "failed");
    for (;;)
      pause();
  }
  ASSERT_TRUE(test::WaitFor([&] { return fs::exists(ready); }));
  ASSERT_EQ(test::ReadText(ready), "taken");
  const TOutboxOwner me = CurrentOutboxOwner();
  EXPECT_FALSE(journal.TakeNext(a, me, 1000, milliseconds(1000)));
  EXPECT_EQ(journal.Item(ids[0])->State, TOutboxState::Sending);

  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  const auto taken = journal.TakeNext(a, me, 1000, milliseconds(1000));
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->Item.Id, ids[0]);
  EXPECT_TRUE(taken->WasSending);
}

TEST(OutboxOwnerTest, ALiveProcessIsTellFromOneThatEndedOrReusedItsPid) {
  const TOutboxOwner me = CurrentOutboxOwner();
  EXPECT_GT(me.Start, 0);
  EXPECT_TRUE(IsOwnerAlive(me));
  EXPECT_FALSE(IsOwnerAlive({me.Pid, me.Start + 1}));  // the pid, but another start
  const pid_t child = fork();
  if (child == 0)
    _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_FALSE(IsOwnerAlive({child, me.Start}));
}

TEST(OutboxFolderTest, StateFolderFollowsXdgStateHome) {
  process::OverrideEnv("XDG_STATE_HOME", "/var/state");
  process::OverrideEnv("HOME", "/home/ivan");
  EXPECT_EQ(TOutboxJournal::DefaultFolder(), fs::path("/var/state/kovra"));
  // Relative or empty: the default under the home folder.
  process::OverrideEnv("XDG_STATE_HOME", "state");
  EXPECT_EQ(TOutboxJournal::DefaultFolder(), fs::path("/home/ivan/.local/state/kovra"));
  process::OverrideEnv("XDG_STATE_HOME", std::nullopt);
  EXPECT_EQ(TOutboxJournal::DefaultFolder(), fs::path("/home/ivan/.local/state/kovra"));
  process::ClearEnvOverrides();
}

}  // namespace
}  // namespace kovra
