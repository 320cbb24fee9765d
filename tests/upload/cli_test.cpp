// kovra-cli upload and settings end to end: the built binary, its own
// configuration file, the two loopback FTP targets and the service.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/kovra_dates.h"
#include "base/kovra_process.h"
#include "fake_service.h"
#include "ftp_server.h"
#include "model/kovra_photo.h"
#include "secure_servers.h"
#include "settings/kovra_settings.h"
#include "tests/support/kovra_test_jpeg.h"
#include "tests/support/kovra_test_peers.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::ShellQuote;
using test::TFakeService;
using test::TFtpServer;

class CliUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVRA_NEED_PEER("pyftpdlib");
    ASSERT_TRUE(agency_.Running() && stock_.Running() && service_.Running());
    service_.Answer("/api-token-auth/", {200, R"({"token": "tok-cli"})"});
    service_.Answer("/api/v1/content_import/assets/create", {200, R"({"pk": 3})"});
    service_.Answer("/api/v1/content_import/assets/upload/3", {200, R"({"pk": 4})"});
  }

  // Runs the tool with the test's configuration and home folders; stdin
  // (when given) is fed from a file, standard error joins the output.
  test::TToolResult Run(const std::string& arguments, const std::string& stdin_text = "",
                        const fs::path& folder = {}) {
    std::string redirect = " </dev/null";
    if (!stdin_text.empty()) {
      test::WriteFile(dir_ / "stdin.txt", test::Bytes(stdin_text));
      redirect = " <" + ShellQuote((dir_ / "stdin.txt").string());
    }
    const std::string cd = folder.empty() ? "" : "cd " + ShellQuote(folder.string()) + " && ";
    return test::RunTool(cd + "HOME=" + ShellQuote(dir_.Path().string()) +
                         " XDG_CONFIG_HOME=" + ShellQuote((dir_ / "xdg").string()) +
                         " XDG_STATE_HOME=" + ShellQuote((dir_ / "state").string()) + " " +
                         ShellQuote(std::string(KOVRA_BINARY_DIR) + "/kovra-cli") + " --config " +
                         ShellQuote(config_.string()) + " " + arguments + redirect + " 2>&1");
  }

  // The laptop set up the way an agency's script does it.
  void SetUpLaptop() {
    ASSERT_EQ(Run("settings set AuthorNameEng=Ivan AuthorFamilyEng=Petrov Photocode=IPE "
                  "FolderToSaveUploadedFile=sent ZentaroAddress=" +
                      ShellQuote(service_.Address()) + " ZentaroLogin=reporter",
                  "service-pass\n")
                  .status,
              0);
    ASSERT_EQ(Run("settings set --password-stdin", "service-pass\n").status, 0);
    ASSERT_EQ(Run("settings add-target --name Agency --source hlv --host 127.0.0.1 --port " +
                      agency_.Port() + " --user agency --password-stdin",
                  "agency-pass\n")
                  .status,
              0);
    ASSERT_EQ(Run("settings add-target --name Stock --source shutter --host 127.0.0.1 --port " +
                      stock_.Port() + " --user stock --password-stdin --inactive",
                  "stock-pass\n")
                  .status,
              0);
    // Last: a list left empty would get the built-in target back at the next load.
    ASSERT_EQ(Run("settings remove-target Halvane").status, 0);
  }

  // Photos with every required field, the first one the main photo.
  std::vector<std::string> Shoot(int count, bool main_photo = true) {
    TKovraSettings settings("en");
    settings.LoadEmptyItemsFromDefaults();
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
      const fs::path file = dir_ / (std::string(1, static_cast<char>('a' + i)) + ".jpg");
      test::WriteFile(file, test::MakeTestJpeg(200 + 8 * i, 150));
      TPhoto photo(file.string(), settings);
      photo.SetHeadlineEng("Match " + std::to_string(i));
      photo.SetKeywordsEng("football");
      photo.SetDateCreated(EncodeDate(2026, 12, 14));
      photo.SetIsZAdvisory(main_photo && i == 0);
      photo.WritePropertiesToFileData();
      files.push_back(file.string());
    }
    return files;
  }
  static std::string Quoted(const std::vector<std::string>& files) {
    std::string text;
    for (const std::string& file : files)
      text += " " + ShellQuote(file);
    return text;
  }
  std::unique_ptr<TKovraSettings> Stored() {
    auto settings = std::make_unique<TKovraSettings>("en");
    LoadSettings(*settings, config_, {});
    return settings;
  }
  static std::string Today() {
    const TDateParts d = DecodeDateTime(process::Now());
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", d.year, d.month, d.day);
    return text;
  }

  TFtpServer agency_{"agency", "agency-pass"};
  TFtpServer stock_{"stock", "stock-pass"};
  TFakeService service_;
  test::TTempDir dir_;
  fs::path config_ = dir_ / "kovra.cfg";
};

