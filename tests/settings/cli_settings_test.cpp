// kovra-cli settings end to end: the built tool on a configuration file of
// the test's own, several of them at once, and on files that are no
// configuration at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "settings/kovra_settings.h"
#include "tests/support/kovra_test_files.h"
#include "tests/support/kovra_test_peers.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::ShellQuote;

const std::string kCli = std::string(KOVRA_BINARY_DIR) + "/kovra-cli";

class CliSettingsTest : public ::testing::Test {
 protected:
  // kovra-cli with the test's configuration; a command that does not end
  // within a minute is killed (status 124).
  test::TToolResult Run(const std::string& arguments, const std::string& stdin_text = "",
                        const fs::path& folder = {}) {
    std::string redirect = " </dev/null";
    if (!stdin_text.empty()) {
      test::WriteText(dir_ / "stdin.txt", stdin_text);
      redirect = " <" + ShellQuote((dir_ / "stdin.txt").string());
    }
    const std::string cd = folder.empty() ? "" : "cd " + ShellQuote(folder.string()) + " && ";
    return test::RunTool(cd + "HOME=" + ShellQuote(dir_.Path().string()) + " timeout 60 " +
                         ShellQuote(kCli) + " --config " + ShellQuote(config_.string()) + " " +
                         arguments + redirect + " 2>&1");
  }
  // The same, started in folder (relative paths are taken from there).
  test::TToolResult RunIn(const fs::path& folder, const std::string& arguments,
                          const std::string& stdin_text = "") {
    return Run(arguments, stdin_text, folder);
  }
  std::unique_ptr<TKovraSettings> Stored() {
    auto settings = std::make_unique<TKovraSettings>("en");
    LoadSettings(*settings, config_, {}, TUnopenedConfig::LeaveInPlace);
    return settings;
  }

  test::TTempDir dir_;
  fs::path config_ = dir_ / "kovra.cfg";
};

// Two scripts changing the settings at the same time, each adding 30
// targets and setting a value 30 times: every target and the last value of
// each survive.
TEST_F(CliSettingsTest, TwoLoopsAtOnceKeepEveryChange) {
  const std::string cli = ShellQuote(kCli) + " --config " + ShellQuote(config_.string());
  const std::string script =
      "loop() { for i in $(seq 0 29); do " + cli +
      " settings add-target --name \"$1$i\" --source other --host h.example || echo FAILED; " +
      cli +
      " settings set \"$2=$1$i\" || echo FAILED; done; }; "
      "loop A DefaultInstructionsEng & loop B AuthorNameEng & wait";
  const test::TToolResult r = test::RunTool("HOME=" + ShellQuote(dir_.Path().string()) +
                                            " bash -c " + ShellQuote(script) + " 2>&1");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.output.find("FAILED"), std::string::npos) << r.output;
  const auto stored = Stored();
  EXPECT_EQ(stored->UploadSettingsList().Count(), 61) << "Halvane and 60 added";
  EXPECT_EQ(stored->DefaultInstructionsEng(), "A29");
  EXPECT_EQ(stored->AuthorSettingsList().Items(0).AuthorNameEng, "B29");
}

// The built-in agency target comes back to a configuration left without
// targets, and entry 0 is always the agency's: such a removal is refused with
// a message instead of doing nothing silently.
TEST_F(CliSettingsTest, RemovingTheAgencyTargetIsRefusedOrFinal) {
  auto r = Run("settings remove-target Halvane");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("\"Halvane\" is the only upload target and is not removed"),
            std::string::npos)
      << r.output;
  EXPECT_FALSE(fs::exists(config_));

  ASSERT_EQ(Run("settings add-target --name Stock --source shutter --host ftp.stock").status, 0);
  r = Run("settings remove-target Halvane");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("\"Stock\" after it is not an agency target"), std::string::npos)
      << r.output;

  ASSERT_EQ(Run("settings add-target --name Agency --source hlv --host ftp.agency").status, 0);
  ASSERT_EQ(Run("settings remove-target Stock").status, 0);
  r = Run("settings remove-target Halvane");
  EXPECT_EQ(r.status, 0) << r.output;
  // Removed for good: the next start does not bring it back.
  const auto stored = Stored();
  ASSERT_EQ(stored->UploadSettingsList().Count(), 1);
  EXPECT_EQ(stored->UploadSettingsList().Items(0).UploadName, "Agency");
}

TEST_F(CliSettingsTest, UploadFolderMustBeOneSubFolder) {
  ASSERT_EQ(Run("settings set FolderToSaveUploadedFile=sent/").status, 0);
  EXPECT_EQ(Stored()->FolderToSaveUploadedFile(), "sent");
  const std::string before = test::ReadText(config_);
  for (const std::string folder : {"..", "../outside", "/home/anna/sent", "a/b", "sent\x01"}) {
    SCOPED_TRACE(folder);
    const auto r = Run("settings set " + ShellQuote("FolderToSaveUploadedFile=" + folder));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("must be one folder name inside the photo's folder"), std::string::npos)
        << r.output;
    EXPECT_EQ(test::ReadText(config_), before);
  }
}

