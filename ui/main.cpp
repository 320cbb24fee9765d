#include "ui/main.h"

#include <QGuiApplication>
#include <QScreen>

namespace kovra::ui {

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
  setObjectName("frmMain");
  setWindowTitle("Kovra 1.5");
  resize(900, 610);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

TfrmMain::~TfrmMain() = default;

}  // namespace kovra::ui
