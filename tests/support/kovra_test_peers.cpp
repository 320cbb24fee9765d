/*
 * Runs outside programs through the shell and decides what a test does when one is missing.
 * MissingPeer looks for the program or Python module, PeerVerdict turns its message into ready,
 * skip or fail by the environment variable, and UsePeer acts on that verdict inside a running
 * test. ExiftoolTags builds a command with a quoted file name, runs it with RunTool and parses the
 * output into a multimap, which Values then reads.
 */
#include "tests/support/kovra_test_peers.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace kovra::test {

TToolResult RunTool(const std::string& command) {
  TToolResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr)
    return result;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    result.output.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  // Only a normal exit gives a status of 0 or more; a failed pclose or a shell killed by a signal
  // gives -1. A command the shell cannot find comes back as 127, not -1.
  result.status = (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return result;
}

bool HaveTool(const std::string& name) {
  return RunTool("command -v " + ShellQuote(name) + " >/dev/null 2>&1").status == 0;
}

bool PeersRequired() {
  const char* value = std::getenv("KOVRA_REQUIRE_PEERS");
  return value != nullptr && std::string_view(value) != "" && std::string_view(value) != "0";
}

std::string MissingPeer(std::string_view name) {
  bool found = false;
  // The FTP server of the tests runs with the system's Python, whatever
  // other Python comes first on the PATH.
  if (name == "pyftpdlib")
    found = RunTool("/usr/bin/python3 -c 'import pyftpdlib' >/dev/null 2>&1").status == 0;
  else if (name == "pyftpdlib-tls")  // FTPS needs python3-openssl besides
    found = RunTool("/usr/bin/python3 -c 'import pyftpdlib, OpenSSL' >/dev/null 2>&1").status == 0;
  else if (name == "sshd")  // started by its absolute path, as sshd requires
    found = std::filesystem::exists("/usr/sbin/sshd");
  else
    found = HaveTool(std::string(name));
  return found ? std::string() : std::string(name) + " is not installed (a test peer)";
}

TPeerVerdict PeerVerdict(std::string_view name, std::string& message) {
  message = MissingPeer(name);
  if (message.empty())
    return TPeerVerdict::Ready;
  return PeersRequired() ? TPeerVerdict::Fail : TPeerVerdict::Skip;
}

bool UsePeer(std::string_view name) {
  std::string message;
  switch (PeerVerdict(name, message)) {
    case TPeerVerdict::Ready:
      return true;
    case TPeerVerdict::Fail:
      ADD_FAILURE() << message << " (KOVRA_REQUIRE_PEERS is set)";
      return false;
    case TPeerVerdict::Skip:
      break;
  }
  return false;
}

std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // A quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
    // opens them again: it's becomes 'it'\''s'.
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

TExiftoolTags ParseExiftoolTags(const std::string& output) {
  TExiftoolTags tags;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos)
      end = output.size();
    const std::string line = output.substr(start, end - start);
    start = end + 1;
    const std::size_t close = line.find(']');
    const std::size_t tag = line.find_first_not_of(' ', close + 1);
    // The first " : " splits the line, so "[IPTC] Headline : A : B" gives the key "IPTC:Headline"
    // and the value "A : B". Lines without a leading group, a tag or this separator are passed
    // over below.
    const std::size_t colon = line.find(" : ");
    if (line.empty() || line[0] != '[' || close == std::string::npos || tag == std::string::npos ||
        colon == std::string::npos || colon < tag)
      continue;
    std::string name = line.substr(tag, colon - tag);
    name.erase(name.find_last_not_of(' ') + 1);
    tags.emplace(line.substr(1, close - 1) + ":" + name, line.substr(colon + 3));
  }
  return tags;
}

TExiftoolTags ExiftoolTags(const std::filesystem::path& file, const std::string& options) {
  const TToolResult r = RunTool("exiftool -a -G1 -s -charset UTF8 " + options +
                                (options.empty() ? "" : " ") + ShellQuote(file.string()));
  EXPECT_EQ(r.status, 0) << r.output;
  return ParseExiftoolTags(r.output);
}

std::vector<std::string> Values(const TExiftoolTags& tags, const std::string& key) {
  std::vector<std::string> values;
  // A multimap keeps equal keys in the order they were inserted, so the values come out in the
  // order exiftool printed them.
  const auto [from, to] = tags.equal_range(key);
  for (auto it = from; it != to; ++it)
    values.push_back(it->second);
  return values;
}

}  // namespace kovra::test
