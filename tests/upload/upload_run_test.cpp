// A whole upload run without a window against real peers on 127.0.0.1: two
// pyftpdlib targets (the agency's, source "hlv", and another one) and the
// in-process service. What arrives is read back byte for byte and with
// exiftool; the counter is followed across midnight and a restart with a
// pinned clock.
#include "upload/kovra_upload_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/kovra_errors.h"
#include "base/kovra_process.h"
#include "fake_service.h"
#include "ftp_server.h"
#include "model/kovra_photo.h"
#include "settings/kovra_settings.h"
#include "tests/support/kovra_test_jpeg.h"
#include "tests/support/kovra_test_peers.h"
#include "upload/kovra_upload_checks.h"
#include "upload/kovra_upload_report.h"
#include "upload/kovra_upload_save.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::TCannedAnswer;
using test::TFakeService;
using test::TFtpServer;

constexpr const char* kLoginPath = "/api-token-auth/";
constexpr const char* kCreatePath = "/api/v1/content_import/assets/create";
constexpr const char* kCollectionPath = "/api/v1/content/assets/create_collection/";

TDateTime At(int year, int month, int day, int hour, int minute) {
  return EncodeDate(year, month, day) + (hour * 60 + minute) / 1440.0;
}

class UploadRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVRA_NEED_PEER("pyftpdlib");
    ASSERT_TRUE(agency_.Running() && other_.Running() && service_.Running());
    now_ = At(2026, 12, 14, 18, 30);
    process::OverrideClock([this] { return now_.load(); });
    process::OverrideShortDateFormat(process::TShortDateFormat{'.', "dmy"});

    settings_ = std::make_unique<TKovraSettings>("en");
    settings_->LoadEmptyItemsFromDefaults();
    TKovraAuthorSettings& author = Author();
    author.AuthorNameEng = "Ivan";
    author.AuthorFamilyEng = "Petrov";
    author.Photocode = "ABC";
    author.CounterDate = EncodeDate(2026, 12, 14);
    author.DailyCounter = 7;
    author.ZentaroAddress = service_.Address();
    author.ZentaroLogin = "reporter";
    author.ZentaroPassword = "service-pass";
    author.ZentaroEmbedIntoCollection = true;
    SaveSettings(*settings_, config_);

    targets_ = {test::LoopbackTarget("Agency", "hlv", agency_),
                test::LoopbackTarget("Stock", "shutter", other_)};
    service_.Answer(kLoginPath, {200, R"({"token": "tok-4711"})"});
    for (int id = 1; id <= 5; ++id)
      service_.Answer("/api/v1/content_import/assets/upload/" + std::to_string(id),
                      {200, R"({"pk": 9)" + std::to_string(id) + "}"});
    service_.Answer(kCollectionPath,
                    {200, R"({"collection_id": 77, "count_before_add": 0, "count_after_add": 3})"});
  }
  void TearDown() override {
    process::OverrideClock({});
    process::OverrideShortDateFormat(std::nullopt);
  }

  TKovraAuthorSettings& Author() { return settings_->AuthorSettingsList().Items(0); }

  // Photos with every required field, written into their files as a save
  // does; the first one is the main photo.
  void Shoot(int count, int width = 320, int height = 240) {
    for (int i = 0; i < count; ++i) {
      const std::string name = std::string(1, static_cast<char>('a' + i)) + ".jpg";
      test::WriteFile(dir_ / name, test::MakeTestJpeg(width + 16 * i, height));
      auto photo = std::make_unique<TPhoto>((dir_ / name).string(), *settings_);
      photo->SetHeadlineEng("Fire in Moscow " + std::to_string(i));
      photo->SetHeadlineNat("Пожар в Москве");
      photo->SetKeywordsEng("fire, moscow");
      photo->SetDateCreated(EncodeDate(2026, 12, 14));
      photo->SetIsZAdvisory(i == 0);
      photo->WritePropertiesToFileData();
      originals_.push_back(test::ReadFile(photo->FileName()));
      photos_.push_back(std::move(photo));
    }
    service_.Answer(kCreatePath, {200, R"({"pk": 1})"});
  }

  TUploadJob Job(bool use_service) {
    TUploadJob job;
    job.Author = Author();
    job.Targets = targets_;
    job.UseService = use_service;
    job.CollectionName = CollectionNameAt(now_);
    job.SaveUploadedFile = true;
    job.FolderToSaveUploadedFile = "sent";
    for (const auto& photo : photos_) {
      job.Photos.push_back(TakeUploadPhoto(*photo));
      job.ProtectedFiles.push_back(photo->FileName());
    }
    job.Web = web_;
    return job;
  }

  // The hooks the program gives a run: every agency number is taken from
  // the configuration file, the counter past it stored first.
  TUploadHooks Hooks() {
    last_progress_ = 0;
    TUploadHooks hooks;
    hooks.NextAgencyNumber = [this] { return TakeDailyNumber(config_); };
    hooks.PhotoDone = [this](std::size_t photo, const TPhotoOutcome& outcome) {
      done_.push_back({photo, outcome.Uploaded});
      if (after_photo_)
        after_photo_(photo);
    };
    hooks.Progress = [this](std::uint64_t done, std::uint64_t total) {
      EXPECT_GE(done, last_progress_);
      last_progress_ = done;
      progress_total_ = total;
    };
    hooks.Stage = [this](const TUploadStage& stage) {
      stages_.push_back(stage);
      if (on_stage_)
        on_stage_(stage);
    };
    hooks.Cancel = &cancel_;
    return hooks;
  }

  // The counter as a new start of the program reads it from the file.
  std::pair<TDateTime, std::int32_t> StoredCounter() {
    TKovraSettings restarted("en");
    LoadSettings(restarted, config_, {});
    const TKovraAuthorSettings& author = restarted.AuthorSettingsList().Items(0);
    return {author.CounterDate, author.DailyCounter};
  }

  void ExpectOriginalsUnchanged() {
    for (std::size_t i = 0; i < photos_.size(); ++i)
      EXPECT_EQ(test::ReadFile(photos_[i]->FileName()), originals_[i]) << photos_[i]->FileName();
  }

  TFtpServer agency_{"agency", "agency-pass"};
  TFtpServer other_{"stock", "stock-pass"};
  TFakeService service_;
  test::TTempDir dir_;
  fs::path config_ = dir_ / "kovra.cfg";
  std::atomic<TDateTime> now_{0};
  std::unique_ptr<TKovraSettings> settings_;
  std::vector<TKovraSiteSettings> targets_;
  std::vector<std::unique_ptr<TPhoto>> photos_;
  std::vector<test::TBytes> originals_;
  TWebTestOptions web_;
  std::atomic<bool> cancel_{false};
  std::function<void(std::size_t)> after_photo_;
  std::function<void(const TUploadStage&)> on_stage_;
  std::vector<TUploadStage> stages_;
  std::vector<std::pair<std::size_t, bool>> done_;
  std::uint64_t last_progress_ = 0;
  std::uint64_t progress_total_ = 0;
};

