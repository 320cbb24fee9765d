// Times adding a folder of photos that have no Exif thumbnail through the real
// main window: how soon the grid has every cell and takes a command, how long
// the worker pool takes to make every thumbnail, and the longest time the
// event loop went without running while the workers ran (what a user feels
// as a stuck window). Storing the thumbnails into the files is off, so the
// corpus stays as it is between runs. Run by hand through
// instant_grid_bench.sh, which also times djpeg on the same files.
//   kovra_bench_instant_grid DIR [WORKERS]
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "model/kovra_worker_pool.h"
#include "ui/main.h"
#include "ui/main_thumbnail_job.h"
#include "ui/photos_list_adapter.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);

  kovra::TKovraSettings settings;
  settings.LoadEmptyItemsFromDefaults();
  settings.SetSaveThumb(false);
  auto list = std::make_unique<kovra::ui::TPhotosListAdapter>(settings);
  const kovra::ui::TPhotosListAdapter& photos = *list;
  kovra::ui::TfrmMain window(settings, std::move(list));
  window.resize(1280, 900);
  window.show();
  QCoreApplication::processEvents();

  int made = 0;
  QObject::connect(&window.Thumbnails(), &kovra::ui::TThumbnailJob::ThumbnailMade,
                   [&made](int) { ++made; });

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  window.AddFolder(folder);
  const double add_s = std::chrono::duration<double>(Clock::now() - start).count();
  const int count = photos.Count();

  // The first command after the add: it waits for whatever the add left in
  // the event queue, then ticks every photo and fills the editor.
  auto* select_all = window.findChild<QAction*>("actSelectAll");
  QCoreApplication::processEvents();
  select_all->trigger();
  const double input_s = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("photos: %d, workers: %u\n", count, kovra::CoreCount());
  std::printf("cells in the grid after %.3f s; a tick-all command done after %.3f s\n", add_s,
              input_s);
  std::fflush(stdout);

  // A 5 ms timer: the longest distance between two of its ticks, less its
  // interval, is the longest stall of the event loop.
  QElapsedTimer since_tick;
  since_tick.start();
  QElapsedTimer since_start;
  since_start.start();
  // (gap, when it ended), the longest few.
  std::vector<std::pair<qint64, qint64>> gaps;
  QTimer ticker;
  ticker.setInterval(5);
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    gaps.emplace_back(since_tick.restart(), since_start.elapsed());
    std::sort(gaps.begin(), gaps.end(), std::greater<>());
    if (gaps.size() > 5)
      gaps.pop_back();
  });
  // A loop of its own that sleeps between events: polling the queue would
  // take a core from the workers.
  QEventLoop loop;
  QObject::connect(&window.Thumbnails(), &kovra::ui::TThumbnailJob::ThumbnailMade, &loop,
                   [&made, &loop, count](int) {
                     if (made >= count)
                       loop.quit();
                   });
  ticker.start();
  if (made < count)
    loop.exec();
  ticker.stop();
  const double all_s = std::chrono::duration<double>(Clock::now() - start).count();

  std::printf("every thumbnail made after %.2f s (%.1f ms per photo of wall time)\n", all_s,
              all_s * 1000 / std::max(count, 1));
  std::printf("longest event-loop stalls while the workers ran (timer interval 5 ms):");
  for (const auto& [gap, when] : gaps)
    std::printf(" %lld ms at %.1f s;", static_cast<long long>(std::max<qint64>(gap - 5, 0)),
                static_cast<double>(when) / 1000);
  std::printf("\n");
  return made == count ? 0 : 1;
}