// The service's proxy is set by name and shown back; one with a password in
// it is refused and nothing is written.
TEST_F(CliSettingsTest, ServiceProxyTypedAndRefused) {
  ASSERT_EQ(Run("settings set ZentaroProxy=http://proxy.lan:3128/").status, 0);
  EXPECT_EQ(Stored()->ZentaroProxy(), "http://proxy.lan:3128");
  const auto shown = Run("settings show");
  EXPECT_NE(shown.output.find(R"("ZentaroProxy": "http://proxy.lan:3128")"), std::string::npos)
      << shown.output;
  const std::string before = test::ReadText(config_);
  const auto r = Run("settings set " + ShellQuote("ZentaroProxy=http://me:pw@proxy.lan:3128"));
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find("without a user name, password or path"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("me:pw"), std::string::npos) << r.output;
  EXPECT_EQ(test::ReadText(config_), before);
  ASSERT_EQ(Run("settings set ZentaroProxy=").status, 0);
  EXPECT_EQ(Stored()->ZentaroProxy(), "");
}

// The code settings typed and shown: the code files as a quoted list whose
// paths hold blanks, commas and quotes, shown back as a JSON array in their
// order; a delimiter the code table could not use is refused and nothing is
// written.
TEST_F(CliSettingsTest, CodeSettingsTypedAndShown) {
  const std::string files = R"("/codes/match day, 1.txt", "/codes/say \"hi\".txt")";
  ASSERT_EQ(Run("settings set " + ShellQuote("CodeFiles=" + files) +
                " CodeDelimiter=/ CodesCaseSensitive=false LastTemplate=" + ShellQuote("Derby 1/2"))
                .status,
            0);
  const auto stored = Stored();
  EXPECT_EQ(stored->CodeFiles(),
            (std::vector<std::string>{"/codes/match day, 1.txt", "/codes/say \"hi\".txt"}));
  EXPECT_EQ(stored->CodeDelimiter(), "/");
  EXPECT_FALSE(stored->CodesCaseSensitive());
  EXPECT_EQ(stored->LastTemplate(), "Derby 1/2");
  const auto shown = Run("settings show");
  ASSERT_EQ(shown.status, 0) << shown.output;
  EXPECT_NE(shown.output.find(R"("CodeFiles": [
    "/codes/match day, 1.txt",
    "/codes/say \"hi\".txt"
  ])"),
            std::string::npos)
      << shown.output;
  EXPECT_NE(shown.output.find(R"("CodeDelimiter": "/")"), std::string::npos) << shown.output;

  const std::string before = test::ReadText(config_);
  for (const std::string typed : {"CodeDelimiter=#", "CodeDelimiter=ab",
                                  "CodeDelimiter=", R"(CodeFiles="/a.txt" "/b.txt")"}) {
    SCOPED_TRACE(typed);
    const auto r = Run("settings set " + ShellQuote(typed));
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_EQ(test::ReadText(config_), before);
  }
}

// Targets with a protocol: plain FTP unless asked, a key file (made absolute)
// and its passphrase for SFTP only, each shown by "settings show" with every
// secret as "***"; a protocol or key file that cannot be used is refused and
// nothing is written.
TEST_F(CliSettingsTest, TargetsWithProtocolAndKeyFile) {
  test::WriteText(dir_ / "id_agency", "a private key");
  ASSERT_EQ(Run("settings add-target --name Plain --source other --host ftp.test").status, 0);
  const auto sftp = RunIn(dir_.Path(),
                          "settings add-target --name Secure --source other --host sftp.test "
                          "--protocol sftp --user anna --key-file id_agency --password-stdin "
                          "--passphrase-stdin",
                          "the password\nthe passphrase\n");
  ASSERT_EQ(sftp.status, 0) << sftp.output;
  ASSERT_EQ(Run("settings add-target --name Tls --source other --host ftps.test --protocol "
                "ftps-implicit --port 990")
                .status,
            0);
  const auto stored = Stored();
  ASSERT_EQ(stored->UploadSettingsList().Count(), 4);
  EXPECT_EQ(stored->UploadSettingsList().Items(1).UploadProtocol, "ftp");
  const TKovraSiteSettings& secure = stored->UploadSettingsList().Items(2);
  EXPECT_EQ(secure.UploadProtocol, "sftp");
  EXPECT_EQ(secure.UploadKeyFile, (dir_ / "id_agency").string());
  EXPECT_EQ(secure.UploadPassword, "the password");
  EXPECT_EQ(secure.UploadKeyPassphrase, "the passphrase");
  EXPECT_EQ(stored->UploadSettingsList().Items(3).UploadProtocol, "ftps-implicit");
  const auto shown = Run("settings show");
  EXPECT_NE(shown.output.find(R"("UploadProtocol": "sftp")"), std::string::npos) << shown.output;
  EXPECT_NE(shown.output.find(R"("UploadKeyPassphrase": "***")"), std::string::npos);
  EXPECT_EQ(shown.output.find("the passphrase"), std::string::npos);

  const std::string before = test::ReadText(config_);
  for (const std::string options :
       {"--protocol ftps-explicit", "--protocol SFTP", "--key-file id_agency",
        "--protocol sftp --user anna --key-file /no/such/key",
        "--protocol ftps --key-file id_agency", "--protocol sftp --user anna --passphrase-stdin",
        "--protocol sftp"}) {
    SCOPED_TRACE(options);
    const auto r = RunIn(dir_.Path(),
                         "settings add-target --name Bad --source other --host h.test " + options);
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_EQ(test::ReadText(config_), before);
  }
}