TEST_F(UploadRunTest, EveryPhotoReachesEveryTargetUnderItsName) {
  Shoot(3);
  const TUploadResult result = RunUpload(Job(true), Hooks());

  EXPECT_EQ(result.CheckedCount, 3);
  EXPECT_EQ(result.UploadedCount, 3);
  EXPECT_EQ(result.CompleteCount, 3);
  EXPECT_TRUE(result.Failures.empty()) << FailureLines(result.Failures).front();
  EXPECT_EQ(agency_.Files(),
            (std::vector<std::string>{"20261214_hlv_ABC_007.jpg", "20261214_hlv_ABC_008.jpg",
                                      "20261214_hlv_ABC_009.jpg"}));
  EXPECT_EQ(other_.Files(), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));

  const bool exiftool = test::UsePeer("exiftool");
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const fs::path sent = agency_.Home() / ("20261214_hlv_ABC_00" + std::to_string(7 + i) + ".jpg");
    const test::TBytes bytes = test::ReadFile(sent);
    // The image data is the original's from the start of scan on.
    EXPECT_EQ(test::ScanData(bytes), test::ScanData(originals_[i]));
    EXPECT_EQ(test::ReadFile(other_.Home() /
                             photos_[i]->FileName().substr(dir_.Path().string().size() + 1)),
              bytes);
    // The local copy is what was sent.
    EXPECT_EQ(test::ReadFile(dir_ / "sent" / sent.filename()), bytes);
    if (exiftool) {
      const auto read = test::RunTool(
          "exiftool -s3 -IPTC:OriginatingProgram -IPTC:ProgramVersion -IPTC:Headline "
          "-IPTC:DigitalCreationDate -XMP-dc:Title " +
          test::ShellQuote(sent.string()));
      EXPECT_EQ(read.output, "Kovra\n1.5\nFire in Moscow " + std::to_string(i) +
                                 "\n2026:12:14\nFire in Moscow " + std::to_string(i) + "\n");
    }
  }
  // The stamp of the run is in the photos' memory, not in their files.
  ExpectOriginalsUnchanged();

  EXPECT_EQ(StoredCounter(), std::make_pair(EncodeDate(2026, 12, 14), 10));
  EXPECT_EQ(result.Author.DailyCounter, 10);

  ASSERT_TRUE(result.Service);
  EXPECT_TRUE(result.Service->Embedded);
  const auto requests = service_.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().path, kCollectionPath);
  EXPECT_EQ(nlohmann::json::parse(requests.back().body)["params"]["title"],
            "Created by Kovra 1.5 program at 14.12.2026 18:30");
  EXPECT_EQ(UploadReportText(result, Author()),
            "3 image(s) of 3 uploaded successfully.\n\n"
            "Access to Zentaro service granted\n"
            "File a.jpg uploaded\nFile b.jpg uploaded\nFile c.jpg uploaded\n"
            "Asset(s) embedded into collection \"Created by Kovra 1.5 program at 14.12.2026 "
            "18:30\"");

  EXPECT_EQ(done_, (std::vector<std::pair<std::size_t, bool>>{{0, true}, {1, true}, {2, true}}));
  EXPECT_GT(progress_total_, 0u);
  EXPECT_EQ(last_progress_, progress_total_);
}