TEST_F(CliUpload, SettingsAreSetUpFromAScriptAndShownWithoutPasswords) {
  SetUpLaptop();
  const auto shown = Run("settings show");
  ASSERT_EQ(shown.status, 0) << shown.output;
  const nlohmann::json j = nlohmann::json::parse(shown.output);
  EXPECT_EQ(j["FolderToSaveUploadedFile"], "sent");
  EXPECT_EQ(j["ConfirmUploading"], true);
  EXPECT_EQ(j["Authors"][0]["AuthorNameEng"], "Ivan");
  EXPECT_EQ(j["Authors"][0]["ZentaroPassword"], "***");
  ASSERT_EQ(j["Targets"].size(), 2u);
  EXPECT_EQ(j["Targets"][0]["UploadName"], "Agency");
  EXPECT_EQ(j["Targets"][0]["UploadActive"], true);
  EXPECT_EQ(j["Targets"][1]["UploadActive"], false);
  EXPECT_EQ(j["Targets"][1]["UploadPassword"], "***");
  for (const char* secret : {"service-pass", "agency-pass", "stock-pass"})
    EXPECT_EQ(shown.output.find(secret), std::string::npos) << secret;

  // What the passwords were set to arrived whole.
  const auto settings = Stored();
  EXPECT_EQ(settings->AuthorSettingsList().Items(0).ZentaroPassword, "service-pass");
  EXPECT_EQ(settings->UploadSettingsList().Items(0).UploadPassword, "agency-pass");
  EXPECT_EQ(settings->UploadSettingsList().Items(0).UploadPort, agency_.Port());
}

// A command line that cannot be run touches nothing.
TEST_F(CliUpload, BadSettingsCommandsChangeNothing) {
  SetUpLaptop();
  const test::TBytes before = test::ReadFile(config_);
  struct Case {
    std::string arguments;
    int status;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"settings set ZentaroPassword=secret", 2, "never given on the command line"},
      {"settings add-target --name X --source hlv --host h --password secret", 2,
       "never given on the command line"},
      {"settings set ColCount=4 ConfirmUploading=maybe", 2, "ConfirmUploading takes true or false"},
      {"settings set DailyCounter=seven", 2, "whole number"},
      {"settings set CounterDate=14.12.2026", 2, "YYYY-MM-DD"},
      {"settings set NoSuchSetting=1", 2, "unknown setting"},
      {"settings set WindowState=Huge", 2, "Normal, Minimized"},
      {"settings add-target --name Agency --source hlv --host h", 1, "exists already"},
      {"settings add-target --name X --source nope --host h", 2, "hlv, shutter"},
      {"settings add-target --name X --source hlv --host ftp://h", 2, "bare host"},
      {"settings add-target --name X --source hlv --host h --port 21x", 2, "port"},
      {"settings remove-target Nobody", 1, "no target named"},
      {"settings frobnicate", 2, "unknown settings command"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const auto r = Run(c.arguments);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("secret\n"), std::string::npos);
    EXPECT_EQ(test::ReadFile(config_), before);
  }
}

