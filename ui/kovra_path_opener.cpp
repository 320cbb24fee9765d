/*
 * Paths gather in one queue that a single-shot timer empties from the event loop, asking again
 * every 200 ms while the window is busy, a modal dialog is open or an earlier batch is still being
 * added.
 */
#include "ui/kovra_path_opener.h"

#include <QApplication>
#include <QScopedValueRollback>

#include <utility>

#include "ui/main.h"

namespace kovra::ui {

namespace {

// How often a busy window is asked again.
constexpr int kRetryMs = 200;

}  // namespace

TPathOpener::TPathOpener(TfrmMain& window, QObject* parent) : QObject(parent), window_(window) {
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, [this] {
    if (!TryOpenPending())
      retry_.start(kRetryMs);
  });
}

void TPathOpener::Open(const QStringList& paths) {
  pending_ += paths;
  if (!retry_.isActive())
    retry_.start(0);
}

bool TPathOpener::TryOpenPending() {
  if (pending_.isEmpty())
    return true;
  if (opening_ || window_.IsBusy() || QApplication::activeModalWidget())
    return false;
  const QScopedValueRollback opening(opening_, true);
  // The queue is emptied before AddPaths runs, so paths that arrive during the call wait for a
  // later try.
  window_.AddPaths(std::exchange(pending_, {}));
  return true;
}

}  // namespace kovra::ui