// A counter stored on the day before starts the new day at 1 with the first
// agency file after midnight, and a restart goes on from what was stored.
TEST_F(UploadRunTest, CounterAcrossMidnightAndRestart) {
  Shoot(3);
  Author().DailyCounter = 41;
  SaveSettings(*settings_, config_);
  now_ = At(2026, 12, 15, 0, 5);
  targets_ = {targets_[0]};
  RunUpload(Job(false), Hooks());
  EXPECT_EQ(agency_.Files(),
            (std::vector<std::string>{"20261215_hlv_ABC_001.jpg", "20261215_hlv_ABC_002.jpg",
                                      "20261215_hlv_ABC_003.jpg"}));
  EXPECT_EQ(StoredCounter(), std::make_pair(EncodeDate(2026, 12, 15), 4));

  // Restarted later the same day: the numbers go on.
  settings_ = std::make_unique<TKovraSettings>("en");
  LoadSettings(*settings_, config_, {});
  photos_.resize(1);
  photos_[0] = std::make_unique<TPhoto>((dir_ / "a.jpg").string(), *settings_);
  RunUpload(Job(false), Hooks());
  EXPECT_TRUE(fs::exists(agency_.Home() / "20261215_hlv_ABC_004.jpg"));

  // Restarted the next day: a new day starts at 001.
  now_ = At(2026, 12, 16, 7, 0);
  settings_ = std::make_unique<TKovraSettings>("en");
  LoadSettings(*settings_, config_, {});
  photos_[0] = std::make_unique<TPhoto>((dir_ / "a.jpg").string(), *settings_);
  RunUpload(Job(false), Hooks());
  EXPECT_TRUE(fs::exists(agency_.Home() / "20261216_hlv_ABC_001.jpg"));
  EXPECT_EQ(StoredCounter(), std::make_pair(EncodeDate(2026, 12, 16), 2));
}

