// Times the queuing of an Upload alone: every photo of DIR loaded first
// (not timed), then the upload copies built, spooled durably and recorded
// for each active target of the configuration, the agency numbers stored
// (TUploadPreparation::Queue). Nothing is sent. outbox_bench.sh compares the
// time with cp of the same files and a sync.
//   kovra_bench_outbox_queue CONFIG STATE_FOLDER DIR
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "model/kovra_photo.h"
#include "settings/kovra_daily_counter.h"
#include "settings/kovra_settings.h"
#include "upload/kovra_outbox_journal.h"
#include "upload/kovra_outbox_queue.h"
#include "upload/kovra_upload_copy.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s CONFIG STATE_FOLDER DIR\n", argv[0]);
    return 2;
  }
  const fs::path config = argv[1];
  kovra::TKovraSettings settings;
  kovra::LoadSettings(settings, config, {});
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(argv[3]))
    if (entry.path().extension() == ".jpg")
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());

  kovra::TUploadJob job;
  job.Author = settings.AuthorSettingsList().Items(0);
  for (int i = 0; i < settings.UploadSettingsList().Count(); ++i)
    job.Targets.push_back(settings.UploadSettingsList().Items(i));
  std::vector<std::unique_ptr<kovra::TPhoto>> photos;
  for (const fs::path& file : files) {
    photos.push_back(std::make_unique<kovra::TPhoto>(file.string(), settings));
    job.Photos.push_back(kovra::TakeUploadPhoto(*photos.back()));
  }

  kovra::TOutboxJournal journal(argv[2]);
  kovra::TUploadPreparation preparation(journal,
                                        [&config] { return kovra::TakeDailyNumber(config); });
  const auto start = std::chrono::steady_clock::now();
  const kovra::TQueuedUpload queued = preparation.Queue(std::move(job));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("queued %zu items of %zu photos in %.2f s (%zu not queued)\n", queued.Items.size(),
              files.size(), seconds, queued.Failures.size());
  return queued.Failures.empty() ? 0 : 1;
}
