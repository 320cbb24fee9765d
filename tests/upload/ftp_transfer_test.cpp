// FtpPutFileFromStream against a real FTP server (pyftpdlib) that the
// fixture starts on 127.0.0.1 and stops again.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_proxy.h"
#include "ftp_server.h"
#include "tests/support/kovra_test_peers.h"
#include "upload/kovra_web_mac.h"
#include "upload_test_util.h"

namespace kovra {
namespace {

using test::ReadText;
using test::WaitFor;
using test::WriteText;

constexpr const char* kUser = "photographer";
constexpr const char* kPassword = "s3cret";

TByteStream StreamOf(const std::string& text) {
  return TByteStream(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Bytes an ASCII-mode transfer would mangle: CR LF pairs, lone LFs, NULs.
std::string BinaryPayload(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) {
    bytes += static_cast<char>("\xFF\xD8\r\n\n\0\x7F\x80"[i % 8]);
  }
  return bytes;
}

class FtpTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVRA_NEED_PEER("pyftpdlib");
    ASSERT_TRUE(server_.Running()) << "the FTP server did not start";
    home_ = server_.Home();
    port_ = server_.Port();
  }

  bool Put(const std::string& content, const std::string& name, const std::string& user = kUser,
           const std::string& password = kPassword) {
    return FtpPutFileFromStream(StreamOf(content), "127.0.0.1", port_, name, user, password);
  }
  TFtpOutcome PutFile(const std::string& content, const std::string& name,
                      const std::string& user = kUser, const std::string& password = kPassword,
                      const TWebTestOptions& options = {}) {
    const std::vector<std::uint8_t> bytes(content.begin(), content.end());
    return FtpPutFile({bytes}, "127.0.0.1", port_, name, user, password, {}, options);
  }

  std::vector<std::string> Commands() const { return server_.Commands(); }
  bool Received(const std::string& command) const { return server_.Received(command); }
  void WaitForQuit(std::size_t count = 1) const { ASSERT_TRUE(server_.WaitForQuit(count)); }

