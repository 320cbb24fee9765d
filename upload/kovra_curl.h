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
#include "upload/kovra_transfer_control.h"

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
// keep moving (TTransferWatch); connecting has a cap on its whole time, and
// so has every service request, whose answers are small.
struct TWaits {
  // Connecting, and for FTP also the greeting and the login.
  std::chrono::milliseconds connect{30000};
  // Nothing moved in either direction: no byte left our socket for the
  // server, no byte or reply came back.
  std::chrono::milliseconds stall{60000};
  // A whole HTTP request may take this long plus the time its body needs at
  // slow_line: an answer that trickles in a few bytes a second still ends.
  std::chrono::milliseconds request{30000};
  // Bytes a second of a slow but working line (a crowded stadium's mobile
  // network).
  std::int64_t slow_line = 16 * 1024;
  // Bytes per second the body is sent at most; 0 for no limit (tests only).
  std::int64_t max_send_speed = 0;
};

// The standard waits; connect, stall and request all replaced by `both`
// when it is above zero.
TWaits WaitsWith(std::chrono::milliseconds both, std::int64_t max_send_speed);

// The longest an HTTP request with a body of this size may take.
std::chrono::milliseconds RequestLimit(const TWaits& waits, std::uint64_t body_size);

// Sets the connect wait and the send speed on a handle; the stall is the
// TTransferWatch's business.
void SetWaits(CURL* handle, const TWaits& waits);

// Reads a body given in parts, for libcurl's read and seek callbacks, and
// tells the bytes handed out so far.
struct TBodyReader {
  const TBodyParts* parts = nullptr;
  std::uint64_t offset = 0;
};
void SetBodyReader(CURL* handle, TBodyReader& reader);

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
  // The proxy the user named (ProxyAddress's form); empty: direct.
  std::string proxy;
  TTransferControl control;
};

// Why no answer arrived.
enum class THttpFailure {
  None,
  BadAddress,       // not an http or https address
  NotReachable,     // no such host, or nothing answers there
  TimedOut,         // nothing moved for the stall time, or the request's limit passed
  Cancelled,        // the caller's Cancel
  Certificate,      // the server's certificate or host name did not verify
  SecureFailed,     // the TLS handshake failed otherwise
  AnswerTooLarge,   // the answer was longer than kMaxAnswerBytes
  HeaderLineBreak,  // a header line held CR, LF or NUL; nothing was sent
  BrokeOff,         // anything else: the connection broke
};

struct THttpAnswer {
  bool arrived = false;                       // any response at all, whatever its status
  long status = 0;                            // its HTTP status, when arrived
  std::string body;                           // when arrived
  THttpFailure failure = THttpFailure::None;  // when nothing arrived
};

// Sends one POST over http or https (no other scheme, no redirects, peer and
// host name always verified; through request.proxy when it names one, else
// directly: never through a proxy the environment names, and the
// environment's no_proxy never sends a request around the named one) and
// collects the answer, at most kMaxAnswerBytes of it:
// a longer (or endless) answer ends the request. The request ends when
// nothing moved for waits.stall, when RequestLimit passed, or when the
// control's Cancel is set. Never throws except std::bad_alloc.
THttpAnswer HttpPost(const THttpPost& request);

}  // namespace kovra::curl
