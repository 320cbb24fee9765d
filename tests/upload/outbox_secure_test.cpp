// The outbox over FTPS (pyftpdlib with TLS) and SFTP (OpenSSH's sshd),
// started by the test on 127.0.0.1: a server met for the first time holds
// its target's items for the user with the fingerprint the report offers for
// trust, nothing goes out before that, and once trusted the items go out
// over the secure protocol, never in the clear.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "outbox_test_rig.h"
#include "secure_servers.h"
#include "settings/kovra_known_hosts.h"
#include "tests/support/kovra_test_peers.h"
#include "upload/kovra_outbox_journal.h"
#include "upload/kovra_outbox_report.h"
#include "upload/kovra_outbox_sender.h"
#include "upload/kovra_server_trust.h"

namespace kovra {
namespace {

// Both tests take a target through the same two passes: configure, shoot and queue, run the outbox
// once so that its items are held, trust the server, retry the items and run again. The fixture
// carries the steps they share, and everything in it works on the rig's one state folder and one
// configuration file. The journal is the link between the test and the sender: RunOutbox opens it
// by its folder, and the test reads the outcome back through its own journal object. Trust has to
// be stored before the second run, and the held items have to be retried as well, since a held
// item is not taken by itself.
class OutboxSecureTest : public ::testing::Test, protected test::TOutboxRig {
 protected:
  TOutboxSenderOptions Options() const {
    TOutboxSenderOptions options;
    options.Folder = folder_;
    options.Config = config_;
    options.Web.Timeout = std::chrono::milliseconds(5000);
    return options;
  }

  // The batch's items all wait for the user for the reason given; their ids.
  std::vector<std::int64_t> HeldFor(TOutboxJournal& journal, TUploadFailureKind reason) {
    // The checks here don't stop the test, so the ids of items in a wrong state are returned too;
    // an empty journal passes them all, which is why the callers assert the count.
    std::vector<std::int64_t> ids;
    for (const TOutboxItem& item : journal.Items()) {
      EXPECT_EQ(item.State, TOutboxState::WaitingForUser) << item.Remote;
      EXPECT_EQ(item.Reason, static_cast<int>(reason)) << item.Remote;
      ids.push_back(item.Id);
    }
    return ids;
  }

  // The fingerprint the report offers for trust (one target, one offer).
  std::string OfferedFingerprint(TOutboxJournal& journal, const TQueuedUpload& queued) {
    // The items are read from the journal again because those in the queued upload date from
    // before the run and know nothing of its failures.
    const TUploadResult result =
        OutboxBatchResult(queued, journal.ItemsOfBatch(queued.Batch), author_);
    const std::vector<TTrustOffer> offers = TrustOffers(result.Failures);
    EXPECT_EQ(offers.size(), 1u);
    // A failed EXPECT goes on, so an empty list can get here, where front() would be undefined;
    // the empty text then fails the caller's comparison.
    return offers.empty() ? std::string() : offers.front().Fingerprint;
  }