TEST_F(CliUpload, UploadSendsPrintsTheReportAndStoresTheCounter) {
  SetUpLaptop();
  const std::vector<std::string> files = Shoot(2);
  std::vector<test::TBytes> originals;
  for (const std::string& file : files)
    originals.push_back(test::ReadFile(file));
  const std::string today = Today();

  // The service's items go through the outbox too; the collection gathers
  // them once they have all ended.
  ASSERT_EQ(Run("settings set ZentaroEmbedIntoCollection=true").status, 0);
  service_.Answer("/api/v1/content/assets/create_collection/",
                  {200, R"({"collection_id": 9, "count_before_add": 0, "count_after_add": 2})"});
  const auto r = Run("upload --service --target Agency --target Stock" + Quoted(files));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Files uploaded: 2\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("2 image(s) of 2 uploaded successfully.\n\n"
                          "Access to Zentaro service granted\n"
                          "File a.jpg uploaded\nFile b.jpg uploaded\n"
                          "Asset(s) embedded into collection \"Created by Kovra 1.5 program at "),
            std::string::npos)
      << r.output;
  const auto requests = service_.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().path, "/api/v1/content/assets/create_collection/");
  EXPECT_NE(requests.back().body.find("3"), std::string::npos) << requests.back().body;
  if (today == Today()) {
    EXPECT_EQ(agency_.Files(),
              (std::vector<std::string>{today + "_hlv_IPE_001.jpg", today + "_hlv_IPE_002.jpg"}));
    EXPECT_TRUE(fs::exists(dir_ / "sent" / (today + "_hlv_IPE_002.jpg")));
  }
  EXPECT_EQ(stock_.Files(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  EXPECT_EQ(Stored()->AuthorSettingsList().Items(0).DailyCounter, 3);
  for (std::size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(test::ReadFile(files[i]), originals[i]);
  for (const char* secret : {"service-pass", "agency-pass", "stock-pass", "tok-cli"})
    EXPECT_EQ(r.output.find(secret), std::string::npos) << secret;
}

// An agency reached over SFTP with a key file: the first upload is refused
// with the server's fingerprint and the command that trusts it; run as
// printed, that command lets the next upload deliver the agency file byte
// for byte under its agency name, with its local copy.
TEST_F(CliUpload, SftpAgencyTrustedByThePrintedCommandThenDelivers) {
  KOVRA_NEED_PEER("sshd");
  KOVRA_NEED_PEER("ssh-keygen");
  test::TSshServer sshd;
  ASSERT_TRUE(sshd.Running());
  const fs::path key = dir_ / "id_agency";
  ASSERT_TRUE(test::MakeSshKey(key, "key words"));
  sshd.AuthorizeKey(key);
  SetUpLaptop();
  ASSERT_EQ(
      Run("settings add-target --name 'SFTP agency' --source hlv --host 127.0.0.1 --port " +
              sshd.Port() + " --protocol sftp --user " + ShellQuote(test::TSshServer::User()) +
              " --key-file " + ShellQuote(key.string()) + " --passphrase-stdin",
          "key words\n")
          .status,
      0);
  const std::vector<std::string> files = Shoot(1);
  const std::string today = Today();

  const auto refused = Run("upload --target 'SFTP agency'" + Quoted(files));
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.output.find("The server's key is not known yet; its SHA-256 fingerprint is " +
                                sshd.Fingerprint()),
            std::string::npos)
      << refused.output;
  const std::string trust = "kovra-cli settings trust 'SFTP agency' " + sshd.Fingerprint();
  const std::size_t at = refused.output.find(trust);
  ASSERT_NE(at, std::string::npos) << refused.output;
  EXPECT_TRUE(fs::is_empty(sshd.Home()));

  ASSERT_EQ(Run(refused.output.substr(at + std::string("kovra-cli ").size(),
                                      trust.size() - std::string("kovra-cli ").size()))
                .status,
            0);
  const auto sent = Run("upload --target 'SFTP agency'" + Quoted(files));
  EXPECT_EQ(sent.status, 0) << sent.output;
  if (today == Today()) {
    // The number the refused attempt took stays a gap.
    const std::string name = today + "_hlv_IPE_002.jpg";
    EXPECT_EQ(test::ReadFile(sshd.Home() / name), test::ReadFile(dir_ / "sent" / name));
  }
  EXPECT_EQ(sent.output.find("key words"), std::string::npos);
}

TEST_F(CliUpload, ChecksStopTheUploadWithTheirMessages) {
  SetUpLaptop();
  struct Case {
    const char* what;
    std::string setup;  // a kovra-cli command run first, or empty
    bool main_photo;
    std::string options;
    int status;
    std::string says;
    bool sent;
  };
  const std::vector<Case> cases = {
      {"photocode missing", "settings set Photocode=", true, "", 1,
       "Some required data empty\nYou must fill all required fields:\nPhotocode is empty.\n",
       false},
      {"no main photo", "", false, "", 1,
       "No Main photo selected\nDo you want to cancel uploading and select Main photo?\n", false},
      {"no main photo and no required data, told to go on", "settings set Photocode=", false,
       "--no-main-photo-ok ", 1,
       "Some required data empty\nYou must fill all required fields:\nPhotocode is empty.\n",
       false},
      {"no main photo, told to go on", "", false, "--no-main-photo-ok ", 0,
       "1 image(s) of 1 uploaded successfully.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.setup.empty()) {
      ASSERT_EQ(Run(c.setup).status, 0);
    }
    const std::vector<std::string> files = Shoot(1, c.main_photo);
    const auto r = Run("upload " + c.options + Quoted(files));
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    if (!c.options.empty()) {
      // The question was answered on the command line: it is not asked.
      EXPECT_EQ(r.output.find("No Main photo selected"), std::string::npos) << r.output;
      EXPECT_EQ(r.output.find("select Main photo?"), std::string::npos) << r.output;
    }
    EXPECT_EQ(!agency_.Files().empty(), c.sent);
    if (!c.setup.empty()) {
      ASSERT_EQ(Run("settings set Photocode=IPE").status, 0);
    }
  }
}

// A target that cannot be reached (here without retries) fails each of its
// items; the report names every photo that did not arrive, and the status
// says something failed.
TEST_F(CliUpload, DeadTargetIsReportedWithExitStatusOne) {
  SetUpLaptop();
  ASSERT_EQ(Run("settings set UploadRetryLimit=0").status, 0);
  const test::TLoopbackSocket nobodyListens(false);
  ASSERT_EQ(Run("settings add-target --name Dead --source shutter --host 127.0.0.1 --port " +
                std::to_string(nobodyListens.Port()))
                .status,
            0);
  const auto r = Run("upload --target Dead --target Stock" + Quoted(Shoot(2)));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("Not everything arrived: 0 of 2 image(s) reached every chosen target, "
                          "2 only some of them.\n\na.jpg, Dead: cannot be reached: "),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("\nb.jpg, Dead: cannot be reached: "), std::string::npos) << r.output;
  EXPECT_TRUE(agency_.Files().empty());
  EXPECT_EQ(stock_.Files(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  EXPECT_EQ(Run("upload --target Nobody" + Quoted(Shoot(1))).status, 1);
}

// Nothing goes out under the defaults standing in for a configuration that
// could not be read, and the file is not replaced.
TEST_F(CliUpload, UnreadableConfigurationRefusesUploadAndChanges) {
  test::WriteFile(config_, test::Bytes("<Kovra><Config ver=\"3\"><broken"));
  const test::TBytes before = test::ReadFile(config_);
  const std::vector<std::string> files = Shoot(1);
  const std::vector<std::string> commands = {"upload" + Quoted(files),
                                             "settings set AuthorNameEng=Ivan"};
  for (const std::string& arguments : commands) {
    SCOPED_TRACE(arguments);
    const auto r = Run(arguments);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("could not be read"), std::string::npos) << r.output;
    EXPECT_EQ(test::ReadFile(config_), before);
  }
  EXPECT_TRUE(agency_.Files().empty());
  EXPECT_EQ(Run("settings show").status, 0);
}

// Ctrl+C ends the transfer under way at once (here one to a server that
// stopped reading, which would otherwise hold it until the stall time), its
// partial file is deleted (the target takes files under their own names), the
// report is still printed, and the items wait in the outbox.
TEST_F(CliUpload, InterruptEndsTheTransferUnderWay) {
  TFtpServer slow("slow", "slow-pass", test::TFtpBehaviour{"stall", 1024});
  ASSERT_TRUE(slow.Running());
  SetUpLaptop();
  ASSERT_EQ(Run("settings add-target --name Slow --source shutter --host 127.0.0.1 --port " +
                    slow.Port() + " --user slow --password-stdin --no-temporary-name",
                "slow-pass\n")
                .status,
            0);
  const std::vector<std::string> files = Shoot(3);
  // The tool runs in the background of a shell, which waits for the first
  // STOR in the server's log before it sends the interrupt.
  const std::string log = (slow.Home().parent_path() / "commands.log").string();
  const std::string script =
      "HOME=" + ShellQuote(dir_.Path().string()) +
      " XDG_STATE_HOME=" + ShellQuote((dir_ / "state").string()) + " " +
      ShellQuote(std::string(KOVRA_BINARY_DIR) + "/kovra-cli") + " --config " +
      ShellQuote(config_.string()) + " upload --target Slow" + Quoted(files) + " >" +
      ShellQuote((dir_ / "out.txt").string()) +
      " 2>&1 </dev/null & pid=$!; "
      "for i in $(seq 200); do grep -q '^STOR a.jpg' " +
      ShellQuote(log) +
      " 2>/dev/null && break; sleep 0.05; done; sleep 0.5; kill -INT $pid; wait $pid; "
      "echo status=$?";
  const auto start = std::chrono::steady_clock::now();
  const auto r = test::RunTool("sh -c " + ShellQuote(script));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_NE(r.output.find("status=1"), std::string::npos) << r.output;
  const test::TBytes bytes = test::ReadFile(dir_ / "out.txt");
  const std::string out(bytes.begin(), bytes.end());
  EXPECT_NE(out.find("Not everything arrived: 0 of 3 image(s) reached every chosen target, 0 "
                     "only some of them.\n\n"
                     "a.jpg, Slow: cancelled\nb.jpg, Slow: cancelled\nc.jpg, Slow: cancelled\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(slow.Received("DELE a.jpg"));
  EXPECT_TRUE(test::WaitFor([&] { return slow.Files().empty(); }));
  const auto listed = Run("outbox list");
  EXPECT_EQ(std::count(listed.output.begin(), listed.output.end(), '\n'), 3) << listed.output;
  EXPECT_NE(listed.output.find("  waiting  Slow  a.jpg  "), std::string::npos) << listed.output;
}

// What a server sends reaches the terminal with its control characters
// escaped: escape sequences that set the title or clear the screen, a
// carriage return that would paint over a line, a NUL, a bell.
TEST_F(CliUpload, ServerTextIsPrintedWithControlCharactersEscaped) {
  SetUpLaptop();
  const char evil[] =
      "\x1B]0;owned\x07\x1B[2J\r3 image(s) of 3 uploaded successfully.\0 \xC2\x9B"
      "1m";
  service_.Answer("/api-token-auth/", {500, std::string(evil, sizeof evil - 1)});
  const auto r = Run("upload --service --target Agency" + Quoted(Shoot(1)));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("Access to Zentaro service denied: The service answered 500: "
                          "\\x1B]0;owned\\x07\\x1B[2J\\x0D3 image(s) of 3 uploaded "
                          "successfully.\\x00 \\u009B1m\n"),
            std::string::npos)
      << r.output;
  for (const char raw : {'\x1B', '\r', '\0', '\x07'})
    EXPECT_EQ(r.output.find(raw), std::string::npos) << static_cast<int>(raw);
  EXPECT_EQ(r.output.find("\xC2\x9B"), std::string::npos);
}

// A photo named without its folder (the one in the current folder) keeps
// its local copy beside it, as the window does; a local copy the settings
// ask for that cannot be written makes the status non-zero.
TEST_F(CliUpload, LocalCopyOfAPhotoNamedWithoutItsFolder) {
  SetUpLaptop();
  Shoot(1);
  const std::string today = Today();
  const auto r = Run("upload --target Agency a.jpg", "", dir_.Path());
  EXPECT_EQ(r.status, 0) << r.output;
  if (today == Today()) {
    EXPECT_TRUE(fs::exists(dir_ / "sent" / (today + "_hlv_IPE_001.jpg"))) << r.output;
  }

  // A file where the folder should be: sent, but no local copy.
  fs::remove_all(dir_ / "sent");
  test::WriteFile(dir_ / "sent", test::Bytes("in the way"));
  const auto blocked = Run("upload --target Agency a.jpg", "", dir_.Path());
  EXPECT_EQ(blocked.status, 1) << blocked.output;
  EXPECT_NE(blocked.output.find("a.jpg, Agency: sent, but the local copy was not saved: "),
            std::string::npos)
      << blocked.output;
  EXPECT_EQ(agency_.Files().size(), 2u);
}

// What each transfer does is printed as it goes, a line per stage.
TEST_F(CliUpload, StagesArePrinted) {
  SetUpLaptop();
  const auto r = Run("upload --target Agency --target Stock" + Quoted(Shoot(2)));
  EXPECT_EQ(r.status, 0) << r.output;
  for (const char* line : {"Connecting to Agency...\n", "Waiting for Agency to confirm...\n",
                           "Connecting to Stock...\n", "Waiting for Stock to confirm...\n"})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
  // One line per stage, not one per progress report.
  const std::size_t lines =
      static_cast<std::size_t>(std::count(r.output.begin(), r.output.end(), '\n'));
  EXPECT_LT(lines, 30u) << r.output;
}

}  // namespace
}  // namespace kovra
