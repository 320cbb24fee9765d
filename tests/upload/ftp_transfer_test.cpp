// FtpPutFileFromStream against a real FTP server (pyftpdlib) that the
// fixture starts on 127.0.0.1 and stops again.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// Stands in for an HTTP proxy on 127.0.0.1: it answers every request with
// "200 OK", as a proxy that stored nothing might, and counts the connections.
class TFakeProxy {
 public:
  TFakeProxy() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, 8) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int client = accept(fd_, nullptr, nullptr);
        if (client < 0)
          return;
        ++connections_;
        char buffer[4096];
        (void)!recv(client, buffer, sizeof buffer, 0);
        const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)!send(client, answer, sizeof answer - 1, MSG_NOSIGNAL);
        close(client);
      }
    });
  }
  ~TFakeProxy() {
    if (fd_ >= 0) {
      shutdown(fd_, SHUT_RDWR);
      close(fd_);
    }
    if (thread_.joinable())
      thread_.join();
  }
  int Port() const { return port_; }
  int Connections() const { return connections_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// Sets environment variables for one scope; libcurl reads them itself, so
// they must be the process's own.
class TScopedEnv {
 public:
  explicit TScopedEnv(std::vector<std::pair<std::string, std::string>> values) {
    for (auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  ~TScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Through an HTTP proxy the file and the password would travel as an HTTP
// request, and the proxy's "200 OK" would pass for a stored file.
TEST_F(FtpTransferTest, ProxyFromTheEnvironmentIsNeverUsed) {
  TFakeProxy proxy;
  ASSERT_NE(proxy.Port(), 0);
  const std::string address = "http://127.0.0.1:" + std::to_string(proxy.Port());
  const TScopedEnv env({{"ftp_proxy", address},
                        {"FTP_PROXY", address},
                        {"all_proxy", address},
                        {"ALL_PROXY", address},
                        {"no_proxy", ""},
                        {"NO_PROXY", ""}});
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
// up to the whole size.
TEST_F(FtpTransferTest, BodyInPartsArrivesWholeWithProgress) {
  const std::string head = "head bytes ";
  const std::string tail = BinaryPayload(200000);
  const std::vector<std::uint8_t> a(head.begin(), head.end());
  const std::vector<std::uint8_t> b(tail.begin(), tail.end());
  std::uint64_t last = 0;
  bool monotonic = true;
  const TFtpOutcome outcome = FtpPutFile({a, {}, b}, "127.0.0.1", port_, "parts.jpg", kUser,
                                         kPassword, [&](std::uint64_t sent) {
                                           monotonic = monotonic && sent >= last;
                                           last = sent;
                                         });
  EXPECT_TRUE(outcome.Stored);
  EXPECT_EQ(outcome.Failure, TFtpFailure::None);
  EXPECT_EQ(ReadText(home_ / "parts.jpg"), head + tail);
  EXPECT_TRUE(monotonic);
  EXPECT_EQ(last, head.size() + tail.size());
}

}  // namespace
}  // namespace kovra
