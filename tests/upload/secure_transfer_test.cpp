// RemotePutFile over FTPS (pyftpdlib with TLS, explicit and implicit) and SFTP
// (OpenSSH's sshd), each started by the test on 127.0.0.1: the file arrives
// byte for byte only from a server whose identity is trusted, a changed one
// is refused with both fingerprints, and nothing goes out in the clear.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "ftp_server.h"
#include "secure_servers.h"
#include "settings/kovra_known_hosts.h"
#include "tests/support/kovra_test_peers.h"
#include "upload/kovra_web_mac.h"
#include "upload_test_util.h"

namespace kovra {
namespace {

using test::ReadText;

constexpr const char* kUser = "photographer";
constexpr const char* kPassword = "s3cret-Pa55";

// Bytes a text-mode transfer would mangle, and more than one buffer's worth.
std::vector<std::uint8_t> Payload(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>("\xFF\xD8\r\n\n\0\x7F\x80"[i % 8]);
  return bytes;
}

std::string Text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TFtpOutcome Put(const TRemoteTarget& target, const std::vector<std::uint8_t>& bytes,
                const std::string& name, const TWebTestOptions& options = {}) {
  return RemotePutFile({bytes}, target, name, {}, options);
}

class FtpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVRA_NEED_PEER("pyftpdlib-tls");
    KOVRA_NEED_PEER("openssl");
    ASSERT_TRUE(certificate_.Made());
    ASSERT_TRUE(other_.Made());
  }

  TRemoteTarget Target(TUploadProtocol protocol, const std::string& port) const {
    TRemoteTarget target;
    target.Protocol = protocol;
    target.Host = "127.0.0.1";
    target.Port = port;
    target.User = kUser;
    target.Password = kPassword;
    return target;
  }
  test::TFtpBehaviour Tls(const std::string& mode, const test::TTestCertificate& cert) const {
    test::TFtpBehaviour behaviour;
    behaviour.tls = mode;
    behaviour.tls_pem = cert.Pem().string();
    return behaviour;
  }

  test::TTempDir dir_;
  test::TTestCertificate certificate_{dir_.Path(), "server"};
  test::TTestCertificate other_{dir_.Path(), "other"};
};

// Explicit TLS with a certificate the store trusts (the test's CA file),
// and implicit TLS with a pinned certificate the store does not know: both
// deliver byte for byte, over a protected data connection.
TEST_F(FtpsTest, ExplicitAndImplicitDeliverByteForByte) {
  const std::vector<std::uint8_t> bytes = Payload(300000);
  {
    test::TFtpServer server(kUser, kPassword, Tls("explicit", certificate_));
    ASSERT_TRUE(server.Running());
    TWebTestOptions options;
    options.CaFile = certificate_.Cert().string();
    const TFtpOutcome outcome =
        Put(Target(TUploadProtocol::Ftps, server.Port()), bytes, "explicit.jpg", options);
    EXPECT_TRUE(outcome.Stored) << outcome.Detail;
    EXPECT_EQ(ReadText(server.Home() / "explicit.jpg"), Text(bytes));
    ASSERT_TRUE(server.WaitForQuit());
    const auto lines = server.Commands();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "AUTH TLS") << "nothing before the handshake";
    EXPECT_TRUE(server.Received("PROT P")) << "the data connection is protected too";
  }
  {
    test::TFtpServer server(kUser, kPassword, Tls("implicit", certificate_));
    ASSERT_TRUE(server.Running());
    TRemoteTarget target = Target(TUploadProtocol::FtpsImplicit, server.Port());
    target.TrustedCertificate = ParseFingerprint(certificate_.Fingerprint());
    ASSERT_TRUE(target.TrustedCertificate);
    const TFtpOutcome outcome = Put(target, bytes, "implicit.jpg");
    EXPECT_TRUE(outcome.Stored) << outcome.Detail;
    EXPECT_EQ(ReadText(server.Home() / "implicit.jpg"), Text(bytes));
  }
}

