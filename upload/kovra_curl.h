// The small part of libcurl the upload needs: owning handles, the waits every
// transfer uses, and one synchronous HTTP POST. Internal to upload/.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "upload/kovra_body_parts.h"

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

// How long a transfer may wait. A slow link is no failure as long as bytes
// keep moving: only connecting has a cap on its whole time.
struct TWaits {
  // Connecting, and for FTP also the greeting and the login.
  std::chrono::milliseconds connect{30000};
  // No byte moved in either direction (an answer that does not come counts).
  std::chrono::milliseconds stall{60000};
  // Bytes per second the body is sent at most; 0 for no limit (tests only).
  std::int64_t max_send_speed = 0;
};

// The standard waits, both replaced by `both` when it is above zero.
TWaits WaitsWith(std::chrono::milliseconds both, std::int64_t max_send_speed);

// Sets the waits on a handle. The stall is measured in whole seconds (at
// least one).
void SetWaits(CURL* handle, const TWaits& waits);

// Reads a body given in parts, for libcurl's read and seek callbacks, and
// tells the bytes handed out so far.
struct TBodyReader {
  const TBodyParts* parts = nullptr;
  std::uint64_t offset = 0;
};
void SetBodyReader(CURL* handle, TBodyReader& reader);

// Tells progress the bytes of the body sent so far; an empty one is not called.
// progress must outlive the transfer.
void SetSendProgress(CURL* handle, const TSendProgress& progress);

struct THttpHeader {
  std::string name;
  std::string value;
};

// The most of an answer body that is kept; a longer answer ends the request.
inline constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

struct THttpPost {
  std::string url;
  std::vector<THttpHeader> headers;  // sent in this order
  TBodyParts body;
  TWaits waits;
  std::string caFile;  // empty: the system store
  TSendProgress progress;
};

struct THttpAnswer {
  bool arrived = false;  // any response at all, whatever its status
  std::string body;      // when arrived
  std::string error;     // readable reason when nothing arrived
};

// Sends one POST over http or https (no other scheme, no redirects, peer and
// host name always verified) and collects the answer, at most kMaxAnswerBytes
// of it: a longer (or endless) answer ends the request with
// msg::kAnswerTooLarge as the reason. Never throws except std::bad_alloc.
THttpAnswer HttpPost(const THttpPost& request);

}  // namespace kovra::curl
