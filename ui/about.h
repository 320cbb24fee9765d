// The About box: the program's name and version, its maker and the
// libraries and pictures it is built with.
#pragma once

#include <QDialog>

namespace kovra::ui {

class TfrmAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmAbout(QWidget* parent = nullptr);

  // Shows the box modally.
  int ShowIt();
};

}  // namespace kovra::ui
