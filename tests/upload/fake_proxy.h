// An HTTP proxy stand-in on 127.0.0.1 and scoped environment variables, for
// the tests that check that no transfer follows a proxy the environment
// names.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kovra::test {

// Answers every request with "200 OK" and the given body, as a proxy that
// stored nothing (or one that hands out its own token) might, and counts the
// connections.
class TFakeProxy {
 public:
  explicit TFakeProxy(std::string body = {}) : body_(std::move(body)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, 8) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int client = accept(fd_, nullptr, nullptr);
        if (client < 0)
          return;
        ++connections_;
        char buffer[4096];
        (void)!recv(client, buffer, sizeof buffer, 0);
        const std::string answer =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
            "Content-Length: " +
            std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
        (void)!send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        close(client);
      }
    });
  }
  ~TFakeProxy() {
    if (fd_ >= 0) {
      shutdown(fd_, SHUT_RDWR);
      close(fd_);
    }
    if (thread_.joinable())
      thread_.join();
  }
  TFakeProxy(const TFakeProxy&) = delete;
  TFakeProxy& operator=(const TFakeProxy&) = delete;
  int Port() const { return port_; }
  int Connections() const { return connections_; }

 private:
  std::string body_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// Sets environment variables for one scope; libcurl reads them itself, so
// they must be the process's own.
class TScopedEnv {
 public:
  explicit TScopedEnv(std::vector<std::pair<std::string, std::string>> values) {
    for (auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  ~TScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Every proxy variable libcurl reads, pointing at address.
inline std::vector<std::pair<std::string, std::string>> AllProxiesAt(const std::string& address) {
  return {{"http_proxy", address},  {"HTTP_PROXY", address}, {"https_proxy", address},
          {"HTTPS_PROXY", address}, {"ftp_proxy", address},  {"FTP_PROXY", address},
          {"all_proxy", address},   {"ALL_PROXY", address},  {"no_proxy", ""},
          {"NO_PROXY", ""}};
}

}  // namespace kovra::test
