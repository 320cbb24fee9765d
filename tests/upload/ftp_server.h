// A pyftpdlib FTP server on 127.0.0.1 for one test (see ftp_server.py): it
// serves a fresh home folder to one user and to anonymous logins and logs
// every command line it receives. Shared by the upload tests and the window
// tests; it uses no test framework of its own.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "settings/kovra_settings_items.h"
#include "upload_test_util.h"

extern char** environ;

namespace kovra::test {

// How every store of a server misbehaves (see ftp_server.py).
struct TFtpBehaviour {
  // "cut", "keep-part", "late-error", "stall", "slow", "no-size", or empty
  // for a server that behaves.
  std::string name;
  std::size_t cut_after = 64 * 1024;  // bytes read or kept by "cut", "keep-part", "stall"
  std::size_t read_rate = 2 * 1024;   // bytes a second read by "slow"
  double stor_delay = 0;              // seconds every STOR waits before it is answered
  // "explicit" or "implicit" for FTPS with the certificate and key of the
  // PEM file tls_pem; empty for plain FTP.
  std::string tls{};
  std::string tls_pem{};
};

// Starts python3 with args (the script first); once the peer has written
// its port into port_file, port holds it. Returns the peer's pid, 0 when it
// did not start.
inline pid_t StartPythonPeer(std::vector<std::string> args, const std::string& port_file,
                             std::string& port) {
  std::vector<char*> argv = {const_cast<char*>("python3")};
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, "/usr/bin/python3", nullptr, nullptr, argv.data(), environ) != 0)
    return 0;
  if (WaitFor([&] { return std::filesystem::exists(port_file); }))
    port = ReadText(port_file);
  return pid;
}

// Ends a peer StartPythonPeer started, and waits for it.
inline void StopPythonPeer(pid_t pid) {
  if (pid <= 0)
    return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

class TFtpServer {
 public:
  // stor_delay: seconds every STOR waits before it is answered.
  TFtpServer(std::string user, std::string password, double stor_delay = 0)
      : TFtpServer(std::move(user), std::move(password),
                   TFtpBehaviour{{}, 64 * 1024, 2048, stor_delay}) {}
  TFtpServer(std::string user, std::string password, const TFtpBehaviour& behaviour)
      : user_(std::move(user)), password_(std::move(password)) {
    if (dir_.Path().empty())
      return;
    home_ = dir_.Path() / "home";
    std::filesystem::create_directory(home_);
    log_ = dir_.Path() / "commands.log";
    const std::string script = std::string(KOVRA_SOURCE_DIR) + "/tests/upload/ftp_server.py";
    const std::string port_file = (dir_.Path() / "port").string();
    std::vector<std::string> args = {script,
                                     home_.string(),
                                     port_file,
                                     log_.string(),
                                     user_,
                                     password_,
                                     std::to_string(behaviour.stor_delay),
                                     "--behaviour=" + behaviour.name,
                                     "--cut-after=" + std::to_string(behaviour.cut_after),
                                     "--read-rate=" + std::to_string(behaviour.read_rate)};
    if (!behaviour.tls.empty()) {
      args.push_back("--tls=" + behaviour.tls);
      args.push_back("--cert=" + behaviour.tls_pem);
    }
    pid_ = StartPythonPeer(std::move(args), port_file, port_);
  }
  ~TFtpServer() { StopPythonPeer(pid_); }
  TFtpServer(const TFtpServer&) = delete;
  TFtpServer& operator=(const TFtpServer&) = delete;

  bool Running() const { return !port_.empty(); }
  const std::string& Port() const { return port_; }
  const std::string& User() const { return user_; }
  const std::string& Password() const { return password_; }
  // The folder the user lands in after login.
  const std::filesystem::path& Home() const { return home_; }

  // Every command line received so far, in order.
  std::vector<std::string> Commands() const {
    std::vector<std::string> lines;
    // The server writes its log with the first command it receives.
    if (!std::filesystem::exists(log_))
      return lines;
    std::istringstream in(ReadText(log_));
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }
  bool Received(const std::string& command) const {
    const auto lines = Commands();
    return std::find(lines.begin(), lines.end(), command) != lines.end();
  }
  std::size_t CountOf(const std::string& command) const {
    const auto lines = Commands();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), command));
  }
  // The client sends QUIT when it lets a connection go; waiting for the
  // count-th one makes sure every earlier command is in the log.
  bool WaitForQuit(std::size_t count = 1) const {
    return WaitFor([&] { return CountOf("QUIT") >= count; });
  }
  // Files in the home folder, by name, sorted.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(home_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string user_;
  std::string password_;
  TTempDir dir_;
  std::filesystem::path home_;
  std::filesystem::path log_;
  std::string port_;
  pid_t pid_ = 0;
};

// An active upload target on the server, logging in as its user.
inline TKovraSiteSettings LoopbackTarget(const char* name, const char* source,
                                         const TFtpServer& server) {
  TKovraSiteSettings target;
  target.UploadActive = true;
  target.UploadName = name;
  target.UploadSource = source;
  target.UploadUrl = "127.0.0.1";
  target.UploadPort = server.Port();
  target.UploadUser = server.User();
  target.UploadPassword = server.Password();
  return target;
}

}  // namespace kovra::test
