#include "upload/kovra_curl.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <new>

#include "base/kovra_errors.h"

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

int TellProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
  const auto* progress = static_cast<const TSendProgress*>(userdata);
  (*progress)(static_cast<std::uint64_t>(std::max<curl_off_t>(0, ulnow)));
  return 0;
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
  }
  waits.max_send_speed = max_send_speed;
  return waits;
}

void SetWaits(CURL* h, const TWaits& waits) {
  const long stall_seconds =
      static_cast<long>(std::max<long long>(1, (waits.stall.count() + 999) / 1000));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(waits.connect.count()));
  // Fewer than one byte a second over the whole stall time: nothing moves.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, stall_seconds);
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

void SetSendProgress(CURL* h, const TSendProgress& progress) {
  if (!progress)
    return;
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, TellProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &progress);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
}

THttpAnswer HttpPost(const THttpPost& request) {
  THttpAnswer answer;
  std::vector<std::string> lines;
  for (const THttpHeader& header : request.headers) {
    if (HasLineBreak(header.name) || HasLineBreak(header.value)) {
      answer.error = msg::kHeaderLineBreak;
      return answer;
    }
    lines.push_back(header.name + ": " + header.value);
  }
  // Without this libcurl may wait for "100 Continue" before a large body,
  // which not every server sends.
  lines.push_back("Expect:");
  TList headers = MakeList(lines);

  TEasy easy = NewEasy();
  if (!easy) {
    answer.error = curl_easy_strerror(CURLE_FAILED_INIT);
    return answer;
  }
  CURL* h = easy.get();
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.caFile.empty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, request.caFile.c_str());
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }
  SetWaits(h, request.waits);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  TBodyReader reader{&request.body, 0};
  SetBodyReader(h, reader);
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(BodySize(request.body)));
  SetSendProgress(h, request.progress);
  TAnswerSink sink;
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);

  const CURLcode code = curl_easy_perform(h);
  if (code == CURLE_OK) {
    answer.arrived = true;
    answer.body = std::move(sink.body);
    return answer;
  }
  if (sink.too_large)
    answer.error = msg::kAnswerTooLarge;
  else
    answer.error = errorBuffer[0] != '\0' ? std::string(errorBuffer) : curl_easy_strerror(code);
  return answer;
}

}  // namespace kovra::curl
