// The small part of libcurl the upload needs: owning handles and one
// synchronous HTTP POST. Internal to upload/.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <curl/curl.h>

namespace kovra::curl {

struct TEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct TListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using TEasy = std::unique_ptr<CURL, TEasyDeleter>;
using TList = std::unique_ptr<curl_slist, TListDeleter>;

// A fresh easy handle (libcurl initialised once per process); null when
// libcurl cannot make one.
TEasy NewEasy();

// Builds a header or command list; raises std::bad_alloc when libcurl cannot.
TList MakeList(const std::vector<std::string>& lines);

// True when text holds CR, LF or NUL: such a text inside a header or a
// command line would start a new one.
bool HasLineBreak(const std::string& text);

struct THttpHeader {
  std::string name;
  std::string value;
};

struct THttpPost {
  std::string url;
  std::vector<THttpHeader> headers;  // sent in this order
  std::span<const std::uint8_t> body;
  std::chrono::milliseconds timeout{30000};  // whole request
  std::string caFile;                        // empty: the system store
};

struct THttpAnswer {
  bool arrived = false;  // any response at all, whatever its status
  std::string body;      // when arrived
  std::string error;     // readable reason when nothing arrived
};

// Sends one POST over http or https (no other scheme, no redirects, peer and
// host name always verified) and collects the answer. Never throws except
// std::bad_alloc.
THttpAnswer HttpPost(const THttpPost& request);

}  // namespace kovra::curl
