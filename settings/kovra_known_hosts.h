// Kovra's own list of the SFTP servers' keys the user trusts, in a file
// "known_hosts" beside the configuration file (never OpenSSH's: trusting a
// server for uploads must not change what ssh trusts, nor the other way
// round). One line per server: its name as OpenSSH writes it ("host", or
// "[host]:port" for a port other than 22), a blank and the key's SHA-256
// fingerprint ("SHA256:" and Base64). A fingerprint stands for the key: it is
// what the user can compare and type, and no other key has it. Lines that are
// not of this form (comments, lines edited by hand) are kept as they are.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "settings/kovra_fingerprint.h"

namespace kovra {

// The known-hosts file of the configuration file at config.
std::filesystem::path KnownHostsFileOf(const std::filesystem::path& config);

// The server's name in the file: host for port 22 (or an empty port), else
// "[host]:port".
std::string KnownHostName(std::string_view host, std::string_view port);

// The fingerprint trusted for the server; nullopt when the file or a line for
// it is missing. Raises EFileError when the file exists but cannot be read:
// a key that cannot be checked is not taken for an unknown one.
std::optional<TFingerprint> FindKnownHost(const std::filesystem::path& file,
                                          std::string_view host_name);

// Trusts the key with fingerprint for the server, replacing what was trusted
// for it before. Under the file's lock (as the configuration's), reads the
// file as it is at that moment and writes it back owner-only. Raises
// EFileError when the lock cannot be had or the file cannot be written.
void TrustHostKey(const std::filesystem::path& file, std::string_view host_name,
                  const TFingerprint& fingerprint);

}  // namespace kovra