// A certificate the store does not trust is refused with its fingerprint,
// before the login; pinned by that fingerprint it is taken; another
// certificate under that pin is refused with both fingerprints, even where
// the store trusts it.
TEST_F(FtpsTest, UntrustedCertificateRefusedUntilPinnedAndOnlyThatOne) {
  const std::vector<std::uint8_t> bytes = Payload(5000);
  test::TFtpServer server(kUser, kPassword, Tls("explicit", certificate_));
  ASSERT_TRUE(server.Running());
  TRemoteTarget target = Target(TUploadProtocol::Ftps, server.Port());

  const TFtpOutcome refused = Put(target, bytes, "first.jpg");
  EXPECT_FALSE(refused.Stored);
  EXPECT_EQ(refused.Failure, TFtpFailure::CertificateNotTrusted);
  EXPECT_EQ(refused.Fingerprint, certificate_.Fingerprint());
  EXPECT_EQ(refused.TrustedFingerprint, "");
  EXPECT_TRUE(server.Files().empty());
  for (const std::string& line : server.Commands())
    EXPECT_TRUE(line.rfind("USER", 0) != 0 && line.rfind("PASS", 0) != 0) << line;

  target.TrustedCertificate = ParseFingerprint(refused.Fingerprint);
  const TFtpOutcome pinned = Put(target, bytes, "pinned.jpg");
  EXPECT_TRUE(pinned.Stored) << pinned.Detail;
  EXPECT_EQ(ReadText(server.Home() / "pinned.jpg"), Text(bytes));

  // The store would take the other certificate; the pin does not.
  test::TFtpServer changed(kUser, kPassword, Tls("explicit", other_));
  ASSERT_TRUE(changed.Running());
  TRemoteTarget moved = Target(TUploadProtocol::Ftps, changed.Port());
  moved.TrustedCertificate = target.TrustedCertificate;
  TWebTestOptions options;
  options.CaFile = other_.Cert().string();
  const TFtpOutcome different = Put(moved, bytes, "different.jpg", options);
  EXPECT_EQ(different.Failure, TFtpFailure::CertificateNotTrusted);
  EXPECT_EQ(different.Fingerprint, other_.Fingerprint());
  EXPECT_EQ(different.TrustedFingerprint, certificate_.Fingerprint());
  EXPECT_TRUE(changed.Files().empty());
}

// A server without TLS is refused, not used in the clear: a plain pyftpdlib
// never sees the user name, and a listener that only records what comes sees
// neither the user name nor the password, whatever the secure protocol.
TEST_F(FtpsTest, PlainServerRefusedAndNothingSentInTheClear) {
  KOVRA_NEED_PEER("pyftpdlib");
  test::TFtpServer plain(kUser, kPassword);
  ASSERT_TRUE(plain.Running());
  const TFtpOutcome outcome =
      Put(Target(TUploadProtocol::Ftps, plain.Port()), Payload(100), "a.jpg");
  EXPECT_EQ(outcome.Failure, TFtpFailure::NotSecure);
  EXPECT_TRUE(plain.Files().empty());
  for (const std::string& line : plain.Commands())
    EXPECT_TRUE(line.rfind("USER", 0) != 0 && line.rfind("PASS", 0) != 0) << line;

  for (const TUploadProtocol protocol :
       {TUploadProtocol::Ftps, TUploadProtocol::FtpsImplicit, TUploadProtocol::Sftp}) {
    SCOPED_TRACE(std::string(ProtocolName(protocol)));
    test::TRecordingListener listener;
    TRemoteTarget target = Target(protocol, listener.Port());
    target.KnownHostsFile = dir_ / "known_hosts";
    TWebTestOptions options;
    options.Timeout = std::chrono::milliseconds(3000);
    const TFtpOutcome refused = Put(target, Payload(100), "a.jpg", options);
    EXPECT_FALSE(refused.Stored);
    const std::string received = listener.Received();
    EXPECT_EQ(received.find("PASS"), std::string::npos) << received;
    EXPECT_EQ(received.find(kPassword), std::string::npos) << received;
    EXPECT_EQ(received.find(kUser), std::string::npos) << received;
    EXPECT_EQ(refused.Detail.find(kPassword), std::string::npos) << refused.Detail;
  }
}

class SftpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVRA_NEED_PEER("sshd");
    KOVRA_NEED_PEER("ssh-keygen");
    ASSERT_TRUE(server_.Running()) << "sshd did not start";
    ASSERT_TRUE(test::MakeSshKey(key_));
    ASSERT_TRUE(test::MakeSshKey(locked_key_, kPassphrase));
    server_.AuthorizeKey(key_);
    server_.AuthorizeKey(locked_key_);
  }

  TRemoteTarget Target(const std::filesystem::path& key, const std::string& passphrase = "") {
    TRemoteTarget target;
    target.Protocol = TUploadProtocol::Sftp;
    target.Host = "127.0.0.1";
    target.Port = server_.Port();
    target.User = test::TSshServer::User();
    target.KeyFile = key.string();
    target.KeyPassphrase = passphrase;
    target.KnownHostsFile = known_hosts_;
    return target;
  }
  void TrustServer(const std::string& fingerprint) {
    const auto parsed = ParseFingerprint(fingerprint);
    ASSERT_TRUE(parsed) << fingerprint;
    TrustHostKey(known_hosts_, KnownHostName("127.0.0.1", server_.Port()), *parsed);
  }

  static constexpr const char* kPassphrase = "correct horse";
  test::TTempDir dir_;
  std::filesystem::path known_hosts_ = dir_ / "known_hosts";
  std::filesystem::path key_ = dir_ / "id_plain";
  std::filesystem::path locked_key_ = dir_ / "id_locked";
  test::TSshServer server_;
};

// The first contact is refused with the key's fingerprint as OpenSSH prints
// it, and nothing is written; trusted, the key files (with and without a
// passphrase) deliver byte for byte, and a second store replaces the file.
TEST_F(SftpTest, UnknownKeyRefusedUntilTrustedThenKeyFilesDeliver) {
  const std::vector<std::uint8_t> bytes = Payload(300000);
  const TFtpOutcome unknown = Put(Target(key_), bytes, "first.jpg");
  EXPECT_EQ(unknown.Failure, TFtpFailure::HostKeyUnknown);
  EXPECT_EQ(unknown.Fingerprint, server_.Fingerprint());
  EXPECT_TRUE(std::filesystem::is_empty(server_.Home()));

  TrustServer(unknown.Fingerprint);
  const TFtpOutcome plain = Put(Target(key_), bytes, "20261218_hlv_ABC_001.jpg");
  EXPECT_TRUE(plain.Stored) << plain.Detail;
  EXPECT_EQ(ReadText(server_.Home() / "20261218_hlv_ABC_001.jpg"), Text(bytes));

  const std::vector<std::uint8_t> shorter = Payload(1000);
  const TFtpOutcome locked =
      Put(Target(locked_key_, kPassphrase), shorter, "20261218_hlv_ABC_001.jpg");
  EXPECT_TRUE(locked.Stored) << locked.Detail;
  EXPECT_EQ(ReadText(server_.Home() / "20261218_hlv_ABC_001.jpg"), Text(shorter));

  const TFtpOutcome wrong = Put(Target(locked_key_, "wrong passphrase"), bytes, "wrong.jpg");
  EXPECT_EQ(wrong.Failure, TFtpFailure::LoginRefused);
  EXPECT_EQ(wrong.Detail.find("wrong passphrase"), std::string::npos) << wrong.Detail;

  const TFtpOutcome missing = Put(Target(dir_ / "no_such_key"), bytes, "missing.jpg");
  EXPECT_EQ(missing.Failure, TFtpFailure::KeyFile);
}

// Without a key file the password is offered. This server takes keys only
// (an sshd that is not root cannot check passwords, and as root it would
// check a system account's), so the login is refused, after the key check,
// and the password shows nowhere.
TEST_F(SftpTest, PasswordLoginIsOfferedAndRefusedWithoutShowingIt) {
  TrustServer(server_.Fingerprint());
  TRemoteTarget target = Target({});
  target.Password = kPassword;
  const TFtpOutcome outcome = Put(target, Payload(100), "password.jpg");
  EXPECT_EQ(outcome.Failure, TFtpFailure::LoginRefused);
  EXPECT_EQ(outcome.Detail.find(kPassword), std::string::npos) << outcome.Detail;
  EXPECT_TRUE(std::filesystem::is_empty(server_.Home()));
}

// A server that shows another key than the one trusted is refused with both
// fingerprints, before any login.
TEST_F(SftpTest, ChangedKeyRefused) {
  TrustServer(server_.Fingerprint());
  const std::string trusted = server_.Fingerprint();
  ASSERT_TRUE(server_.ChangeHostKey());
  const TFtpOutcome changed = Put(Target(key_), Payload(100), "changed.jpg");
  EXPECT_EQ(changed.Failure, TFtpFailure::HostKeyChanged);
  EXPECT_EQ(changed.Fingerprint, server_.Fingerprint());
  EXPECT_EQ(changed.TrustedFingerprint, trusted);
  EXPECT_NE(changed.Fingerprint, trusted);
  EXPECT_TRUE(std::filesystem::is_empty(server_.Home()));
}

}  // namespace
}  // namespace kovra
