/*
 * Turns the proxy text a user typed into the address to store, or refuses it with nullopt.
 * ProxyAddress trims the text, then peels off the scheme and the port and passes each piece to a
 * small character check. The pieces are views into the trimmed copy, which is returned whole, with
 * its scheme and the letter case as typed.
 */
#include "settings/kovra_proxy_address.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace kovra {

namespace {

constexpr std::array<std::string_view, 6> kSchemes = {"http",    "https",  "socks4",
                                                      "socks4a", "socks5", "socks5h"};

bool IsKnownScheme(std::string_view scheme) {
  std::string lower(scheme);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(kSchemes.begin(), kSchemes.end(), lower) != kSchemes.end();
}

bool IsHostName(std::string_view host) {
  return !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) {
    return std::isalnum(c) != 0 || c == '-' || c == '.';
  });
}

bool IsBracketedIPv6(std::string_view host) {
  if (host.size() < 4 || host.front() != '[' || host.back() != ']')
    return false;
  const std::string_view inside = host.substr(1, host.size() - 2);
  return std::all_of(inside.begin(), inside.end(),
                     [](unsigned char c) { return std::isxdigit(c) != 0 || c == ':' || c == '.'; });
}

// The cap of five digits keeps std::stoi within int, so it cannot throw; 0 and 65536 fail the
// range test.
bool IsPort(std::string_view port) {
  if (port.empty() || port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
    return false;
  const int number = std::stoi(std::string(port));
  return number >= 1 && number <= 65535;
}

}  // namespace

std::optional<std::string> ProxyAddress(const std::string& typed) {
  const std::size_t first = typed.find_first_not_of(" \t");
  if (first == std::string::npos)
    return std::string();
  std::string address = typed.substr(first, typed.find_last_not_of(" \t") - first + 1);
  if (address.ends_with('/'))
    address.pop_back();

  std::string_view rest = address;
  if (const std::size_t scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
    if (!IsKnownScheme(rest.substr(0, scheme_end)))
      return std::nullopt;
    rest.remove_prefix(scheme_end + 3);
  }
  // The port follows the last ":" outside the brackets of an IPv6 address.
  std::string_view host = rest;
  // In "[::1]:1080" the last colon comes after the bracket, so the port is "1080"; in "[::1]" it
  // comes before, so no port is split off.
  const std::size_t bracket = rest.rfind(']');
  const std::size_t colon = rest.rfind(':');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    if (!IsPort(rest.substr(colon + 1)))
      return std::nullopt;
    host = rest.substr(0, colon);
  }
  // "@" is in neither character set, so "user:pw@host:8080" fails here.
  if (!IsHostName(host) && !IsBracketedIPv6(host))
    return std::nullopt;
  return address;
}

}  // namespace kovra
