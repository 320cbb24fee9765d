#include "upload/kovra_curl.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <new>

#include "upload/kovra_curl_watch.h"

namespace kovra::curl {

namespace {

void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TAnswerSink {
  std::string body;
  bool too_large = false;
};

size_t CollectBody(char* data, size_t size, size_t count, void* userdata) {
  auto* sink = static_cast<TAnswerSink*>(userdata);
  const std::size_t n = size * count;
  if (n > kMaxAnswerBytes - sink->body.size()) {
    sink->too_large = true;
    return 0;  // anything but n ends the transfer
  }
  sink->body.append(data, n);
  return n;
}

size_t ReadParts(char* buffer, size_t size, size_t count, void* userdata) {
  auto* reader = static_cast<TBodyReader*>(userdata);
  const std::size_t n = ReadBody(*reader->parts, reader->offset,
                                 {reinterpret_cast<std::uint8_t*>(buffer), size * count});
  reader->offset += n;
  return n;
}

// libcurl rewinds the body when it has to send it again on a new connection.
int SeekParts(void* userdata, curl_off_t offset, int origin) {
  auto* reader = static_cast<TBodyReader*>(userdata);
  if (origin != SEEK_SET || offset < 0 ||
      static_cast<std::uint64_t>(offset) > BodySize(*reader->parts))
    return CURL_SEEKFUNC_CANTSEEK;
  reader->offset = static_cast<std::uint64_t>(offset);
  return CURL_SEEKFUNC_OK;
}

}  // namespace

TEasy NewEasy() {
  GlobalInitOnce();
  return TEasy(curl_easy_init());
}

TList MakeList(const std::vector<std::string>& lines) {
  curl_slist* head = nullptr;
  for (const std::string& line : lines) {
    curl_slist* grown = curl_slist_append(head, line.c_str());
    if (grown == nullptr) {
      curl_slist_free_all(head);
      throw std::bad_alloc();
    }
    head = grown;
  }
  return TList(head);
}

bool HasLineBreak(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

TWaits WaitsWith(std::chrono::milliseconds both, std::int64_t max_send_speed) {
  TWaits waits;
  if (both.count() > 0) {
    waits.connect = both;
    waits.stall = both;
    waits.request = both;
  }
  waits.max_send_speed = max_send_speed;
  return waits;
}

std::chrono::milliseconds RequestLimit(const TWaits& waits, std::uint64_t body_size) {
  const std::uint64_t line = static_cast<std::uint64_t>(std::max<std::int64_t>(1, waits.slow_line));
  return waits.request + std::chrono::milliseconds(body_size * 1000 / line);
}

void SetWaits(CURL* h, const TWaits& waits) {
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(waits.connect.count()));
  if (waits.max_send_speed > 0)
    curl_easy_setopt(h, CURLOPT_MAX_SEND_SPEED_LARGE,
                     static_cast<curl_off_t>(waits.max_send_speed));
}

void SetBodyReader(CURL* h, TBodyReader& reader) {
  curl_easy_setopt(h, CURLOPT_READFUNCTION, ReadParts);
  curl_easy_setopt(h, CURLOPT_READDATA, &reader);
  curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, SeekParts);
  curl_easy_setopt(h, CURLOPT_SEEKDATA, &reader);
}

namespace {

THttpFailure FailureOf(CURLcode code, const TTransferWatch& watch, const TAnswerSink& sink) {
  if (watch.Cancelled())
    return THttpFailure::Cancelled;
  if (watch.Stalled())
    return THttpFailure::TimedOut;
  if (sink.too_large)
    return THttpFailure::AnswerTooLarge;
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return THttpFailure::BadAddress;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return THttpFailure::NotReachable;
    case CURLE_OPERATION_TIMEDOUT:
      return THttpFailure::TimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return THttpFailure::Certificate;
    case CURLE_SSL_CONNECT_ERROR:
      return THttpFailure::SecureFailed;
    default:
      return THttpFailure::BrokeOff;
  }
}

}  // namespace

THttpAnswer HttpPost(const THttpPost& request) {
  THttpAnswer answer;
  std::vector<std::string> lines;
  for (const THttpHeader& header : request.headers) {
    if (HasLineBreak(header.name) || HasLineBreak(header.value)) {
      answer.failure = THttpFailure::HeaderLineBreak;
      return answer;
    }
    lines.push_back(header.name + ": " + header.value);
  }
  // Without this libcurl may wait for "100 Continue" before a large body,
  // which not every server sends.
  lines.push_back("Expect:");
  TList headers = MakeList(lines);

  const std::uint64_t size = BodySize(request.body);
  // Declared before the handle, which closes its sockets through the watch
  // until its cleanup.
  TTransferWatch watch(request.control, request.waits.stall, size, true);
  TBodyReader reader{&request.body, 0};
  TAnswerSink sink;
  TEasy easy = NewEasy();
  if (!easy) {
    answer.failure = THttpFailure::BrokeOff;
    return answer;
  }
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // An empty proxy switches off every proxy, also those the environment
  // names (http_proxy, https_proxy, all_proxy): the login request carries the
  // password, and whatever a proxy sent back would pass for the service's
  // answer. Only the proxy the user named in the settings is used, and an
  // empty no-proxy list keeps the environment's no_proxy from routing around
  // it. For an https address the proxy sees only the encrypted tunnel.
  curl_easy_setopt(h, CURLOPT_PROXY, request.proxy.c_str());
  curl_easy_setopt(h, CURLOPT_NOPROXY, "");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.caFile.empty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, request.caFile.c_str());
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }
  SetWaits(h, request.waits);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(RequestLimit(request.waits, size).count()));
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  SetBodyReader(h, reader);
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
  watch.Attach(h);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);

  const CURLcode code = curl_easy_perform(h);
  if (code == CURLE_OK) {
    answer.arrived = true;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.body = std::move(sink.body);
    return answer;
  }
  answer.failure = FailureOf(code, watch, sink);
  return answer;
}

}  // namespace kovra::curl
