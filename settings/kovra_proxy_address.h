// The setting that names a proxy for the service's requests. Empty means
// direct, as FTP always goes; the environment's proxy variables are never
// read, so a proxy is used only when the photographer named it here. The
// value is stored and shown as it is (kovra-cli settings show, the settings
// dialog), so it must not hold a password: a proxy address with a user part
// is refused rather than kept in the clear.
#pragma once

#include <optional>
#include <string>

namespace kovra {

// The proxy address as libcurl takes it, from what a user typed: blanks
// around it and one trailing "/" are dropped, "" stays "" (no proxy).
// Accepted: [SCHEME "://"] HOST [":" PORT], with SCHEME one of http, https,
// socks4, socks4a, socks5, socks5h (any letter case), HOST a name of letters,
// digits, "-" and "." or an IPv6 address in brackets, PORT 1 to 65535.
// nullopt for anything else: a user name or password ("@"), a path, a query,
// blanks or control characters inside.
std::optional<std::string> ProxyAddress(const std::string& typed);

}  // namespace kovra