// "settings trust" in either form of the fingerprint: an FTPS target keeps
// the certificate's, an SFTP target's server gets the key's in the
// known-hosts file beside the configuration; a plain FTP target, an unknown
// target and a text that is no fingerprint are refused.
TEST_F(CliSettingsTest, TrustStoresCertificatesAndHostKeys) {
  ASSERT_EQ(
      Run("settings add-target --name Tls --source other --host ftps.test --protocol ftps").status,
      0);
  ASSERT_EQ(Run("settings add-target --name Ssh --source other --host 127.0.0.1 --port 2222 "
                "--protocol sftp --user anna")
                .status,
            0);
  ASSERT_EQ(Run("settings add-target --name Plain --source other --host ftp.test").status, 0);
  const std::string hex = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  const std::string key = "SHA256:ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0";
  const auto tls = Run("settings trust Tls " + hex);
  ASSERT_EQ(tls.status, 0) << tls.output;
  EXPECT_EQ(Stored()->UploadSettingsList().Items(1).UploadCertFingerprint,
            "BA:78:16:BF:8F:01:CF:EA:41:41:40:DE:5D:AE:22:23:B0:03:61:A3:96:17:7A:9C:B4:10:FF:"
            "61:F2:00:15:AD");
  const auto ssh = Run("settings trust Ssh " + key);
  ASSERT_EQ(ssh.status, 0) << ssh.output;
  EXPECT_NE(test::ReadText(dir_ / "known_hosts").find("[127.0.0.1]:2222 " + key + "\n"),
            std::string::npos);

  const std::string before = test::ReadText(config_);
  const auto plain = Run("settings trust Plain " + key);
  EXPECT_EQ(plain.status, 1);
  EXPECT_NE(plain.output.find("plain FTP"), std::string::npos) << plain.output;
  EXPECT_EQ(Run("settings trust Nobody " + key).status, 1);
  EXPECT_EQ(Run("settings trust Tls SHA256:notafingerprint").status, 2);
  EXPECT_EQ(Run("settings trust Tls").status, 2);
  EXPECT_EQ(test::ReadText(config_), before) << "a refused trust writes nothing";
}

// A FIFO or a device in place of the configuration file blocks nothing and
// is read as nothing: show prints the defaults and says why, a change is
// refused.
TEST_F(CliSettingsTest, AFifoOrDeviceIsNoConfiguration) {
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "FIFO" : "/dev/zero");
    fs::remove(config_);
    if (fifo)
      ASSERT_EQ(mkfifo(config_.c_str(), 0600), 0);
    else
      fs::create_symlink("/dev/zero", config_);
    const auto start = std::chrono::steady_clock::now();
    auto r = Run("settings show");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("is not a regular file"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\"Halvane\""), std::string::npos);
    r = Run("settings set ColCount=4");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(fs::is_fifo(config_), fifo);
    EXPECT_FALSE(fs::exists(dir_ / "kovra.cfg.unreadable"));
  }
}

// kovra-cli holds passwords: a crash must not write them into a core file.
TEST_F(CliSettingsTest, NoCoreDumps) {
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Cores allowed as far as the hard limit lets: the tool must take it back.
    rlimit core{};
    getrlimit(RLIMIT_CORE, &core);
    core.rlim_cur = core.rlim_max;
    setrlimit(RLIMIT_CORE, &core);
    dup2(input[0], 0);
    close(input[1]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(kCli.c_str(), kCli.c_str(), "--config", config_.c_str(), "settings", "set",
          "--password-stdin", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(input[0]);
  // It waits for the password on standard input meanwhile. The limit's
  // soft and hard values, as the kernel shows them.
  std::string soft, hard;
  for (int tries = 0; tries < 500 && !(soft == "0" && hard == "0"); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);)
      if (line.starts_with("Max core file size"))
        std::istringstream(line.substr(18)) >> soft >> hard;
  }
  EXPECT_EQ(soft, "0");
  EXPECT_EQ(hard, "0");
  close(input[1]);
  int status = 0;
  waitpid(pid, &status, 0);
}

}  // namespace
}  // namespace kovra
