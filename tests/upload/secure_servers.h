// What the tests of FTPS and SFTP start on 127.0.0.1: a certificate made with
// openssl for pyftpdlib's TLS server (ftp_server.h), OpenSSH's sshd with a
// configuration, a host key and authorized keys of the test's own, and a
// plain listener that answers like an FTP server refusing every command and
// records every byte it received.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/kovra_test_files.h"
#include "tests/support/kovra_test_peers.h"
#include "upload_test_util.h"

extern char** environ;

namespace kovra::test {

// The text after the last "=" of openssl's "sha256 Fingerprint=AB:..." line.
inline std::string OpensslFingerprint(const std::filesystem::path& certificate) {
  const TToolResult r =
      RunTool("openssl x509 -noout -fingerprint -sha256 -in " + ShellQuote(certificate.string()));
  std::string line = r.output.substr(r.output.rfind('=') + 1);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.pop_back();
  return line;
}

// A self-signed certificate for 127.0.0.1 with its key: Cert() alone (as a
// CA file) and Pem() with the key (for the server).
class TTestCertificate {
 public:
  explicit TTestCertificate(const std::filesystem::path& dir, const std::string& name) {
    cert_ = dir / (name + ".crt");
    pem_ = dir / (name + ".pem");
    const std::filesystem::path key = dir / (name + ".key");
    const TToolResult r = RunTool(
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout " +
        ShellQuote(key.string()) + " -out " + ShellQuote(cert_.string()) + " 2>&1 && cat " +
        ShellQuote(cert_.string()) + " " + ShellQuote(key.string()) + " > " +
        ShellQuote(pem_.string()));
    made_ = r.status == 0;
  }
  bool Made() const { return made_; }
  const std::filesystem::path& Cert() const { return cert_; }
  const std::filesystem::path& Pem() const { return pem_; }
  // As openssl prints it: upper-case hexadecimal pairs with colons.
  std::string Fingerprint() const { return OpensslFingerprint(cert_); }

 private:
  std::filesystem::path cert_;
  std::filesystem::path pem_;
  bool made_ = false;
};

// A key pair made by ssh-keygen (ed25519), with a passphrase when one is given.
inline bool MakeSshKey(const std::filesystem::path& file, const std::string& passphrase = "") {
  return RunTool("ssh-keygen -q -t ed25519 -N " + ShellQuote(passphrase) + " -f " +
                 ShellQuote(file.string()) + " </dev/null >/dev/null 2>&1")
             .status == 0;
}

// "SHA256:..." of a public key file, as ssh-keygen -l prints it.
inline std::string SshFingerprint(const std::filesystem::path& public_key) {
  const TToolResult r = RunTool("ssh-keygen -l -f " + ShellQuote(public_key.string()));
  const std::size_t from = r.output.find("SHA256:");
  if (from == std::string::npos)
    return {};
  return r.output.substr(from, r.output.find(' ', from) - from);
}

// sshd on a free loopback port, running as the current user, serving SFTP
// (internal-sftp started in Home()) to the keys of AuthorizeKey. Password
// logins are off: an sshd that is not root cannot check them, and as root it
// would check a system account's.
class TSshServer {
 public:
  TSshServer() {
    if (dir_.Path().empty())
      return;
    home_ = dir_ / "home";
    std::filesystem::create_directory(home_);
    host_key_ = dir_ / "host_key";
    authorized_ = dir_ / "authorized_keys";
    WriteText(authorized_, "");
    if (!MakeSshKey(host_key_))
      return;
    // Run as root, sshd separates its privileges into this folder, which
    // the system's own sshd service makes at its start.
    if (geteuid() == 0 && !std::filesystem::exists("/run/sshd"))
      mkdir("/run/sshd", 0755);
    Start();
  }
  ~TSshServer() { Stop(); }
  TSshServer(const TSshServer&) = delete;
  TSshServer& operator=(const TSshServer&) = delete;