// A run that goes on past midnight names its first agency file after
// midnight with the new day and 001.
TEST_F(UploadRunTest, MidnightDuringTheRun) {
  Shoot(3);
  now_ = At(2026, 12, 14, 23, 59);
  targets_ = {targets_[0]};
  after_photo_ = [this](std::size_t photo) {
    if (photo == 0)
      now_ = At(2026, 12, 15, 0, 0);
  };
  RunUpload(Job(false), Hooks());
  EXPECT_EQ(agency_.Files(),
            (std::vector<std::string>{"20261214_hlv_ABC_007.jpg", "20261215_hlv_ABC_001.jpg",
                                      "20261215_hlv_ABC_002.jpg"}));
}

// A target that cannot be reached, or refuses the login, costs one try: the
// other photos are not sent there again, the report says so for each, and
// the other target still gets everything.
TEST_F(UploadRunTest, DeadTargetIsGivenUpForTheRest) {
  const test::TLoopbackSocket nobodyListens(false);
  struct Case {
    const char* what;
    std::string port, password;
    std::string first_line, later_line;
  };
  const std::vector<Case> cases = {
      {"nothing listens", std::to_string(nobodyListens.Port()), "agency-pass",
       "a.jpg, Agency: cannot be reached: ",
       "b.jpg, Agency: not tried: the target could not be reached earlier in this run"},
      {"wrong password", agency_.Port(), "wrong-pass", "a.jpg, Agency: login refused: 530",
       "b.jpg, Agency: not tried: the login was refused earlier in this run"},
  };
  Shoot(3);
  web_.Timeout = std::chrono::seconds(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    targets_[0].UploadPort = c.port;
    targets_[0].UploadPassword = c.password;
    const std::size_t logins_before = agency_.Commands().size();
    const std::int32_t counter_before = StoredCounter().second;
    const TUploadResult result = RunUpload(Job(false), Hooks());
    EXPECT_EQ(result.UploadedCount, 3);  // the other target took them all
    EXPECT_EQ(result.CompleteCount, 0);
    EXPECT_EQ(UploadResultText(result),
              "Not everything arrived: 0 of 3 image(s) reached every chosen target, 3 only some "
              "of them.");
    const std::vector<std::string> lines = FailureLines(result.Failures);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind(c.first_line, 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], c.later_line);
    EXPECT_EQ(lines[2], "c" + c.later_line.substr(1));
    EXPECT_EQ(lines[0].find(c.password), std::string::npos);
    EXPECT_LE(agency_.Commands().size() - logins_before, 3u) << "one login at most";
    EXPECT_TRUE(agency_.Files().empty());
    // The number handed out for the one transfer tried is not given again:
    // the server may have kept the file although it did not confirm it.
    EXPECT_EQ(StoredCounter().second, counter_before + 1);
    EXPECT_EQ(result.Author.DailyCounter, counter_before + 1);
  }
}

// A number that cannot be stored is never used: nothing goes to the agency
// for that photo, the report says why, and the other target still gets it.
TEST_F(UploadRunTest, NothingIsSentUnderANumberThatCouldNotBeStored) {
  Shoot(1);
  TUploadHooks hooks = Hooks();
  hooks.NextAgencyNumber = []() -> TDailyNumber {
    throw EFileError("Cannot write file \"kovra.cfg\": denied");
  };
  const TUploadResult result = RunUpload(Job(false), hooks);
  EXPECT_TRUE(agency_.Files().empty());
  EXPECT_EQ(other_.Files(), std::vector<std::string>{"a.jpg"});
  EXPECT_EQ(result.UploadedCount, 1);
  EXPECT_EQ(FailureLines(result.Failures),
            std::vector<std::string>{"a.jpg, Agency: not sent: the daily counter could not be "
                                     "stored: Cannot write file \"kovra.cfg\": denied"});
  EXPECT_EQ(StoredCounter().second, 7);
}

