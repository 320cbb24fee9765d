// The address libcurl is given for a file on an upload target. Internal to
// upload/.
#pragma once

#include <optional>
#include <string>

namespace kovra::curl {

// Every byte but the unreserved ones percent-encoded, "/" included, so that
// libcurl hands a file name back whole in its commands.
std::string PercentEncode(const std::string& text);

// scheme "://" host [":" port] path, path given encoded; nothing when the host
// is not a bare host name or address (IsBareFtpHost) or the port is not
// decimal digits. An empty port leaves the scheme's own.
std::optional<std::string> RemoteUrl(const char* scheme, const std::string& host,
                                     const std::string& port, const std::string& path);

}  // namespace kovra::curl
