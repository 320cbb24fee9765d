/*
 * Looks up and stores trusted host keys in a line-based text file. Both the lookup and the update
 * read the whole file and split it with the same parser, which marks a line as an entry only when
 * its fingerprint can be read. An update rebuilds the text from the lines it keeps, appends the
 * new entry and replaces the file, all under one lock.
 */
#include "settings/kovra_known_hosts.h"

#include <sstream>
#include <system_error>
#include <vector>

#include "base/kovra_errors.h"
#include "base/kovra_file.h"
#include "settings/kovra_config_lock.h"

namespace kovra {

namespace fs = std::filesystem;

namespace {

constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;
constexpr const char* kHeader =
    "# The SFTP servers Kovra trusts: the server, then its key's SHA-256 fingerprint.";

// The text is stored beside the parsed parts so that a line can be written back unchanged, apart
// from a carriage return at its end. The host is filled only together with a fingerprint.
struct TLine {
  std::string text;
  std::string host;  // empty for a line that is no entry
  std::optional<TFingerprint> fingerprint;
};

std::vector<TLine> ParseLines(const std::string& text) {
  std::vector<TLine> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    TLine parsed{line, {}, std::nullopt};
    const std::size_t blank = line.find(' ');
    if (!line.empty() && line[0] != '#' && blank != std::string::npos) {
      // Everything after the first blank has to parse as the fingerprint, so a line with a
      // trailing remark is no entry.
      parsed.fingerprint = ParseFingerprint(std::string_view(line).substr(blank + 1));
      if (parsed.fingerprint)
        parsed.host = line.substr(0, blank);
    }
    lines.push_back(std::move(parsed));
  }
  return lines;
}

// The file's text; empty when it does not exist.
std::string ReadKnownHosts(const fs::path& file) {
  std::error_code error;
  // The link itself is examined, so a dangling symbolic link goes on to ReadWholeFile instead of
  // counting as a missing file.
  if (!fs::exists(fs::symlink_status(file, error)))
    return {};
  const std::vector<std::uint8_t> bytes = ReadWholeFile(file);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

fs::path KnownHostsFileOf(const fs::path& config) {
  return config.parent_path() / "known_hosts";
}

std::string KnownHostName(std::string_view host, std::string_view port) {
  if (port.empty() || port == "22")
    return std::string(host);
  return "[" + std::string(host) + "]:" + std::string(port);
}

std::optional<TFingerprint> FindKnownHost(const fs::path& file, std::string_view host_name) {
  for (const TLine& line : ParseLines(ReadKnownHosts(file)))
    if (line.fingerprint && line.host == host_name)
      return line.fingerprint;
  return std::nullopt;
}

void TrustHostKey(const fs::path& file, std::string_view host_name,
                  const TFingerprint& fingerprint) {
  // Held until the function returns, so no other holder of this lock can write between the read
  // and the replacement.
  const TConfigLock lock(file);
  std::string text;
  bool first = true;
  for (const TLine& line : ParseLines(ReadKnownHosts(file))) {
    // Drops every entry of this server, duplicates too; FindKnownHost takes the first match, so an
    // old line left above would win over the new one.
    if (line.fingerprint && line.host == host_name)
      continue;
    text += line.text + "\n";
    first = false;
  }
  // Still true when no line was kept, as for a new file or one holding just this server's entry.
  if (first)
    text += std::string(kHeader) + "\n";
  text += std::string(host_name) + " " + FingerprintBase64(fingerprint) + "\n";
  ReplaceFileContents(file,
                      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                      {kOwnerOnly, true});
}

}  // namespace kovra