  // A next attempt at 0 makes each item due at once. Retry returns false for an item that is
  // already waiting, so this also proves that each one was still held.
  void RetryAll(TOutboxJournal& journal, const std::vector<std::int64_t>& ids) {
    for (const std::int64_t id : ids)
      EXPECT_TRUE(journal.Retry(id, 0));
  }
};

TEST_F(OutboxSecureTest, FtpsTargetWaitsForTrustThenSendsOverOneProtectedSession) {
  KOVRA_NEED_PEER("pyftpdlib-tls");
  KOVRA_NEED_PEER("openssl");
  test::TTestCertificate certificate(dir_.Path(), "server");
  ASSERT_TRUE(certificate.Made());
  test::TFtpBehaviour tls;
  tls.tls = "explicit";
  tls.tls_pem = certificate.Pem().string();
  test::TFtpServer server("agency", "agency-pass", tls);
  ASSERT_TRUE(server.Running());
  TKovraSiteSettings target = test::LoopbackTarget("Agency", "hlv", server);
  target.UploadProtocol = "ftps";
  // The port is known only once the server runs, so the configuration is written after it has
  // started.
  Configure({target});
  Shoot(2);
  TOutboxJournal journal(folder_);
  const TQueuedUpload queued = Queue(journal);

  // Returns although both items are still open: items held for the user don't keep the sender
  // running.
  RunOutbox(Options());

  const std::vector<std::int64_t> held =
      HeldFor(journal, TUploadFailureKind::CertificateNotTrusted);
  ASSERT_EQ(held.size(), 2u);
  const std::string offered = OfferedFingerprint(journal, queued);
  EXPECT_EQ(offered, certificate.Fingerprint());
  EXPECT_TRUE(server.Files().empty());
  EXPECT_EQ(server.CountOf("USER agency"), 0u) << "no login before the certificate is trusted";

  // Trust is given from the text the report offered, not from the certificate, so the test goes
  // the way a user would.
  const auto fingerprint = ParseFingerprint(offered);
  ASSERT_TRUE(fingerprint) << offered;
  TrustServer(config_, "Agency", *fingerprint);
  RetryAll(journal, held);
  RunOutbox(Options());

  // The numbers 7 and 8 were given at queuing; being held and retried used up no others.
  EXPECT_EQ(server.Files(),
            (std::vector<std::string>{"20261214_hlv_ABC_007.jpg", "20261214_hlv_ABC_008.jpg"}));
  // The agency's local copy is the spooled copy that was sent.
  EXPECT_EQ(test::ReadFile(server.Home() / "20261214_hlv_ABC_007.jpg"),
            test::ReadFile(dir_ / "sent" / "20261214_hlv_ABC_007.jpg"));
  const auto lines = server.Commands();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "AUTH TLS") << "nothing before the handshake";
  EXPECT_TRUE(server.Received("PROT P")) << "the data connection is protected too";
  // The count was 0 after the first run, so this one login belongs to the second.
  EXPECT_EQ(server.CountOf("USER agency"), 1u) << "one session for both photos";
  EXPECT_TRUE(server.Received("RNTO 20261214_hlv_ABC_008.jpg"));
  for (const TOutboxItem& item : journal.Items())
    EXPECT_EQ(item.State, TOutboxState::Sent) << item.Remote;
}

TEST_F(OutboxSecureTest, SftpTargetWaitsForTrustThenDeliversWithItsKey) {
  KOVRA_NEED_PEER("sshd");
  KOVRA_NEED_PEER("ssh-keygen");
  test::TSshServer server;
  ASSERT_TRUE(server.Running()) << "sshd did not start";
  const std::filesystem::path key = dir_ / "id_agency";
  ASSERT_TRUE(test::MakeSshKey(key));
  // With the key accepted beforehand, the unknown host key is all that can hold the items.
  server.AuthorizeKey(key);
  TKovraSiteSettings target;
  target.UploadActive = true;
  target.UploadName = "Agency";
  target.UploadSource = "hlv";
  target.UploadUrl = "127.0.0.1";
  target.UploadPort = server.Port();
  target.UploadUser = test::TSshServer::User();
  target.UploadProtocol = "sftp";
  // No password is set: the login rests on this key alone.
  target.UploadKeyFile = key.string();
  Configure({target});
  Shoot(2);
  TOutboxJournal journal(folder_);
  const TQueuedUpload queued = Queue(journal);

  RunOutbox(Options());

  const std::vector<std::int64_t> held = HeldFor(journal, TUploadFailureKind::HostKeyUnknown);
  ASSERT_EQ(held.size(), 2u);
  const std::string offered = OfferedFingerprint(journal, queued);
  EXPECT_EQ(offered, server.Fingerprint());
  EXPECT_TRUE(std::filesystem::is_empty(server.Home()));

  const auto fingerprint = ParseFingerprint(offered);
  ASSERT_TRUE(fingerprint) << offered;
  TrustServer(config_, "Agency", *fingerprint);
  EXPECT_TRUE(std::filesystem::exists(KnownHostsFileOf(config_)));
  RetryAll(journal, held);
  RunOutbox(Options());

  for (const char* name : {"20261214_hlv_ABC_007.jpg", "20261214_hlv_ABC_008.jpg"}) {
    // Asserted before the read, so that a missing file is reported by its name.
    ASSERT_TRUE(std::filesystem::exists(server.Home() / name)) << name;
    EXPECT_EQ(test::ReadFile(server.Home() / name), test::ReadFile(dir_ / "sent" / name)) << name;
  }
  for (const TOutboxItem& item : journal.Items())
    EXPECT_EQ(item.State, TOutboxState::Sent) << item.Remote;
}

}  // namespace
}  // namespace kovra
