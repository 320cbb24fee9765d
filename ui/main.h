// The main window: the grid of photos on the left, the bilingual editor on
// the right, the commands in the menus and the toolbar.
#pragma once

#include <QMainWindow>

namespace kovra::ui {

class TfrmMain : public QMainWindow {
  Q_OBJECT

 public:
  explicit TfrmMain(QWidget* parent = nullptr);
  ~TfrmMain() override;
};

}  // namespace kovra::ui