  test::TFtpServer server_{kUser, kPassword};
  std::filesystem::path home_;
  std::string port_;
};

TEST_F(FtpTransferTest, StoresTheWholeStreamBinaryWithUserAndPassword) {
  const std::string payload = BinaryPayload(300000);
  TByteStream stream = StreamOf(payload);
  stream.Seek(1000);  // the copy is sent from its first byte whatever the position
  EXPECT_TRUE(FtpPutFileFromStream(stream, "127.0.0.1", port_, "20261214_hlv_ABC_007.jpg", kUser,
                                   kPassword));
  EXPECT_EQ(ReadText(home_ / "20261214_hlv_ABC_007.jpg"), payload);
  WaitForQuit();
  const auto lines = Commands();
  const std::vector<std::string> expectedInOrder = {"USER photographer",
                                                    "PASS s3cret",
                                                    "TYPE I",
                                                    "STRU F",
                                                    "MODE S",
                                                    "STOR 20261214_hlv_ABC_007.jpg",
                                                    "QUIT"};
  auto at = lines.begin();
  for (const std::string& command : expectedInOrder) {
    at = std::find(at, lines.end(), command);
    if (at == lines.end()) {
      ADD_FAILURE() << "missing or out of order: " << command;
      break;
    }
  }
  for (const std::string& line : lines) {
    EXPECT_NE(line.rfind("CWD", 0), 0u) << "no folder is changed: " << line;
    EXPECT_NE(line.rfind("DELE", 0), 0u) << "nothing is deleted after a good store";
  }
}

TEST_F(FtpTransferTest, EmptyUserLogsInAnonymously) {
  std::array<char, 256> host{};
  ASSERT_EQ(gethostname(host.data(), host.size() - 1), 0);
  EXPECT_TRUE(Put("anonymous copy", "anon.jpg", "", "ignored password"));
  EXPECT_EQ(ReadText(home_ / "anon.jpg"), "anonymous copy");
  WaitForQuit();
  EXPECT_TRUE(Received("USER anonymous"));
  EXPECT_TRUE(Received("PASS anonymous@" + std::string(host.data())));
}

TEST_F(FtpTransferTest, SecondUploadReplacesTheFileCompletely) {
  EXPECT_TRUE(Put(std::string(5000, 'a'), "same.jpg"));
  EXPECT_TRUE(Put("short", "same.jpg"));
  EXPECT_EQ(ReadText(home_ / "same.jpg"), "short");
}

TEST_F(FtpTransferTest, RefusedLoginGivesFalseWithoutStoreOrDelete) {
  EXPECT_FALSE(Put("content", "denied.jpg", kUser, "wrong"));
  EXPECT_FALSE(std::filesystem::exists(home_ / "denied.jpg"));
  EXPECT_TRUE(Put("content", "after.jpg"));  // a later good session flushes the log
  WaitForQuit();
  EXPECT_FALSE(Received("STOR denied.jpg"));
  EXPECT_FALSE(Received("DELE denied.jpg"));
}

// Only a store the server took and that then broke off leaves a partial file
// to delete; a store refused up front must keep an earlier good copy.
TEST_F(FtpTransferTest, FailedStoreDeletesOnlyAPartialFile) {
  struct Case {
    const char* name;
    const char* why;
    bool deleted;
  };
  const Case cases[] = {
      {"refused.jpg", "the server refuses STOR", false},
      {"diskfull.jpg", "the server aborts the transfer after writing part of it", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    WriteText(home_ / c.name, "earlier good copy");
    const TFtpOutcome outcome = PutFile(BinaryPayload(1 << 20), c.name);
    EXPECT_FALSE(outcome.Stored);
    EXPECT_NE(outcome.Failure, TFtpFailure::None);
    EXPECT_TRUE(Received(std::string("STOR ") + c.name));
    if (c.deleted) {
      EXPECT_TRUE(WaitFor([&] { return Received(std::string("DELE ") + c.name); }));
      EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(home_ / c.name); }));
    } else {
      EXPECT_TRUE(Put("later", "after.jpg"));  // a later session flushes the log
      WaitForQuit(2);
      EXPECT_FALSE(Received(std::string("DELE ") + c.name));
      EXPECT_EQ(ReadText(home_ / c.name), "earlier good copy");
    }
  }
}

