// Running the test peers (exiftool, exiv2, msgfmt, pyftpdlib's FTP server
// with and without TLS, sshd, ssh-keygen, openssl) from the test suites, and
// what a test does when its peer is missing: on a developer's machine it is
// skipped and says why; where the run asks for every peer (CI sets
// KOVRA_REQUIRE_PEERS=1) it fails, so a machine without the peers is never
// green.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kovra::test {

struct TToolResult {
  int status = -1;     // exit status, -1 when the command could not be run
  std::string output;  // standard output (add 2>&1 to the command for errors)
};

// Runs a shell command and collects its standard output. Arguments must be
// quoted by the caller (ShellQuote).
TToolResult RunTool(const std::string& command);
bool HaveTool(const std::string& name);
std::string ShellQuote(const std::string& text);

// Whether this run must have every peer: KOVRA_REQUIRE_PEERS set to anything
// but "" or "0".
bool PeersRequired();
// "" when the peer can be used, else why not ("exiv2 is not installed"). A
// peer is a program on the PATH (ssh-keygen, openssl), or "pyftpdlib" (the
// module the FTP tests serve with, for /usr/bin/python3), "pyftpdlib-tls"
// (the same with python3-openssl, for FTPS), or "sshd" (/usr/sbin/sshd).
std::string MissingPeer(std::string_view name);

enum class TPeerVerdict { Ready, Skip, Fail };
// What a test whose peer is missing does, with the message to give.
TPeerVerdict PeerVerdict(std::string_view name, std::string& message);

// For a part of a test that needs a peer: true when it can run; false when
// the peer is missing, after recording a failure when peers are required.
bool UsePeer(std::string_view name);

// Stops a GoogleTest test (or its SetUp) whose peer is missing: skipped on a
// developer's machine, failed when peers are required.
#define KOVRA_NEED_PEER(name)                                                   \
  do {                                                                          \
    std::string kovra_peer_message_;                                            \
    switch (::kovra::test::PeerVerdict((name), kovra_peer_message_)) {          \
      case ::kovra::test::TPeerVerdict::Skip:                                   \
        GTEST_SKIP() << kovra_peer_message_;                                    \
      case ::kovra::test::TPeerVerdict::Fail:                                   \
        GTEST_FAIL() << kovra_peer_message_ << " (KOVRA_REQUIRE_PEERS is set)"; \
      case ::kovra::test::TPeerVerdict::Ready:                                  \
        break;                                                                  \
    }                                                                           \
  } while (false)

// The same for a Qt Test function (or its init()).
#define KOVRA_QT_NEED_PEER(name)                                       \
  do {                                                                 \
    std::string kovra_peer_message_;                                   \
    switch (::kovra::test::PeerVerdict((name), kovra_peer_message_)) { \
      case ::kovra::test::TPeerVerdict::Skip:                          \
        QSKIP(kovra_peer_message_.c_str());                            \
        break;                                                         \
      case ::kovra::test::TPeerVerdict::Fail:                          \
        kovra_peer_message_ += " (KOVRA_REQUIRE_PEERS is set)";        \
        QFAIL(kovra_peer_message_.c_str());                            \
        break;                                                         \
      case ::kovra::test::TPeerVerdict::Ready:                         \
        break;                                                         \
    }                                                                  \
  } while (false)

// exiftool's "[Group] Tag : value" lines (its -G1 -s form) as "Group:Tag" to
// every value printed, in order: alternative items of a non-language property
// come out as repeated tags.
using TExiftoolTags = std::multimap<std::string, std::string>;
TExiftoolTags ParseExiftoolTags(const std::string& output);
// exiftool -a -G1 -s -charset UTF8 OPTIONS FILE, parsed; a failed run is a
// test failure. Options are shell words the caller quoted.
TExiftoolTags ExiftoolTags(const std::filesystem::path& file, const std::string& options = "");
// Every value of one "Group:Tag", in order.
std::vector<std::string> Values(const TExiftoolTags& tags, const std::string& key);

}  // namespace kovra::test
