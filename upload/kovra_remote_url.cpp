/*
 * Assembles a URL with libcurl's URL API, after checking host and port itself. Any part that is
 * refused gives no URL at all, never a partial one. The builder does not call the percent-encoder,
 * nor does it ask libcurl to encode the path, so the caller encodes what needs it beforehand.
 */
#include "upload/kovra_remote_url.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "upload/kovra_web_mac.h"

namespace kovra::curl {

namespace {

struct TUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TCurlStringDeleter {
  void operator()(char* text) const { curl_free(text); }
};

}  // namespace

std::string PercentEncode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (char c : text) {
    // Unsigned, so that the shift below cannot give a negative index for bytes from 0x80 up.
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      encoded += c;
    } else {
      // A slash is encoded too, as %2F, so a path must be encoded segment by segment to keep its
      // separators.
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

std::optional<std::string> RemoteUrl(const char* scheme, const std::string& host,
                                     const std::string& port, const std::string& path) {
  if (!IsBareFtpHost(host)) {
    return std::nullopt;
  }
  // An empty port is allowed and stays unset below, leaving the scheme's default.
  if (!port.empty() &&
      !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::unique_ptr<CURLU, TUrlDeleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_SCHEME, scheme, 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
      (!port.empty() && curl_url_set(url.get(), CURLUPART_PORT, port.c_str(), 0) != CURLUE_OK)) {
    return std::nullopt;
  }
  if (curl_url_set(url.get(), CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  char* text = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) {
    return std::nullopt;
  }
  // libcurl allocated the text, so curl_free must release it, even if the copy below throws.
  std::unique_ptr<char, TCurlStringDeleter> owned(text);
  return std::string(owned.get());
}

}  // namespace kovra::curl