TEST_F(UploadRunTest, CancelEndsTheRunAfterTheCurrentPhoto) {
  Shoot(3);
  after_photo_ = [this](std::size_t) { cancel_ = true; };
  const TUploadResult result = RunUpload(Job(true), Hooks());
  EXPECT_TRUE(result.Cancelled);
  EXPECT_EQ(result.UploadedCount, 1);
  EXPECT_EQ(agency_.Files(), std::vector<std::string>{"20261214_hlv_ABC_007.jpg"});
  EXPECT_EQ(other_.Files(), std::vector<std::string>{"a.jpg"});
  const std::string report = UploadReportText(result, Author());
  EXPECT_EQ(report.rfind("Not everything arrived: 1 of 3 image(s) reached every chosen target, 0 "
                         "only some of them.\n",
                         0),
            0u)
      << report;
  for (const char* line : {"b.jpg, Zentaro: cancelled", "b.jpg, Agency: cancelled",
                           "b.jpg, Stock: cancelled", "c.jpg, Stock: cancelled"})
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  EXPECT_EQ(done_.size(), 3u);
  EXPECT_EQ(last_progress_, progress_total_);
}

// Parts of an agency name that would lead the file into another folder, or
// break the command that carries it, refuse that target only.
TEST_F(UploadRunTest, UnsafeAgencyNameIsRefusedForThatTarget) {
  Shoot(1);
  for (const std::string photocode : {"../../etc", "A\\B", "AB\r\nDELE x"}) {
    SCOPED_TRACE(photocode);
    Author().Photocode = photocode;
    const TUploadResult result = RunUpload(Job(false), Hooks());
    EXPECT_EQ(result.UploadedCount, 1);
    EXPECT_EQ(FailureLines(result.Failures),
              std::vector<std::string>{
                  "a.jpg, Agency: agency name refused: the source or the photocode holds \"/\", "
                  "\"\\\" or a control character"});
    EXPECT_TRUE(agency_.Files().empty());
    EXPECT_FALSE(fs::exists(dir_ / "sent"));
    EXPECT_EQ(result.Author.DailyCounter, 7);
  }
  // Where "../../etc" would have led the local copy.
  EXPECT_FALSE(fs::exists(dir_ / "etc_007.jpg"));
  EXPECT_FALSE(fs::exists(dir_.Path().parent_path() / "etc_007.jpg"));
}

TEST_F(UploadRunTest, PhotoThatCannotBeReadIsCountedAndReported) {
  Shoot(2);
  test::WriteFile(photos_[0]->FileName(), test::Bytes("replaced by something else"));
  const TUploadResult result = RunUpload(Job(false), Hooks());
  EXPECT_EQ(result.CheckedCount, 2);
  EXPECT_EQ(result.UploadedCount, 1);
  EXPECT_EQ(FailureLines(result.Failures),
            std::vector<std::string>{"a.jpg: unreadable file: JPEG header is not valid"});
  EXPECT_EQ(agency_.Files(), std::vector<std::string>{"20261214_hlv_ABC_007.jpg"});
  EXPECT_EQ(done_, (std::vector<std::pair<std::size_t, bool>>{{0, false}, {1, true}}));
}

// A refused service login leaves the FTP targets served; every photo says
// it did not go to the service.
TEST_F(UploadRunTest, RefusedServiceLoginStillServesTheTargets) {
  Shoot(2);
  service_.Answer(kLoginPath, {400, R"({"non_field_errors": ["bad credentials"]})"});
  const TUploadResult result = RunUpload(Job(true), Hooks());
  EXPECT_EQ(result.UploadedCount, 2);
  ASSERT_TRUE(result.Service);
  EXPECT_FALSE(result.Service->LoggedIn);
  const std::string report = UploadReportText(result, Author());
  // The service received nothing: no photo reached every chosen target.
  EXPECT_EQ(report.rfind("Not everything arrived: 0 of 2 image(s) reached every chosen target, 2 "
                         "only some of them.\n\nAccess to Zentaro service denied: The service "
                         "answered 400: bad credentials\n",
                         0),
            0u)
      << report;
  EXPECT_NE(report.find("\n\nAccess to Zentaro service denied: "), std::string::npos) << report;
  EXPECT_NE(report.find("a.jpg, Zentaro: not sent: access to the service was denied"),
            std::string::npos);
  EXPECT_EQ(report.find("service-pass"), std::string::npos);
  for (const auto& request : service_.Requests())
    EXPECT_EQ(request.path, kLoginPath);
}

