// Times adding a folder of photos that carry Exif thumbnails through the real
// main window (listing, loading each photo, growing the grid photo by photo),
// then scrolling the filled grid and changing the ticks of every photo
// (which rebuilds the editor's property set and fills the editor). Run by hand on a corpus from
// make_thumb_corpus.sh; the files are read once first so that the timing is
// from the page cache.
//   kovra_bench_add_folder DIR [SCREENSHOT.png]
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QScrollBar>

#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "base/kovra_file.h"
#include "ui/kovra_draw_grid.h"
#include "ui/main.h"
#include "ui/photos_list_adapter.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [SCREENSHOT.png]\n", argv[0]);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);

  // Links to one photo are read once: the page cache holds files, not names.
  std::set<std::string> files;
  for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files))
    files.insert(entry.canonicalFilePath().toStdString());
  std::size_t bytes = 0;
  for (const std::string& file : files)
    bytes += kovra::ReadWholeFile(file).size();

  kovra::TKovraSettings settings;
  settings.LoadEmptyItemsFromDefaults();
  auto list = std::make_unique<kovra::ui::TPhotosListAdapter>(settings);
  const kovra::ui::TPhotosListAdapter& photos = *list;
  kovra::ui::TfrmMain window(settings, std::move(list));
  window.show();
  QCoreApplication::processEvents();

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  window.AddFolder(folder);
  const double add_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("added %d photos (%zu files, %zu bytes read beforehand) in %.3f s\n", photos.Count(),
              files.size(), bytes, add_seconds);

  // Scrolling: every position of the grid painted twice over; the second
  // pass paints from decoded thumbnails only.
  kovra::ui::TDrawGrid& grid = window.Grid();
  for (int pass = 1; pass <= 2; ++pass) {
    int frames = 0;
    const auto scroll_start = Clock::now();
    for (int value = 0; value <= grid.verticalScrollBar()->maximum(); value += grid.RowHeight()) {
      grid.verticalScrollBar()->setValue(value);
      grid.viewport()->repaint();
      ++frames;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - scroll_start).count();
    std::printf("scroll pass %d: %d frames, %.2f ms per frame\n", pass, frames,
                frames > 0 ? seconds * 1000 / frames : 0.0);
  }
  // Each tick command commits, rebuilds the property set over the ticked
  // photos and fills the seventeen editor controls.
  for (const char* name : {"actSelectAll", "actInvertSelection", "actSelectAll", "actSelectNone"}) {
    auto* action = window.findChild<QAction*>(name);
    const auto tick_start = Clock::now();
    action->trigger();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - tick_start).count();
    std::printf("%s over %d photos: %.2f ms\n", name, photos.Count(), ms);
  }
  if (argc > 2) {
    grid.verticalScrollBar()->setValue(0);
    window.grab().save(QString::fromLocal8Bit(argv[2]));
  }
  return 0;
}
