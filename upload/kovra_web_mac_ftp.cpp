// One FTP store of an in-memory copy over libcurl. libcurl does the login,
// "TYPE I", the passive data connection and "QUIT"; this file adds what the
// transfer asks for beyond that: the anonymous password, "STRU F" and
// "MODE S", the file name sent verbatim without any "CWD", and the "DELE" of
// a partial file when the store fails.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "upload/kovra_curl.h"
#include "upload/kovra_web_mac.h"

namespace kovra {

namespace {

constexpr std::chrono::milliseconds kNetworkWait{300000};

struct TUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TCurlStringDeleter {
  void operator()(char* text) const { curl_free(text); }
};

std::string LocalHostName() {
  std::array<char, 256> name{};
  if (gethostname(name.data(), name.size() - 1) != 0) {
    return {};
  }
  return std::string(name.data());
}

// Every byte but the unreserved ones is percent-encoded, "/" included, so
// libcurl hands the name back whole in "STOR" and "DELE".
std::string PercentEncode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

// A host is a bare name or address: anything that would make it carry a
// scheme, a user, a port or a path is refused before connecting.
bool IsBareHost(const std::string& host) {
  if (host.empty()) {
    return false;
  }
  const bool bracketed = host.front() == '[' && host.back() == ']';
  return std::none_of(host.begin(), host.end(), [bracketed](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F || std::strchr("/\\@?#%", c) != nullptr ||
           (c == ':' && !bracketed);
  });
}

// "ftp://host:port/" + the encoded name; nothing when host or port is not
// usable. An empty port means the FTP default, 21.
std::optional<std::string> FtpUrl(const std::string& host, const std::string& port,
                                  const std::string& fileName) {
  if (!IsBareHost(host)) {
    return std::nullopt;
  }
  if (!port.empty() &&
      !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::unique_ptr<CURLU, TUrlDeleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_SCHEME, "ftp", 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
      (!port.empty() && curl_url_set(url.get(), CURLUPART_PORT, port.c_str(), 0) != CURLUE_OK)) {
    return std::nullopt;
  }
  const std::string path = "/" + PercentEncode(fileName);
  if (curl_url_set(url.get(), CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  char* text = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) {
    return std::nullopt;
  }
  std::unique_ptr<char, TCurlStringDeleter> owned(text);
  return std::string(owned.get());
}

struct TUploadSource {
  std::span<const std::uint8_t> bytes;
  std::size_t sent = 0;
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* userdata) {
  auto* source = static_cast<TUploadSource*>(userdata);
  const std::size_t n = std::min(size * count, source->bytes.size() - source->sent);
  std::memcpy(buffer, source->bytes.data() + source->sent, n);
  source->sent += n;
  return n;
}

// Watches the control connection for a "230" reply: once the server has
// accepted the login, a failure belongs to the store and earns a "DELE".
// Only incoming replies are looked at; the outgoing lines carry the password.
int WatchReplies(CURL*, curl_infotype type, char* data, size_t size, void* userdata) {
  if (type == CURLINFO_HEADER_IN && size >= 3 && std::memcmp(data, "230", 3) == 0) {
    *static_cast<bool*>(userdata) = true;
  }
  return 0;
}

void SetConnection(CURL* h, const std::string& url, const std::string& user,
                   const std::string& password, std::chrono::milliseconds wait, bool* loggedIn) {
  const long seconds = static_cast<long>(std::max<long long>(1, (wait.count() + 999) / 1000));
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_USERNAME, user.c_str());
  curl_easy_setopt(h, CURLOPT_PASSWORD, password.c_str());
  curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(wait.count()));
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
  // A data connection that stalls completely for the whole wait is given up.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, seconds);
  curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, WatchReplies);
  curl_easy_setopt(h, CURLOPT_DEBUGDATA, loggedIn);
  curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
}

// Best effort: the outcome is ignored. libcurl reuses the control connection
// when it is still open and logs in again otherwise.
void DeletePartialFile(CURL* h, const std::string& directoryUrl, const std::string& fileName) {
  curl::TList commands = curl::MakeList({"*DELE " + fileName});
  curl_easy_setopt(h, CURLOPT_URL, directoryUrl.c_str());
  curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(h, CURLOPT_QUOTE, commands.get());
  curl_easy_perform(h);
  curl_easy_setopt(h, CURLOPT_QUOTE, nullptr);
}

}  // namespace

bool FtpPutFileFromStream(const TByteStream& stream, const std::string& host,
                          const std::string& port, const std::string& fileName,
                          const std::string& user, const std::string& password,
                          const TWebTestOptions& options) {
  if (fileName.empty() || curl::HasLineBreak(fileName) || curl::HasLineBreak(user) ||
      curl::HasLineBreak(password)) {
    return false;
  }
  try {
    const std::optional<std::string> url = FtpUrl(host, port, fileName);
    const std::optional<std::string> directoryUrl = FtpUrl(host, port, "");
    if (!url || !directoryUrl) {
      return false;
    }
    curl::TEasy easy = curl::NewEasy();
    if (!easy) {
      return false;
    }
    CURL* h = easy.get();
    const bool anonymous = user.empty();
    const std::string login = anonymous ? "anonymous" : user;
    const std::string secret = anonymous ? "anonymous@" + LocalHostName() : password;
    bool loggedIn = false;
    SetConnection(h, *url, login, secret,
                  options.Timeout.count() > 0 ? options.Timeout : kNetworkWait, &loggedIn);

    // The server's answers to these are not examined ("*").
    curl::TList settings = curl::MakeList({"*STRU F", "*MODE S"});
    curl_easy_setopt(h, CURLOPT_PREQUOTE, settings.get());
    TUploadSource source{stream.Bytes(), 0};
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(h, CURLOPT_READDATA, &source);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(source.bytes.size()));

    const CURLcode code = curl_easy_perform(h);
    curl_easy_setopt(h, CURLOPT_PREQUOTE, nullptr);
    if (code == CURLE_OK) {
      return true;
    }
    if (loggedIn) {
      DeletePartialFile(h, *directoryUrl, fileName);
    }
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kovra
