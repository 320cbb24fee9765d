#include "upload/kovra_redact.h"

#include <algorithm>
#include <cstdint>

#include <nlohmann/json.hpp>

namespace kovra {

namespace {

constexpr const char* kMask = "***";

// A byte that belongs to a word: an ASCII letter or digit, or a byte of a
// multi-byte UTF-8 character.
bool IsWordByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= 'a' && byte <= 'z');
}

std::string JsonEscaped(const std::string& secret, bool ascii_only) {
  const std::string quoted =
      nlohmann::json(secret).dump(-1, ' ', ascii_only, nlohmann::json::error_handler_t::replace);
  return quoted.substr(1, quoted.size() - 2);
}

std::string UrlEncoded(const std::string& secret, const char* hex, bool space_as_plus) {
  std::string encoded;
  for (char c : secret) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                            c == '~';
    if (unreserved) {
      encoded += c;
    } else if (c == ' ' && space_as_plus) {
      encoded += '+';
    } else {
      encoded += '%';
      encoded += hex[byte >> 4];
      encoded += hex[byte & 0x0F];
    }
  }
  return encoded;
}

std::string HtmlEscaped(const std::string& secret, const char* apostrophe) {
  std::string escaped;
  for (char c : secret) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += apostrophe;
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::vector<std::string> FormsOf(const std::string& secret) {
  return {secret,
          JsonEscaped(secret, false),
          JsonEscaped(secret, true),
          UrlEncoded(secret, "0123456789ABCDEF", false),
          UrlEncoded(secret, "0123456789abcdef", false),
          UrlEncoded(secret, "0123456789ABCDEF", true),
          UrlEncoded(secret, "0123456789abcdef", true),
          HtmlEscaped(secret, "&#39;"),
          HtmlEscaped(secret, "&#x27;")};
}

bool StandsAlone(const std::string& text, std::size_t at, const std::string& form) {
  const std::size_t end = at + form.size();
  const bool glued_before = at > 0 && IsWordByte(text[at - 1]) && IsWordByte(form.front());
  const bool glued_after = end < text.size() && IsWordByte(text[end]) && IsWordByte(form.back());
  return !glued_before && !glued_after;
}

}  // namespace

std::string RedactSecrets(std::string text, const std::vector<std::string>& secrets) {
  std::vector<std::string> forms;
  for (const std::string& secret : secrets) {
    if (secret.empty())
      continue;
    for (std::string& form : FormsOf(secret))
      forms.push_back(std::move(form));
  }
  // The longest first, so that a longer form is never cut up by a shorter one
  // that it contains.
  std::sort(forms.begin(), forms.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  });
  forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
  for (const std::string& form : forms) {
    for (std::size_t at = text.find(form); at != std::string::npos; at = text.find(form, at)) {
      if (StandsAlone(text, at, form)) {
        text.replace(at, form.size(), kMask);
        at += std::char_traits<char>::length(kMask);
      } else {
        ++at;
      }
    }
  }
  return text;
}

}  // namespace kovra
