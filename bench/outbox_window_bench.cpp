// Times an Upload through the real main window while the outbox sends: the
// longest time the event loop went without running from the Upload command
// until the report appears (what a user feels as a stuck window while typing
// beside a running upload), and the whole time. The configuration and the
// outbox folder come from the environment (XDG_CONFIG_HOME, XDG_STATE_HOME),
// set up by outbox_bench.sh with loopback targets.
//   kovra_bench_outbox_window CONFIG DIR
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "settings/kovra_config_location.h"
#include "settings/kovra_settings.h"
#include "ui/kovra_toolkit.h"
#include "ui/main.h"
#include "ui/photos_list_adapter.h"
#include "ui/report.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s CONFIG DIR\n", argv[0]);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  kovra::SetKovraConfigFileFullName(argv[1]);
  kovra::TKovraSettings settings;
  kovra::LoadSettings(settings, argv[1], {});
  settings.SetConfirmUploading(false);
  settings.SetSaveThumb(false);
  // Every question (none is expected) is answered so that the upload goes on.
  kovra::ui::SetQuestionHandler(
      [](QWidget*, const kovra::ui::TQuestion&) { return kovra::ui::TDialogButton::No; });

  auto list = std::make_unique<kovra::ui::TPhotosListAdapter>(settings);
  const kovra::ui::TPhotosListAdapter& photos = *list;
  kovra::ui::TfrmMain window(settings, std::move(list));
  window.resize(1280, 900);
  window.show();
  QCoreApplication::processEvents();
  window.AddFolder(QString::fromLocal8Bit(argv[2]));
  QCoreApplication::processEvents();
  window.findChild<QAction*>("actSelectAll")->trigger();
  std::printf("photos: %d\n", photos.Count());
  std::fflush(stdout);

  using Clock = std::chrono::steady_clock;
  QElapsedTimer since_tick;
  QElapsedTimer since_start;
  std::vector<std::pair<qint64, qint64>> gaps;  // (gap, when it ended), the longest few
  QEventLoop loop;
  QTimer ticker;
  ticker.setInterval(5);
  ticker.setTimerType(Qt::PreciseTimer);
  bool reported = false;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    gaps.emplace_back(since_tick.restart(), since_start.elapsed());
    std::sort(gaps.begin(), gaps.end(), std::greater<>());
    if (gaps.size() > 5)
      gaps.pop_back();
    for (auto* report : window.findChildren<kovra::ui::TfrmReport*>())
      if (report->isVisible()) {
        reported = true;
        loop.quit();
      }
  });
  const auto start = Clock::now();
  window.findChild<QAction*>("actUpload")->trigger();
  const double command_s = std::chrono::duration<double>(Clock::now() - start).count();
  since_tick.start();
  since_start.start();
  ticker.start();
  loop.exec();
  ticker.stop();
  const double all_s = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("Upload command returned after %.3f s (save, checks, hand-over to the outbox)\n",
              command_s);
  std::printf("report after %.2f s\n", all_s);
  std::printf("longest event-loop stalls while the outbox sent (timer interval 5 ms):");
  for (const auto& [gap, when] : gaps)
    std::printf(" %lld ms at %.1f s;", static_cast<long long>(std::max<qint64>(gap - 5, 0)),
                static_cast<double>(when) / 1000);
  std::printf("\n");
  return reported ? 0 : 1;
}
