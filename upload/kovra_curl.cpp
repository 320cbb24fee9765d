#include "upload/kovra_curl.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "base/kovra_errors.h"

namespace kovra::curl {

namespace {

void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t CollectBody(char* data, size_t size, size_t count, void* userdata) {
  auto* body = static_cast<std::string*>(userdata);
  body->append(data, size * count);
  return size * count;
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
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  // An empty span may have no data pointer; libcurl would then read the body
  // from the read callback, so point at a valid empty buffer instead.
  static const char kNoBody[1] = {};
  const void* bodyData = request.body.empty() ? static_cast<const void*>(kNoBody)
                                              : static_cast<const void*>(request.body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, bodyData);
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer.body);

  const CURLcode code = curl_easy_perform(h);
  if (code == CURLE_OK) {
    answer.arrived = true;
    return answer;
  }
  answer.body.clear();
  answer.error = errorBuffer[0] != '\0' ? std::string(errorBuffer) : curl_easy_strerror(code);
  return answer;
}

}  // namespace kovra::curl