// A proxy setting that does not pass its check (a configuration file edited
// by hand, here with a password in it) is neither used nor gone around: the
// service gets nothing and the report says why; the targets are served.
TEST_F(UploadRunTest, ProxySettingThatFailsItsCheckKeepsTheServiceOut) {
  Shoot(1);
  service_.Answer(kLoginPath, {200, R"({"token": "tok"})"});
  TUploadJob job = Job(true);
  job.ZentaroProxy = "http://me:secret@127.0.0.1:3128";
  const TUploadResult result = RunUpload(std::move(job), Hooks());
  EXPECT_EQ(result.UploadedCount, 1);
  ASSERT_TRUE(result.Service);
  EXPECT_FALSE(result.Service->LoggedIn);
  EXPECT_TRUE(service_.Requests().empty());
  const std::string report = UploadReportText(result, Author());
  EXPECT_NE(report.find("Access to Zentaro service denied: The proxy must be given as host:port"),
            std::string::npos)
      << report;
}

// A store the target refuses is a line of the report; an earlier file of
// that name on the server stays.
TEST_F(UploadRunTest, RefusedStoreIsReportedAndKeepsTheEarlierFile) {
  test::WriteFile(dir_ / "refused.jpg", test::MakeTestJpeg(64, 48));
  auto photo = std::make_unique<TPhoto>((dir_ / "refused.jpg").string(), *settings_);
  photo->SetHeadlineEng("h");
  photo->SetKeywordsEng("k");
  photos_.push_back(std::move(photo));
  originals_.push_back(test::ReadFile(dir_ / "refused.jpg"));
  test::WriteFile(other_.Home() / "refused.jpg", test::Bytes("earlier"));
  const TUploadResult result = RunUpload(Job(false), Hooks());
  EXPECT_EQ(result.UploadedCount, 1);  // the agency took it
  EXPECT_EQ(FailureLines(result.Failures),
            std::vector<std::string>{"refused.jpg, Stock: server reply: 553 Store refused."});
  EXPECT_EQ(test::ReadFile(other_.Home() / "refused.jpg"), test::Bytes("earlier"));
  ExpectOriginalsUnchanged();
}

// Every transfer tells what it is doing, in its order: connecting, sending
// with a growing share, waiting for the server's word.
TEST_F(UploadRunTest, EveryTransferTellsItsStages) {
  // Large and slow enough for the sending to be seen between connecting and
  // waiting.
  Shoot(1, 1600, 1200);
  web_.MaxSendSpeed = 512 * 1024;
  RunUpload(Job(true), Hooks());
  for (const std::string target : {"Zentaro", "Agency", "Stock"}) {
    SCOPED_TRACE(target);
    std::vector<std::string> texts;
    int last_percent = -1;
    for (const TUploadStage& stage : stages_) {
      if (stage.TargetName != target)
        continue;
      texts.push_back(UploadStageText(stage));
      if (stage.Stage == TTransferStage::Sending) {
        EXPECT_GE(stage.Percent, last_percent);
        last_percent = stage.Percent;
      }
    }
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.front(), "Connecting to " + target + "...");
    EXPECT_EQ(texts.back(), "Waiting for " + target + " to confirm...");
  }
  const std::string sending = "Sending 20261214_hlv_ABC_007.jpg to Agency: ";
  EXPECT_TRUE(std::any_of(
      stages_.begin(), stages_.end(),
      [&](const TUploadStage& stage) { return UploadStageText(stage).rfind(sending, 0) == 0; }))
      << [&] {
           std::string all;
           for (const TUploadStage& stage : stages_)
             all += UploadStageText(stage) + "\n";
           return all;
         }();
}

