// FtpPutFileFromStream against a real FTP server (pyftpdlib) that the
// fixture starts on 127.0.0.1 and stops again.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "upload/kovra_web_mac.h"
#include "upload_test_util.h"

extern char** environ;

namespace kovra {
namespace {

using testing::ReadText;
using testing::TTempDir;
using testing::WaitFor;
using testing::WriteText;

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
    ASSERT_FALSE(dir_.Path().empty());
    home_ = dir_.Path() / "home";
    std::filesystem::create_directory(home_);
    const std::string script = std::string(KOVRA_SOURCE_DIR) + "/tests/upload/ftp_server.py";
    const std::string portFile = (dir_.Path() / "port").string();
    log_ = dir_.Path() / "commands.log";
    std::vector<std::string> args = {"python3",     script, home_.string(), portFile,
                                     log_.string(), kUser,  kPassword};
    std::vector<char*> argv;
    for (std::string& arg : args) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&pid_, "/usr/bin/python3", nullptr, nullptr, argv.data(), environ), 0);
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(portFile); }))
        << "the FTP server did not start";
    port_ = ReadText(portFile);
  }

  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }

  bool Put(const std::string& content, const std::string& name, const std::string& user = kUser,
           const std::string& password = kPassword) {
    return FtpPutFileFromStream(StreamOf(content), "127.0.0.1", port_, name, user, password);
  }

  std::vector<std::string> Commands() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadText(log_));
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    return lines;
  }

  bool Received(const std::string& command) const {
    const auto lines = Commands();
    return std::find(lines.begin(), lines.end(), command) != lines.end();
  }

  // The client sends QUIT when it lets the connection go; waiting for it
  // makes sure every earlier command is in the log.
  void WaitForQuit(std::size_t count = 1) const {
    ASSERT_TRUE(WaitFor([&] {
      const auto lines = Commands();
      return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), "QUIT")) >= count;
    }));
  }

  TTempDir dir_;
  std::filesystem::path home_;
  std::filesystem::path log_;
  std::string port_;
  pid_t pid_ = 0;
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

TEST_F(FtpTransferTest, FailedStoreDeletesThePartialFile) {
  struct Case {
    const char* name;
    const char* why;
  };
  const Case cases[] = {
      {"refused.jpg", "the server refuses STOR"},
      {"diskfull.jpg", "the server aborts the transfer after writing part of it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_FALSE(Put(BinaryPayload(1 << 20), c.name));
    EXPECT_TRUE(Received(std::string("STOR ") + c.name));
    EXPECT_TRUE(WaitFor([&] { return Received(std::string("DELE ") + c.name); }));
    EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(home_ / c.name); }));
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

TEST_F(FtpTransferTest, UnreachablePortGivesFalse) {
  const testing::TLoopbackSocket nobodyListens(false);
  ASSERT_NE(nobodyListens.Port(), 0);
  EXPECT_FALSE(FtpPutFileFromStream(
      StreamOf("x"), "127.0.0.1", std::to_string(nobodyListens.Port()), "x.jpg", kUser, kPassword));
}

TEST_F(FtpTransferTest, ServerThatNeverGreetsTimesOut) {
  const testing::TLoopbackSocket silent(true);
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

}  // namespace
}  // namespace kovra