TEST_F(FtpTransferTest, HostOrPortThatIsNotBareGivesFalse) {
  struct Case {
    std::string host;
    std::string port;
  };
  const std::vector<Case> cases = {
      {"ftp://127.0.0.1", port_},
      {"127.0.0.1/photos", port_},
      {"127.0.0.1/", port_},
      {"user@127.0.0.1", port_},
      {"127.0.0.1:" + port_, ""},
      {" 127.0.0.1", port_},
      {"", port_},
      {"127.0.0.1", "abc"},
      {"127.0.0.1", port_ + "0000"},
      {"127.0.0.1", "-" + port_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("host '" + c.host + "' port '" + c.port + "'");
    EXPECT_FALSE(FtpPutFileFromStream(StreamOf("x"), c.host, c.port, "x.jpg", kUser, kPassword));
  }
  EXPECT_FALSE(std::filesystem::exists(home_ / "x.jpg"));
}

// Neither of these two needs the server: nothing there would answer.
TEST(FtpTransfer, UnreachablePortGivesFalse) {
  const test::TLoopbackSocket nobodyListens(false);
  ASSERT_NE(nobodyListens.Port(), 0);
  EXPECT_FALSE(FtpPutFileFromStream(
      StreamOf("x"), "127.0.0.1", std::to_string(nobodyListens.Port()), "x.jpg", kUser, kPassword));
}

TEST(FtpTransfer, ServerThatNeverGreetsTimesOut) {
  const test::TLoopbackSocket silent(true);
  ASSERT_NE(silent.Port(), 0);
  TWebTestOptions options;
  options.Timeout = std::chrono::milliseconds(500);
  EXPECT_FALSE(FtpPutFileFromStream(StreamOf("x"), "127.0.0.1", std::to_string(silent.Port()),
                                    "x.jpg", kUser, kPassword, options));
}

// Names that would end the command line early and smuggle in another command
// are refused before anything is sent, as is an empty remote name.
TEST_F(FtpTransferTest, UnsafeOrEmptyNamesAreRefusedBeforeSending) {
  WriteText(home_ / "victim.jpg", "keep me");
  struct Case {
    std::string name, user, password;
  };
  const std::vector<Case> cases = {
      {"", kUser, kPassword},
      {"a.jpg\r\nDELE victim.jpg", kUser, kPassword},
      {"a.jpg\nDELE victim.jpg", kUser, kPassword},
      {std::string("a.jpg\0DELE victim.jpg", 21), kUser, kPassword},
      {"a.jpg", "photographer\r\nDELE victim.jpg", kPassword},
      {"a.jpg", kUser, "s3cret\r\nDELE victim.jpg"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Put("content", c.name, c.user, c.password));
  }
  EXPECT_TRUE(Put("content", "after.jpg"));
  WaitForQuit();
  EXPECT_EQ(ReadText(home_ / "victim.jpg"), "keep me");
  EXPECT_FALSE(std::filesystem::exists(home_ / "a.jpg"));
  for (const std::string& line : Commands()) {
    EXPECT_EQ(line.find("victim"), std::string::npos) << line;
    EXPECT_NE(line, "STOR ") << "an empty name must not be stored";
  }
}

TEST_F(FtpTransferTest, NameIsSentVerbatimWithoutChangingFolder) {
  std::filesystem::create_directory(home_ / "sub");
  const std::string names[] = {"with space & percent%20.jpg", "sub/inner.jpg",
                               "\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.jpg"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Put("content of " + name, name));
    EXPECT_EQ(ReadText(home_ / name), "content of " + name);
  }
  WaitForQuit(3);
  for (const std::string& line : Commands()) {
    EXPECT_NE(line.rfind("CWD", 0), 0u) << line;
  }
}

// Through an HTTP proxy the file and the password would travel as an HTTP
// request, and the proxy's "200 OK" would pass for a stored file.
TEST_F(FtpTransferTest, ProxyFromTheEnvironmentIsNeverUsed) {
  test::TFakeProxy proxy;
  ASSERT_NE(proxy.Port(), 0);
  const std::string address = "http://127.0.0.1:" + std::to_string(proxy.Port());
  const test::TScopedEnv env(test::AllProxiesAt(address));
  const std::string payload = BinaryPayload(100000);
  EXPECT_TRUE(PutFile(payload, "direct.jpg").Stored);
  EXPECT_EQ(ReadText(home_ / "direct.jpg"), payload);
  EXPECT_EQ(proxy.Connections(), 0);
}

// A slow link is no failure while bytes keep moving: the transfer below takes
// several times the wait, at a steady trickle.
TEST_F(FtpTransferTest, SlowTransferThatKeepsMovingIsNotCutOff) {
  TWebTestOptions options;
  options.Timeout = std::chrono::seconds(1);
  options.MaxSendSpeed = 100 * 1024;
  const std::string payload = BinaryPayload(300 * 1024);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(PutFile(payload, "slow.jpg", kUser, kPassword, options).Stored);
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(ReadText(home_ / "slow.jpg"), payload);
}