// A server that confirms a file it does not hold whole: the photo did not
// arrive, no local copy is kept, and the part on the server is deleted; the
// number it was sent under is not handed out again.
TEST_F(UploadRunTest, ConfirmedButNotWholeIsNotCountedAsSent) {
  struct Case {
    const char* what;
    test::TFtpBehaviour behaviour;
    std::string line;  // the start of the failure line
  };
  const std::vector<Case> cases = {
      {"keeps 1 KiB", {"keep-part", 1024}, "a.jpg, Agency: the server holds 1024 of "},
      {"226, then 451", {"late-error"}, "a.jpg, Agency: server reply: 451 Requested action"},
  };
  Shoot(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFtpServer server("agency", "agency-pass", c.behaviour);
    ASSERT_TRUE(server.Running());
    targets_ = {test::LoopbackTarget("Agency", "hlv", server)};
    const std::int32_t counter_before = StoredCounter().second;
    char sent_as[40];
    std::snprintf(sent_as, sizeof sent_as, "20261214_hlv_ABC_%03d.jpg", counter_before);
    const TUploadResult result = RunUpload(Job(false), Hooks());
    EXPECT_EQ(result.UploadedCount, 0);
    const std::string report = UploadReportText(result, Author());
    EXPECT_EQ(report.rfind("Not everything arrived: 0 of 1 image(s) reached every chosen target, "
                           "0 only some of them.\n\n" +
                               c.line,
                           0),
              0u)
        << report;
    EXPECT_EQ(result.Author.DailyCounter, counter_before + 1);
    EXPECT_EQ(StoredCounter().second, counter_before + 1);
    EXPECT_FALSE(fs::exists(dir_ / "sent"));
    EXPECT_TRUE(server.Received(std::string("DELE ") + sent_as));
    EXPECT_TRUE(server.Files().empty());
  }
}

// A target that stopped taking data costs the stall time once: the other
// photos are not sent there again, and the other target gets everything.
TEST_F(UploadRunTest, StalledTargetIsGivenUpForTheRest) {
  TFtpServer stalled("agency", "agency-pass", test::TFtpBehaviour{"stall", 1024});
  ASSERT_TRUE(stalled.Running());
  targets_[0] = test::LoopbackTarget("Agency", "hlv", stalled);
  web_.Timeout = std::chrono::seconds(2);
  Shoot(3);
  const TUploadResult result = RunUpload(Job(false), Hooks());
  EXPECT_EQ(FailureLines(result.Failures),
            (std::vector<std::string>{
                "a.jpg, Agency: timed out",
                "b.jpg, Agency: not tried: the target stopped taking data earlier in this run",
                "c.jpg, Agency: not tried: the target stopped taking data earlier in this run"}));
  EXPECT_EQ(stalled.CountOf("STOR 20261214_hlv_ABC_007.jpg"), 1u);
  EXPECT_EQ(other_.Files(), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
  EXPECT_EQ(result.UploadedCount, 3);
  EXPECT_EQ(result.CompleteCount, 0);
}

// Cancel reaches the transfer under way (here one to a server that stopped
// reading, whose stall time is far off): it ends at once, its partial file
// is deleted, and nothing else is sent.
TEST_F(UploadRunTest, CancelReachesTheTransferUnderWay) {
  TFtpServer stalled("agency", "agency-pass", test::TFtpBehaviour{"stall", 1024});
  ASSERT_TRUE(stalled.Running());
  targets_ = {test::LoopbackTarget("Agency", "hlv", stalled), targets_[1]};
  web_.Timeout = std::chrono::seconds(60);
  Shoot(3);
  std::chrono::steady_clock::time_point pressed;
  on_stage_ = [&](const TUploadStage& stage) {
    if (stage.TargetName == "Agency" && stage.Stage == TTransferStage::Sending && !cancel_) {
      pressed = std::chrono::steady_clock::now();
      cancel_ = true;
    }
  };
  const TUploadResult result = RunUpload(Job(false), Hooks());
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(10));
  EXPECT_TRUE(result.Cancelled);
  EXPECT_EQ(result.UploadedCount, 0);
  const std::vector<std::string> lines = FailureLines(result.Failures);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"a.jpg, Agency: cancelled", "a.jpg, Stock: cancelled",
                                      "b.jpg, Agency: cancelled", "b.jpg, Stock: cancelled",
                                      "c.jpg, Agency: cancelled", "c.jpg, Stock: cancelled"}));
  EXPECT_TRUE(stalled.Received("DELE 20261214_hlv_ABC_007.jpg"));
  EXPECT_TRUE(test::WaitFor([&] { return stalled.Files().empty(); }));
  EXPECT_TRUE(other_.Files().empty());
  // Number 7 went out with the cancelled transfer and is not given again.
  EXPECT_EQ(result.Author.DailyCounter, 8);
  EXPECT_EQ(StoredCounter().second, 8);
}

