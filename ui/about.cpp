/*
 * Builds a dialog of fixed size from a column of text labels and an OK button, and centres it on
 * the primary screen. The constructor does all of this, adding each label through AddLabel; ShowIt
 * then only runs the finished dialog.
 */
#include "ui/about.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "kovra_build_config.h"
#include "ui/kovra_toolkit.h"
#include "ui/kovra_tr.h"

namespace kovra::ui {

namespace {

// What the program is built with, each with its home page.
constexpr const char* kCredits[] = {
    "Qt \u2014 https://www.qt.io",
    "libjpeg-turbo \u2014 https://libjpeg-turbo.org",
    "libxml2 \u2014 https://gitlab.gnome.org/GNOME/libxml2",
    "libcurl \u2014 https://curl.se",
    "OpenSSL \u2014 https://www.openssl.org",
    "Tango icons \u2014 http://tango.freedesktop.org",
};

// The label starts without a parent; addWidget hands it to the dialog that owns the layout, which
// deletes it later. The returned pointer is for further styling only.
QLabel* AddLabel(QVBoxLayout* layout, const QString& name, const QString& text) {
  auto* label = new QLabel(text);
  label->setObjectName(name);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(label);
  return label;
}

}  // namespace

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
  setObjectName("frmAbout");
  setWindowTitle(TrQ("About"));
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  QLabel* title = AddLabel(layout, "lblAboutTitle", ProgramTitle());
  QFont font = title->font();
  font.setBold(true);
  font.setPixelSize(32);
  title->setFont(font);
  QPalette palette = title->palette();
  palette.setColor(QPalette::WindowText, QColor(58, 136, 222));
  title->setPalette(palette);
  title->setAlignment(Qt::AlignCenter);

  AddLabel(layout, "lblAboutDeveloper", QString::fromUtf8(build::kMaker))
      ->setAlignment(Qt::AlignCenter);
  AddLabel(layout, "lblAboutContact", QString::fromUtf8(build::kContact))
      ->setAlignment(Qt::AlignCenter);
  AddLabel(layout, "lblAboutLine1", TrQ("Libraries used:"));
  int line = 2;
  for (const char* credit : kCredits) {
    QLabel* label =
        AddLabel(layout, QString("lblAboutLine%1").arg(line++), QString::fromUtf8(credit));
    label->setIndent(20);
  }

  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = buttons->addButton(TrQ("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName("btnOK");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);

  // The size has to be settled before the centring below, which reads size(); without this the
  // dialog would not yet have the size its labels need.
  adjustSize();
  // Without a screen the position is left to the window system.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

int TfrmAbout::ShowIt() {
  return exec();
}

}  // namespace kovra::ui
