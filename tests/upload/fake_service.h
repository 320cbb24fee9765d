// An in-process stand-in for the DAM service on 127.0.0.1: it records every
// request exactly and answers each path with a canned answer.
#pragma once

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "upload_test_util.h"

namespace kovra::test {

struct TRecordedRequest {
  std::string method;
  std::string path;
  httplib::Headers headers;  // names compared without regard to case
  std::string body;

  std::string Header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
  }
  bool HasHeader(const std::string& name) const { return headers.count(name) > 0; }
};

struct TCannedAnswer {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  // Appends the request's body and header lines to the answer, as a careless
  // server's error page might.
  bool echoRequest = false;
  // After body, sends filler without end (in chunks) until the client hangs
  // up, as a broken server might; stops on its own after 256 MiB.
  bool endless = false;
  // Sends body this many bytes a second when above zero, as a server on its
  // last legs might.
  int trickle = 0;
};

class TFakeService {
 public:
  // Plain HTTP.
  TFakeService() : TFakeService(std::make_unique<httplib::Server>(), "http") {}
  // HTTPS with the given PEM certificate and key.
  TFakeService(const std::string& certFile, const std::string& keyFile)
      : TFakeService(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str()),
                     "https") {}

  ~TFakeService() {
    server_->stop();
    if (thread_.joinable()) {
      thread_.join();
    }
  }
  TFakeService(const TFakeService&) = delete;
  TFakeService& operator=(const TFakeService&) = delete;

  bool Running() const { return port_ > 0; }
  std::string Address() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }

  void Answer(const std::string& path, TCannedAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
  }

  std::vector<TRecordedRequest> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  TFakeService(std::unique_ptr<httplib::Server> server, std::string scheme)
      : server_(std::move(server)), scheme_(std::move(scheme)) {
    if (!server_->is_valid()) {
      return;
    }
    server_->Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
      Serve(request, response);
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ > 0) {
      thread_ = std::thread([this] { server_->listen_after_bind(); });
      // stop() only reaches a server that already runs its accept loop.
      WaitFor([this] { return server_->is_running(); });
    }
  }

  void Serve(const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    requests_.push_back({request.method, request.path, request.headers, request.body});
    const auto found = answers_.find(request.path);
    if (found == answers_.end()) {
      response.status = 404;
      response.set_content("<html>no such path</html>", "text/html");
      return;
    }
    std::string body = found->second.body;
    if (found->second.echoRequest) {
      body += request.body;
      for (const auto& [name, value] : request.headers) {
        body += name + ": " + value + "\n";
      }
    }
    response.status = found->second.status;
    if (found->second.trickle > 0) {
      const std::size_t step = static_cast<std::size_t>(found->second.trickle);
      response.set_chunked_content_provider(
          found->second.contentType, [body, step](size_t offset, httplib::DataSink& sink) {
            if (offset >= body.size()) {
              sink.done();
              return true;
            }
            if (offset > 0)
              std::this_thread::sleep_for(std::chrono::seconds(1));
            return sink.write(body.data() + offset, std::min(step, body.size() - offset));
          });
      return;
    }
    if (found->second.endless) {
      response.set_chunked_content_provider(found->second.contentType,
                                            [body](size_t offset, httplib::DataSink& sink) {
                                              if (offset == 0)
                                                return sink.write(body.data(), body.size());
                                              if (offset > (std::size_t{256} << 20)) {
                                                sink.done();
                                                return true;
                                              }
                                              const std::string filler(8192, 'x');
                                              return sink.write(filler.data(), filler.size());
                                            });
      return;
    }
    response.set_content(body, found->second.contentType.c_str());
  }

  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, TCannedAnswer> answers_;
  std::vector<TRecordedRequest> requests_;
};

}  // namespace kovra::test