  bool Running() const { return pid_ > 0 && port_ > 0; }
  std::string Port() const { return std::to_string(port_); }
  const std::filesystem::path& Home() const { return home_; }
  // The host key's fingerprint as OpenSSH prints it.
  std::string Fingerprint() const { return SshFingerprint(host_key_.string() + ".pub"); }
  // The login name the server takes: the current user's.
  static std::string User() {
    const TToolResult r = RunTool("id -un");
    return r.output.substr(0, r.output.find('\n'));
  }
  // Lets the key pair at key (and key.pub) log in.
  void AuthorizeKey(const std::filesystem::path& key) {
    WriteText(authorized_, ReadText(authorized_) + ReadText(key.string() + ".pub"));
  }
  // Replaces the host key by a new one and starts the server again on the
  // same port, as after a reinstallation (or an attack).
  bool ChangeHostKey() {
    Stop();
    std::filesystem::remove(host_key_);
    std::filesystem::remove(host_key_.string() + ".pub");
    if (!MakeSshKey(host_key_))
      return false;
    Start(port_);
    return Running();
  }

 private:
  void Start(int port = 0) {
    port_ = port != 0 ? port : TLoopbackSocket(false).Port();
    const std::filesystem::path config = dir_ / "sshd_config";
    const std::vector<std::string> lines = {
        "Port " + std::to_string(port_),
        "ListenAddress 127.0.0.1",
        "HostKey " + host_key_.string(),
        "PidFile " + (dir_ / "sshd.pid").string(),
        "AuthorizedKeysFile " + authorized_.string(),
        "StrictModes no",
        "UsePAM no",
        "PasswordAuthentication no",
        "KbdInteractiveAuthentication no",
        "PubkeyAuthentication yes",
        "PermitRootLogin prohibit-password",
        "Subsystem sftp internal-sftp -d " + home_.string(),
        "LogLevel ERROR",
    };
    std::string text;
    for (const std::string& line : lines)
      text += line + "\n";
    WriteText(config, text);
    std::vector<std::string> args = {"/usr/sbin/sshd", "-D", "-e", "-f", config.string()};
    std::vector<char*> argv;
    for (std::string& arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Its complaints (about the probes below) go to a log, not into the
    // test's output.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "sshd.log").c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      pid_ = 0;
      return;
    }
    // Listening once a connection is taken.
    if (!WaitFor([&] { return Accepts(); }))
      port_ = 0;
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = 0;
    }
  }
  bool Accepts() const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
  }

  TTempDir dir_;
  std::filesystem::path home_;
  std::filesystem::path host_key_;
  std::filesystem::path authorized_;
  int port_ = 0;
  pid_t pid_ = 0;
};

// A plain TCP listener on a loopback port that greets like an FTP server,
// answers every line with "500" and keeps every byte received, so a test can
// show what a client would have sent in the clear to whoever listens there.
class TRecordingListener {
 public:
  TRecordingListener() : socket_(true) {
    thread_ = std::thread([this] { Serve(); });
  }
  ~TRecordingListener() {
    stop_ = true;
    thread_.join();
  }
  TRecordingListener(const TRecordingListener&) = delete;
  TRecordingListener& operator=(const TRecordingListener&) = delete;

  std::string Port() const { return std::to_string(socket_.Port()); }
  std::string Received() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd listening{socket_.Fd(), POLLIN, 0};
      if (poll(&listening, 1, 50) <= 0)
        continue;
      const int fd = accept(socket_.Fd(), nullptr, nullptr);
      if (fd < 0)
        continue;
      Talk(fd);
      close(fd);
    }
  }
  void Talk(int fd) {
    const std::string greeting = "220 Plain FTP ready.\r\n";
    (void)!write(fd, greeting.data(), greeting.size());
    std::string line;
    while (!stop_) {
      pollfd peer{fd, POLLIN, 0};
      if (poll(&peer, 1, 50) <= 0)
        continue;
      char buffer[4096];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0)
        return;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        received_.append(buffer, static_cast<std::size_t>(n));
      }
      line.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t end = line.find('\n'); end != std::string::npos; end = line.find('\n')) {
        line.erase(0, end + 1);
        const std::string refusal = "500 Unknown command.\r\n";
        (void)!write(fd, refusal.data(), refusal.size());
      }
    }
  }

  TLoopbackSocket socket_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::string received_;
};

}  // namespace kovra::test
