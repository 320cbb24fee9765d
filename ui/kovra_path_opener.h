// Opens photos and folders named from outside the window (the command line,
// a second start) once the window can take them: not while it is adding or
// uploading, nor while a dialog is open, whose work the new photos would
// change under its feet.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

namespace kovra::ui {

class TfrmMain;

class TPathOpener : public QObject {
  Q_OBJECT

 public:
  // window must outlive the opener.
  explicit TPathOpener(TfrmMain& window, QObject* parent = nullptr);

  // Queues the paths and opens them from the event loop as soon as the
  // window is free.
  void Open(const QStringList& paths);
  // Opens what is queued if the window is free now; false (and everything
  // still queued) when it is not.
  bool TryOpenPending();

 private:
  TfrmMain& window_;
  QStringList pending_;
  QTimer retry_;
  // Adding lets the event loop run after every photo: paths that arrive then
  // wait for the adding to end instead of starting another one inside it.
  bool opening_ = false;
};

}  // namespace kovra::ui
