// Watching one libcurl transfer from the inside: whether anything still
// moves, how much of the body the server has taken, and the caller's Cancel.
// Internal to upload/.
//
// libcurl counts a byte as sent once it is in our socket. On a slow line the
// socket holds megabytes the server has not seen yet, so libcurl's own
// "nothing moved" check fires while the server is still receiving, and its
// progress runs ahead of what arrived. The watch opens the sockets itself and
// asks the kernel how much of what was written is still unacknowledged
// (SIOCOUTQ): bytes leaving the socket count as movement, and progress counts
// only what the server acknowledged.
//
// When libcurl closes the socket that carried the body, the watch first lets
// it drain (the close would otherwise start libcurl's wait for the server's
// word while the server is still receiving). A transfer that is cancelled or
// stalled has its body connection reset instead of closed: a plain close
// reads as "end of file" to many FTP servers, which would then keep a cut
// file as if it were whole.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "upload/kovra_transfer_control.h"

namespace kovra::curl {

class TTransferWatch {
 public:
  // stall: how long nothing may move before the transfer is given up.
  // total: the size of the body. With body_from_start every socket carries
  // the body (HTTP); otherwise the sockets opened before ControlConnected are
  // the control connection (FTP) and only later ones carry the body.
  TTransferWatch(const TTransferControl& control, std::chrono::milliseconds stall,
                 std::uint64_t total, bool body_from_start);
  TTransferWatch(const TTransferWatch&) = delete;
  TTransferWatch& operator=(const TTransferWatch&) = delete;

  // Installs the socket and progress callbacks on the handle. The watch must
  // outlive the handle: libcurl closes sockets through it until cleanup.
  void Attach(CURL* handle);
  // Starts watching the next transfer of the same handle, whose connection
  // libcurl may keep between transfers: the counts and verdicts start
  // again, open sockets stay known (as control connections, since a kept
  // connection is one), and sockets opened after the transfer's first reply
  // carry the body.
  void Restart(const TTransferControl& control, std::uint64_t total);
  // From now on the handle only tidies up (a DELE after a failure): the
  // Cancel and the stall no longer end it, and new sockets are control
  // connections. The sockets stay closed through the watch.
  void Quiet(CURL* handle);

  // The control connection is up (its first reply came): sockets opened
  // from now on carry the body.
  void ControlConnected() { body_sockets_ = true; }
  // Something arrived on a control connection (an FTP reply).
  void Moved();

  bool Cancelled() const { return cancelled_; }
  bool Stalled() const { return stalled_; }
  // A body connection was reset by the server before it had taken every
  // byte written to it.
  bool BodyBroken() const { return body_broken_; }
  // Bytes of the body the server acknowledged.
  std::uint64_t Taken() const { return taken_; }

 private:
  struct TSocket {
    curl_socket_t fd;
    bool body;
    bool open;
  };

  static curl_socket_t OpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
  static int CloseSocket(void* self, curl_socket_t fd);
  static int Info(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                  curl_off_t ulnow);

  // Looks at the sockets and the counts; false when the transfer must end
  // (cancelled or stalled).
  bool Check(std::uint64_t uploaded, std::uint64_t downloaded);
  // The bytes written to the open body sockets and not yet acknowledged.
  std::uint64_t Unacknowledged() const;
  void Report();
  // Waits until the body socket has handed every byte to the server, or the
  // transfer must end; true when it drained.
  bool Drain(curl_socket_t fd);

  const TTransferControl* control_;
  std::chrono::milliseconds stall_;
  std::uint64_t total_;
  bool body_sockets_;
  CURL* handle_ = nullptr;
  bool quiet_ = false;
  std::vector<TSocket> sockets_;
  std::chrono::steady_clock::time_point last_move_;
  std::uint64_t uploaded_ = 0;
  std::uint64_t downloaded_ = 0;
  std::uint64_t taken_ = 0;
  bool reported_ = false;
  TTransferStage stage_ = TTransferStage::Connecting;
  std::uint64_t reported_taken_ = 0;
  bool cancelled_ = false;
  bool stalled_ = false;
  bool body_broken_ = false;
};

// Sends command (a quote line, such as "*DELE name") on the session of h
// after a store failed, to remove the partial file. Best effort: the outcome
// is ignored; libcurl reuses the connection when it is still open and logs
// in again otherwise. A server that answered a moment ago answers at once,
// so it may take 10 s, and 1 s after a Cancel, when the user is waiting.
void RemovePartialFile(CURL* h, TTransferWatch& watch, const std::string& directory_url,
                       const std::string& command);

}  // namespace kovra::curl