// Saving before an upload saves what it can: a photo whose file was deleted
// behind the program's back is named, the others are saved and sent, and a
// ticked photo that could not be saved is reported as not sent.
TEST_F(UploadRunTest, PhotoThatCannotBeSavedIsLeftOutAndReported) {
  Shoot(3);
  for (auto& photo : photos_)
    photo->SetCaptionEng("Edited after loading");
  fs::remove(photos_[1]->FileName());  // not ticked
  fs::remove(photos_[2]->FileName());  // ticked
  std::vector<TPhoto*> loaded;
  for (auto& photo : photos_)
    loaded.push_back(photo.get());
  const std::vector<TSaveFailure> failures = SaveBeforeUpload(loaded);
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].Index, 1u);
  EXPECT_EQ(failures[1].Index, 2u);
  EXPECT_FALSE(photos_[0]->IsModified()) << "the photo that could be saved is saved";
  const TUploadMessage message = UnsavedPhotosMessage(failures);
  EXPECT_EQ(message.title, "Some photos could not be saved");
  EXPECT_EQ(message.text.rfind("These photos could not be saved; those among them that are "
                               "ticked are not sent:\n" +
                                   photos_[1]->FileName() + ": ",
                               0),
            0u)
      << message.text;
  EXPECT_NE(message.text.find("\n" + photos_[2]->FileName() + ": "), std::string::npos);

  const TTickedSplit split = SplitUnsaved({0, 2}, failures);
  EXPECT_EQ(split.send, std::vector<std::size_t>{0});
  ASSERT_EQ(split.not_saved.size(), 1u);
  TUploadJob job = Job(false);
  job.Photos = {TakeUploadPhoto(*photos_[0])};
  job.NotSaved = split.not_saved;
  const TUploadResult result = RunUpload(std::move(job), Hooks());
  EXPECT_EQ(result.CheckedCount, 2);
  const std::string report = UploadReportText(result, Author());
  EXPECT_EQ(report.rfind("Not everything arrived: 1 of 2 image(s) reached every chosen target, 0 "
                         "only some of them.\n\nc.jpg: not sent: the photo could not be saved: ",
                         0),
            0u)
      << report;
  EXPECT_EQ(other_.Files(), std::vector<std::string>{"a.jpg"});
}

// The folder setting is checked again when a copy is made: a file edited by
// hand cannot lead the copies out of the photo's folder.
TEST_F(UploadRunTest, LocalCopyFolderOutsideThePhotosFolderIsRefused) {
  Shoot(1);
  targets_ = {targets_[0]};
  TUploadJob job = Job(false);
  job.FolderToSaveUploadedFile = "../outside";
  const TUploadResult result = RunUpload(std::move(job), Hooks());
  EXPECT_EQ(result.CompleteCount, 1);
  EXPECT_EQ(FailureLines(result.Failures),
            std::vector<std::string>{
                "a.jpg, Agency: sent, but the local copy was not saved: the folder for local "
                "copies must be one sub-folder name, not \"../outside\""});
  EXPECT_FALSE(fs::exists(dir_.Path().parent_path() / "outside"));
  EXPECT_EQ(StoredCounter().second, 8) << "the file did reach the agency";
}

}  // namespace
}  // namespace kovra
