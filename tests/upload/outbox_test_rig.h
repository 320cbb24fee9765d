// What the outbox tests share: a configuration with the author and two
// loopback FTP targets (the agency's, which uploads under a temporary name,
// and a stock site that does not), photos with every required field, and the
// queuing of them as the Upload command does it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/kovra_process.h"
#include "ftp_server.h"
#include "model/kovra_photo.h"
#include "settings/kovra_daily_counter.h"
#include "settings/kovra_settings.h"
#include "tests/support/kovra_test_jpeg.h"
#include "upload/kovra_outbox_queue.h"
#include "upload/kovra_upload_copy.h"

namespace kovra::test {

inline TDateTime OutboxTestNow() {
  return EncodeDate(2026, 12, 14) + 0.5;
}

class TOutboxRig {
 public:
  TOutboxRig() {
    process::OverrideClock([] { return OutboxTestNow(); });
    photo_settings_.LoadEmptyItemsFromDefaults();
  }
  ~TOutboxRig() { process::OverrideClock({}); }
  TOutboxRig(const TOutboxRig&) = delete;
  TOutboxRig& operator=(const TOutboxRig&) = delete;

  // The configuration: author ABC with counter 7 today, the targets given,
  // and the retry limit.
  void Configure(const std::vector<TKovraSiteSettings>& targets, int retry_limit = 10) {
    TKovraSettings settings("en");
    settings.LoadEmptyItemsFromDefaults();
    TKovraAuthorSettings& author = settings.AuthorSettingsList().Items(0);
    author.AuthorNameEng = "Ivan";
    author.AuthorFamilyEng = "Petrov";
    author.Photocode = "ABC";
    author.CounterDate = EncodeDate(2026, 12, 14);
    author.DailyCounter = 7;
    settings.UploadSettingsList().SetEntries(targets);
    settings.SetUploadRetryLimit(retry_limit);
    settings.SetFolderToSaveUploadedFile("sent");
    SaveSettings(settings, config_);
    author_ = author;
    targets_ = targets;
  }

  // Photos a.jpg, b.jpg, ... z.jpg, p27.jpg, p28.jpg ... with every required
  // field; wider ones make larger files.
  void Shoot(int count, int width = 320, int height = 240) {
    TKovraSettings& settings = photo_settings_;
    for (int i = 0; i < count; ++i) {
      const std::string name =
          (i < 26 ? std::string(1, static_cast<char>('a' + i)) : "p" + std::to_string(i + 1)) +
          ".jpg";
      WriteFile(dir_ / name, MakeTestJpeg(width + 16 * i, height));
      auto photo = std::make_unique<TPhoto>((dir_ / name).string(), settings);
      photo->SetHeadlineEng("Match " + std::to_string(i));
      photo->SetKeywordsEng("football");
      photo->SetDateCreated(EncodeDate(2026, 12, 14));
      photo->SetIsZAdvisory(i == 0);
      photo->WritePropertiesToFileData();
      photos_.push_back(std::move(photo));
    }
  }

  // Queues every photo to every active target, as the Upload command does.
  TQueuedUpload Queue(TOutboxJournal& journal) {
    TUploadJob job;
    job.Author = author_;
    job.Targets = targets_;
    for (const auto& photo : photos_)
      job.Photos.push_back(TakeUploadPhoto(*photo));
    TUploadPreparation preparation(journal, [this] { return TakeDailyNumber(config_); });
    return preparation.Queue(std::move(job));
  }

  std::int32_t StoredCounter() const {
    TKovraSettings restarted("en");
    LoadSettings(restarted, config_, {});
    return restarted.AuthorSettingsList().Items(0).DailyCounter;
  }

  TTempDir dir_;
  // The settings the photos were loaded with; a photo refers to them.
  TKovraSettings photo_settings_{"en"};
  std::filesystem::path config_ = dir_ / "kovra.cfg";
  std::filesystem::path folder_ = dir_ / "state" / "kovra";
  TKovraAuthorSettings author_;
  std::vector<TKovraSiteSettings> targets_;
  std::vector<std::unique_ptr<TPhoto>> photos_;
};

// The relay of ftp_relay.py in front of a server: the first cuts uploads
// break after cut_after bytes.
class TFtpRelay {
 public:
  TFtpRelay(const TFtpServer& server, std::size_t cut_after, int cuts) {
    const std::string script = std::string(KOVRA_SOURCE_DIR) + "/tests/upload/ftp_relay.py";
    const std::string port_file = (dir_.Path() / "port").string();
    pid_ = StartPythonPeer(
        {script, port_file, server.Port(), std::to_string(cut_after), std::to_string(cuts)},
        port_file, port_);
  }
  ~TFtpRelay() { StopPythonPeer(pid_); }
  TFtpRelay(const TFtpRelay&) = delete;
  TFtpRelay& operator=(const TFtpRelay&) = delete;

  const std::string& Port() const { return port_; }

 private:
  TTempDir dir_;
  pid_t pid_ = 0;
  std::string port_;
};

}  // namespace kovra::test
