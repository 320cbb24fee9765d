// SHA-256 fingerprints in the two forms users meet them: OpenSSH's
// "SHA256:" and Base64, and hexadecimal pairs; and Kovra's known-hosts file.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "settings/kovra_fingerprint.h"
#include "settings/kovra_known_hosts.h"
#include "tests/support/kovra_test_files.h"

namespace kovra {
namespace {

// The digest of "abc" (FIPS 180-2's example) in every form.
constexpr const char* kBase64 = "SHA256:ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0";
constexpr const char* kHex =
    "BA:78:16:BF:8F:01:CF:EA:41:41:40:DE:5D:AE:22:23:B0:03:61:A3:96:17:7A:9C:B4:10:FF:61:F2:00:15:"
    "AD";

TFingerprint Abc() {
  const std::string text = "abc";
  return Sha256Fingerprint(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), 3));
}

TEST(Fingerprint, ShownAsOpenSshAndAsHexPairs) {
  EXPECT_EQ(FingerprintBase64(Abc()), kBase64);
  EXPECT_EQ(FingerprintHex(Abc()), kHex);
}

TEST(Fingerprint, ReadInEitherFormAndNothingElse) {
  std::string bare_hex = kHex;
  std::erase(bare_hex, ':');
  std::string lower = bare_hex;
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::vector<std::string> read = {kBase64, std::string(kBase64) + "=",       kHex, bare_hex,
                                         lower,   "  " + std::string(kBase64) + " "};
  for (const std::string& text : read) {
    const auto parsed = ParseFingerprint(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(*parsed, Abc()) << text;
  }
  const std::vector<std::string> refused = {
      "",
      "SHA256:",
      std::string(kBase64).substr(0, 40),                    // too short
      std::string(kBase64) + "A",                            // too long
      "sha256:ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0",  // the name's case
      "MD5:ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0",
      "SHA256:ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIA a0",  // a blank inside
      bare_hex.substr(0, 62),
      bare_hex + "00",
      std::string(kHex).replace(2, 1, "-"),
      std::string(kHex).replace(0, 1, "G"),
  };
  for (const std::string& text : refused)
    EXPECT_FALSE(ParseFingerprint(text)) << text;
}

TEST(KnownHosts, NamesLikeOpenSsh) {
  EXPECT_EQ(KnownHostName("sftp.agency.test", ""), "sftp.agency.test");
  EXPECT_EQ(KnownHostName("sftp.agency.test", "22"), "sftp.agency.test");
  EXPECT_EQ(KnownHostName("127.0.0.1", "2222"), "[127.0.0.1]:2222");
}

// Trusting a key replaces the one trusted before for that server only, and
// keeps what the file holds besides; the file is the owner's alone.
TEST(KnownHosts, TrustReplacesOnlyThatServersKey) {
  test::TTempDir dir;
  const auto file = dir / "known_hosts";
  EXPECT_FALSE(FindKnownHost(file, "a.test"));
  TFingerprint other{};
  other.fill(7);
  test::WriteText(file, "# kept by hand\nb.test " + FingerprintBase64(other) + "\ngarbage line\n");
  TrustHostKey(file, "a.test", other);
  TrustHostKey(file, "a.test", Abc());
  EXPECT_EQ(FindKnownHost(file, "a.test"), Abc());
  EXPECT_EQ(FindKnownHost(file, "b.test"), other);
  EXPECT_FALSE(FindKnownHost(file, "[a.test]:2222"));
  const std::string text = test::ReadText(file);
  EXPECT_NE(text.find("# kept by hand\n"), std::string::npos);
  EXPECT_NE(text.find("garbage line\n"), std::string::npos);
  EXPECT_EQ(text.find(FingerprintBase64(other)), text.rfind(FingerprintBase64(other)))
      << "the key trusted before for a.test is gone";
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
}  // namespace kovra
