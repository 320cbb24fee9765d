#include "upload/kovra_curl_watch.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace kovra::curl {

namespace {

// How often a draining socket is looked at.
constexpr int kDrainPollMs = 50;

// Bytes written to the socket that its peer has not acknowledged; nothing
// for a socket the kernel cannot tell about.
std::uint64_t UnacknowledgedOf(curl_socket_t fd) {
  int pending = 0;
  if (ioctl(fd, SIOCOUTQ, &pending) != 0 || pending < 0)
    return 0;
  return static_cast<std::uint64_t>(pending);
}

// The peer reset the connection (or it broke otherwise): what is still queued
// will never arrive.
bool IsBroken(curl_socket_t fd) {
  tcp_info info{};
  socklen_t size = sizeof info;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
    return false;
  return info.tcpi_state == TCP_CLOSE;
}

// Closing with a zero linger time sends a reset instead of the end of the
// stream.
void ResetOnClose(curl_socket_t fd) {
  linger option{};
  option.l_onoff = 1;
  option.l_linger = 0;
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &option, sizeof option);
}

}  // namespace

TTransferWatch::TTransferWatch(const TTransferControl& control, std::chrono::milliseconds stall,
                               std::uint64_t total, bool body_from_start)
    : control_(&control),
      stall_(stall),
      total_(total),
      body_sockets_(body_from_start),
      last_move_(std::chrono::steady_clock::now()) {}

void TTransferWatch::Attach(CURL* h) {
  handle_ = h;
  last_move_ = std::chrono::steady_clock::now();
  curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, OpenSocket);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, this);
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, CloseSocket);
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, this);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, Info);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
}

void TTransferWatch::Restart(const TTransferControl& control, std::uint64_t total) {
  control_ = &control;
  total_ = total;
  body_sockets_ = false;
  quiet_ = false;
  std::erase_if(sockets_, [](const TSocket& socket) { return !socket.open; });
  for (TSocket& socket : sockets_)
    socket.body = false;
  last_move_ = std::chrono::steady_clock::now();
  uploaded_ = downloaded_ = taken_ = 0;
  reported_ = false;
  stage_ = TTransferStage::Connecting;
  reported_taken_ = 0;
  cancelled_ = stalled_ = body_broken_ = false;
  if (handle_ != nullptr)
    curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
}

void TTransferWatch::Quiet(CURL* h) {
  quiet_ = true;
  body_sockets_ = false;
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 1L);
}

void TTransferWatch::Moved() {
  last_move_ = std::chrono::steady_clock::now();
}

curl_socket_t TTransferWatch::OpenSocket(void* self, curlsocktype, curl_sockaddr* address) {
  auto* watch = static_cast<TTransferWatch*>(self);
  const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (fd < 0)
    return CURL_SOCKET_BAD;
  try {
    watch->sockets_.push_back({fd, watch->body_sockets_, true});
  } catch (...) {
    ::close(fd);
    return CURL_SOCKET_BAD;
  }
  return fd;
}

int TTransferWatch::CloseSocket(void* self, curl_socket_t fd) {
  auto* watch = static_cast<TTransferWatch*>(self);
  const auto found =
      std::find_if(watch->sockets_.begin(), watch->sockets_.end(),
                   [fd](const TSocket& socket) { return socket.fd == fd && socket.open; });
  if (found != watch->sockets_.end()) {
    // Only a body that reached the server whole ends with the end of the
    // stream; anything else is reset, so that no server takes it for a file.
    if (found->body && (watch->quiet_ || !watch->Drain(fd)))
      ResetOnClose(fd);
    found->open = false;
  }
  return ::close(fd);
}

bool TTransferWatch::Drain(curl_socket_t fd) {
  // A server on a fast link acknowledges the last bytes within a
  // millisecond: the first looks come soon, a slow one is polled less often.
  int wait_ms = 1;
  for (;;) {
    // A connection the server reset lost what it held, acknowledged or not.
    if (IsBroken(fd)) {
      body_broken_ = true;
      return false;
    }
    if (cancelled_ || stalled_)
      return false;
    if (UnacknowledgedOf(fd) == 0)
      return true;
    curl_off_t uploaded = 0;
    curl_easy_getinfo(handle_, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    bool go_on = false;
    try {
      go_on = Check(static_cast<std::uint64_t>(std::max<curl_off_t>(0, uploaded)), downloaded_);
    } catch (...) {
      go_on = false;
    }
    if (!go_on)
      return false;
    poll(nullptr, 0, wait_ms);
    wait_ms = std::min(wait_ms * 2, kDrainPollMs);
  }
}

std::uint64_t TTransferWatch::Unacknowledged() const {
  std::uint64_t pending = 0;
  for (const TSocket& socket : sockets_)
    if (socket.open && socket.body)
      pending += UnacknowledgedOf(socket.fd);
  return pending;
}

int TTransferWatch::Info(void* self, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* watch = static_cast<TTransferWatch*>(self);
  try {
    return watch->Check(static_cast<std::uint64_t>(std::max<curl_off_t>(0, ulnow)),
                        static_cast<std::uint64_t>(std::max<curl_off_t>(0, dlnow)))
               ? 0
               : 1;
  } catch (...) {
    return 1;  // nothing may pass through libcurl; a failing hook ends the transfer
  }
}

bool TTransferWatch::Check(std::uint64_t uploaded, std::uint64_t downloaded) {
  const auto now = std::chrono::steady_clock::now();
  const std::uint64_t pending = Unacknowledged();
  const std::uint64_t taken = uploaded > pending ? uploaded - pending : 0;
  if (uploaded != uploaded_ || downloaded != downloaded_ || taken > taken_)
    last_move_ = now;
  uploaded_ = uploaded;
  downloaded_ = downloaded;
  taken_ = std::max(taken_, std::min(taken, total_));
  Report();
  if (quiet_)
    return true;
  if (control_->Cancelled()) {
    cancelled_ = true;
    return false;
  }
  if (now - last_move_ >= stall_) {
    stalled_ = true;
    return false;
  }
  return true;
}

void TTransferWatch::Report() {
  TTransferStage stage = TTransferStage::Connecting;
  if (uploaded_ >= total_ && taken_ >= total_ && (total_ > 0 || body_sockets_))
    stage = TTransferStage::Confirming;
  else if (uploaded_ > 0)
    stage = TTransferStage::Sending;
  if (quiet_ || (reported_ && stage == stage_ && taken_ == reported_taken_))
    return;
  reported_ = true;
  stage_ = stage;
  reported_taken_ = taken_;
  if (control_->Progress)
    control_->Progress(stage, taken_, total_);
}

void RemovePartialFile(CURL* h, TTransferWatch& watch, const std::string& directory_url,
                       const std::string& command) {
  constexpr std::chrono::seconds kLimit{10};
  constexpr std::chrono::seconds kLimitAfterCancel{1};
  watch.Quiet(h);
  curl_slist* commands = curl_slist_append(nullptr, command.c_str());
  curl_easy_setopt(h, CURLOPT_URL, directory_url.c_str());
  curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(h, CURLOPT_POSTQUOTE, nullptr);
  curl_easy_setopt(h, CURLOPT_QUOTE, commands);
  const auto limit = watch.Cancelled() ? kLimitAfterCancel : kLimit;
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(std::chrono::milliseconds(limit).count()));
  curl_easy_perform(h);
  curl_easy_setopt(h, CURLOPT_QUOTE, nullptr);
  curl_slist_free_all(commands);
}

}  // namespace kovra::curl