// What the report says about a failed store, and that it never holds the
// password.
TEST_F(FtpTransferTest, FailureIsClassified) {
  const test::TLoopbackSocket nobodyListens(false);
  const test::TLoopbackSocket silent(true);
  TWebTestOptions quick;
  quick.Timeout = std::chrono::milliseconds(500);
  struct Case {
    const char* what;
    std::string host, port, name, password;
    TFtpFailure failure;
    const char* detail;  // part of the detail, or empty
  };
  const std::vector<Case> cases = {
      {"closed port", "127.0.0.1", std::to_string(nobodyListens.Port()), "a.jpg", kPassword,
       TFtpFailure::NotReachable, ""},
      {"no greeting", "127.0.0.1", std::to_string(silent.Port()), "a.jpg", kPassword,
       TFtpFailure::NotReachable, ""},
      {"host with a scheme", "ftp://127.0.0.1", port_, "a.jpg", kPassword,
       TFtpFailure::NotReachable, "bare host"},
      {"wrong password", "127.0.0.1", port_, "a.jpg", "wrong-pass", TFtpFailure::LoginRefused,
       "530"},
      {"password with a line break", "127.0.0.1", port_, "a.jpg", "a\nb", TFtpFailure::LoginRefused,
       ""},
      {"store refused", "127.0.0.1", port_, "refused.jpg", kPassword, TFtpFailure::ServerReply,
       "553 Store refused."},
      {"empty name", "127.0.0.1", port_, "", kPassword, TFtpFailure::BadName, ""},
      {"name with a line break", "127.0.0.1", port_, "a\r\nDELE b", kPassword, TFtpFailure::BadName,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> bytes(1000, 0xAB);
    const TFtpOutcome outcome =
        FtpPutFile({bytes}, c.host, c.port, c.name, kUser, c.password, {}, quick);
    EXPECT_FALSE(outcome.Stored);
    EXPECT_EQ(outcome.Failure, c.failure);
    EXPECT_NE(outcome.Detail.find(c.detail), std::string::npos) << outcome.Detail;
    EXPECT_EQ(outcome.Detail.find(c.password), std::string::npos) << outcome.Detail;
  }
}

// The body may come in parts (a rebuilt head and the image data of the
// file's own buffer); the server gets them as one file, and progress counts
// up to the whole size through the stages in their order.
TEST_F(FtpTransferTest, BodyInPartsArrivesWholeWithProgress) {
  const std::string head = "head bytes ";
  const std::string tail = BinaryPayload(200000);
  const std::vector<std::uint8_t> a(head.begin(), head.end());
  const std::vector<std::uint8_t> b(tail.begin(), tail.end());
  std::uint64_t last = 0;
  bool monotonic = true;
  std::vector<TTransferStage> stages;
  TTransferControl control;
  control.Progress = [&](TTransferStage stage, std::uint64_t taken, std::uint64_t total) {
    monotonic = monotonic && taken >= last && total == head.size() + tail.size();
    last = taken;
    if (stages.empty() || stages.back() != stage)
      stages.push_back(stage);
  };
  const TFtpOutcome outcome =
      FtpPutFile({a, {}, b}, "127.0.0.1", port_, "parts.jpg", kUser, kPassword, control);
  EXPECT_TRUE(outcome.Stored);
  EXPECT_EQ(outcome.Failure, TFtpFailure::None);
  EXPECT_EQ(ReadText(home_ / "parts.jpg"), head + tail);
  EXPECT_TRUE(monotonic);
  EXPECT_EQ(last, head.size() + tail.size());
  ASSERT_FALSE(stages.empty());
  EXPECT_TRUE(std::is_sorted(stages.begin(), stages.end())) << "stages never go back";
  EXPECT_EQ(stages.back(), TTransferStage::Confirming);
}

// After the store the server is asked for the file's size; a whole file is
// stored and nothing deleted.
TEST_F(FtpTransferTest, StoreIsCheckedWithTheFilesSize) {
  const std::string payload = BinaryPayload(150000);
  EXPECT_TRUE(PutFile(payload, "checked.jpg").Stored);
  WaitForQuit();
  const auto lines = Commands();
  const auto stor = std::find(lines.begin(), lines.end(), "STOR checked.jpg");
  ASSERT_NE(stor, lines.end());
  EXPECT_NE(std::find(stor, lines.end(), "SIZE checked.jpg"), lines.end());
  EXPECT_FALSE(Received("DELE checked.jpg"));
}

// 1,420,951 bytes, the size of the photo in the report of this fault.
constexpr std::size_t kPhotoSize = 1420951;

// Servers that confirm a store that did not arrive whole: the file is not
// counted as stored, and what the server holds of it is deleted.
TEST(FtpMisbehavingServer, ConfirmedButNotWholeIsNoStore) {
  struct Case {
    const char* what;
    test::TFtpBehaviour behaviour;
    std::vector<TFtpFailure> failures;  // any of these
    std::string detail;                 // part of the detail
  };
  const std::vector<Case> cases = {
      {"reads 64 KiB, closes the data connection, answers 226",
       {"cut"},
       {TFtpFailure::BrokeOff, TFtpFailure::Incomplete},
       ""},
      {"reads everything, keeps 64 KiB, answers 226", {"keep-part"}, {TFtpFailure::Incomplete}, ""},
      {"answers 226 before reading and 451 after",
       {"late-error"},
       {TFtpFailure::ServerReply},
       "451 Requested action aborted"},
  };
  const std::string payload = BinaryPayload(kPhotoSize);
  const std::vector<std::uint8_t> bytes(payload.begin(), payload.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TFtpServer server(kUser, kPassword, c.behaviour);
    ASSERT_TRUE(server.Running());
    const TFtpOutcome outcome =
        FtpPutFile({bytes}, "127.0.0.1", server.Port(), "photo.jpg", kUser, kPassword);
    EXPECT_FALSE(outcome.Stored);
    EXPECT_NE(std::find(c.failures.begin(), c.failures.end(), outcome.Failure), c.failures.end())
        << static_cast<int>(outcome.Failure) << " " << outcome.Detail;
    EXPECT_NE(outcome.Detail.find(c.detail), std::string::npos) << outcome.Detail;
    if (outcome.Failure == TFtpFailure::Incomplete) {
      EXPECT_EQ(outcome.Held, 65536u);
      EXPECT_EQ(outcome.Size, kPhotoSize);
    }
    EXPECT_TRUE(WaitFor([&] { return server.Received("DELE photo.jpg"); }));
    EXPECT_TRUE(WaitFor([&] { return server.Files().empty(); }));
  }
}

// A server that does not know SIZE is trusted on its confirmation.
TEST(FtpMisbehavingServer, ServerWithoutSizeIsTrustedOnItsConfirmation) {
  test::TFtpServer server(kUser, kPassword, test::TFtpBehaviour{"no-size"});
  ASSERT_TRUE(server.Running());
  const std::string payload = BinaryPayload(100000);
  const std::vector<std::uint8_t> bytes(payload.begin(), payload.end());
  EXPECT_TRUE(
      FtpPutFile({bytes}, "127.0.0.1", server.Port(), "nosize.jpg", kUser, kPassword).Stored);
  EXPECT_EQ(ReadText(server.Home() / "nosize.jpg"), payload);
  EXPECT_TRUE(server.WaitForQuit());
  EXPECT_TRUE(server.Received("SIZE nosize.jpg"));
  EXPECT_FALSE(server.Received("DELE nosize.jpg"));
}

// A server that reads 2 KiB a second takes longer than the stall time to
// read the file, and longer than libcurl's one minute for the last reply:
// bytes leaving our socket count as movement, the wait for its confirmation
// starts only when the server has taken everything, and progress counts only
// what the server took. Slow on purpose: about 65 seconds.
TEST(FtpMisbehavingServer, SlowReaderIsNotCutWhileBytesKeepLeaving) {
  test::TFtpServer server(kUser, kPassword, test::TFtpBehaviour{"slow", 0, 2048});
  ASSERT_TRUE(server.Running());
  const std::string payload = BinaryPayload(130 * 1024);
  const std::vector<std::uint8_t> bytes(payload.begin(), payload.end());
  TWebTestOptions options;
  options.Timeout = std::chrono::seconds(8);
  const auto start = std::chrono::steady_clock::now();
  std::uint64_t taken_early = 0;
  TTransferControl control;
  control.Progress = [&](TTransferStage, std::uint64_t taken, std::uint64_t) {
    if (std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
      taken_early = taken;
  };
  const TFtpOutcome outcome = FtpPutFile({bytes}, "127.0.0.1", server.Port(), "slow.jpg", kUser,
                                         kPassword, control, options);
  EXPECT_TRUE(outcome.Stored) << static_cast<int>(outcome.Failure) << " " << outcome.Detail;
  EXPECT_EQ(ReadText(server.Home() / "slow.jpg"), payload);
  EXPECT_LT(taken_early, payload.size() / 2) << "progress ran ahead of the server";
  EXPECT_TRUE(server.WaitForQuit());
  EXPECT_FALSE(server.Received("DELE slow.jpg"));
}

// A server that stops reading in the middle: the transfer is given up once
// nothing has moved for the stall time, and the partial file is deleted.
TEST(FtpMisbehavingServer, StalledTransferEndsAfterTheStallTime) {
  test::TFtpServer server(kUser, kPassword, test::TFtpBehaviour{"stall"});
  ASSERT_TRUE(server.Running());
  const std::vector<std::uint8_t> bytes(4 << 20, 0x5A);
  TWebTestOptions options;
  options.Timeout = std::chrono::seconds(2);
  const TFtpOutcome outcome =
      FtpPutFile({bytes}, "127.0.0.1", server.Port(), "stalled.jpg", kUser, kPassword, {}, options);
  EXPECT_FALSE(outcome.Stored);
  EXPECT_EQ(outcome.Failure, TFtpFailure::TimedOut);
  EXPECT_TRUE(WaitFor([&] { return server.Received("DELE stalled.jpg"); }));
  EXPECT_TRUE(WaitFor([&] { return server.Files().empty(); }));
}

// Cancel reaches a transfer wherever it waits: a server that never greets,
// one that stops reading in the middle. The stall time is far longer than the
// test waits, so only the Cancel can end it.
TEST(FtpMisbehavingServer, CancelReachesATransferInProgress) {
  test::TFtpServer stalled(kUser, kPassword, test::TFtpBehaviour{"stall"});
  ASSERT_TRUE(stalled.Running());
  const test::TLoopbackSocket silent(true);
  struct Case {
    const char* what;
    std::string port;
    std::function<bool()> under_way;
  };
  const std::vector<Case> cases = {
      {"waiting for the greeting", std::to_string(silent.Port()), [] { return true; }},
      {"sending to a server that stopped reading", stalled.Port(),
       [&] { return stalled.Received("STOR cancelled.jpg"); }},
  };
  const std::vector<std::uint8_t> bytes(4 << 20, 0x5A);
  TWebTestOptions options;
  options.Timeout = std::chrono::seconds(60);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<bool> cancel{false};
    TTransferControl control;
    control.Cancel = &cancel;
    std::chrono::steady_clock::time_point cancelled_at;
    std::thread presser([&] {
      WaitFor(c.under_way);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      cancelled_at = std::chrono::steady_clock::now();
      cancel = true;
    });
    const TFtpOutcome outcome = FtpPutFile({bytes}, "127.0.0.1", c.port, "cancelled.jpg", kUser,
                                           kPassword, control, options);
    const auto ended = std::chrono::steady_clock::now();
    presser.join();
    EXPECT_FALSE(outcome.Stored);
    EXPECT_EQ(outcome.Failure, TFtpFailure::Cancelled);
    EXPECT_LT(ended - cancelled_at, std::chrono::seconds(10)) << "only the stall time ended it";
  }
  EXPECT_TRUE(WaitFor([&] { return stalled.Received("DELE cancelled.jpg"); }));
  EXPECT_TRUE(WaitFor([&] { return stalled.Files().empty(); }));
}

}  // namespace
}  // namespace kovra
