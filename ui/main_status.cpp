// The status bar: the ticked count, the focused photo or the running count of
// a long command, and the progress bar (with Cancel while photos are added).
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include "model/kovra_utils.h"
#include "ui/kovra_toolkit.h"
#include "ui/kovra_tr.h"
#include "ui/main.h"
#include "ui/main_grid_controller.h"

namespace kovra::ui {

void TfrmMain::CreateStatusBar() {
  sbrMain_ = new QStatusBar(this);
  sbrMain_->setObjectName("sbrMain");
  sbrMain_->setSizeGripEnabled(false);
  sbrPanel0_ = new QLabel(sbrMain_);
  sbrPanel0_->setObjectName("sbrPanel0");
  sbrPanel0_->setAlignment(Qt::AlignCenter);
  sbrPanel1_ = new QLabel(sbrMain_);
  sbrPanel1_->setObjectName("sbrPanel1");
  pbrAdding_ = new QProgressBar(sbrMain_);
  pbrAdding_->setObjectName("pbrAdding");
  pbrAdding_->setMaximumWidth(200);
  pbrAdding_->setFormat("%v/%m");
  pbrAdding_->hide();
  btnCancelAdding_ = new QPushButton(TrQ("Cancel"), sbrMain_);
  btnCancelAdding_->setObjectName("btnCancelAdding");
  // The keyboard stays where the user works while photos are added.
  btnCancelAdding_->setFocusPolicy(Qt::NoFocus);
  btnCancelAdding_->hide();
  sbrMain_->addWidget(sbrPanel0_);
  sbrMain_->addWidget(sbrPanel1_, 1);
  sbrMain_->addPermanentWidget(pbrAdding_);
  sbrMain_->addPermanentWidget(btnCancelAdding_);
  lblOutbox_ = new QLabel(sbrMain_);
  lblOutbox_->setObjectName("lblOutbox");
  sbrMain_->addPermanentWidget(lblOutbox_);
  setStatusBar(sbrMain_);
}

QString TfrmMain::StatusText(int panel) const {
  if (panel == 2)
    return lblOutbox_->text();
  return panel == 0 ? sbrPanel0_->text() : sbrPanel1_->text();
}

void TfrmMain::SetStatusText(int panel, const QString& text) {
  (panel == 0 ? sbrPanel0_ : sbrPanel1_)->setText(text);
}

void TfrmMain::ShowCheckedCount() {
  SetStatusText(0, QStringLiteral("%1/%2").arg(photos_->CheckedCount()).arg(photos_->Count()));
}

void TfrmMain::ShowFocusedPhoto(bool with_size) {
  const int index = grid_->FocusedPhotoIndex();
  if (index < 0) {
    SetStatusText(1, QString());
    return;
  }
  const TPhotoFacts photo = photos_->Facts(index);
  QString text = ToQString(photo.FileName);
  if (with_size)
    text += " (" + ToQString(GetFileSizeText(photo.FileSize)) + ")";
  SetStatusText(1, text);
}

void TfrmMain::ShowProgress(int count, bool cancel) {
  pbrAdding_->setRange(0, count);
  pbrAdding_->setValue(0);
  pbrAdding_->show();
  btnCancelAdding_->setVisible(cancel);
}

void TfrmMain::StepProgress(int done) {
  if (pbrAdding_->isVisible())
    pbrAdding_->setValue(done);
}

void TfrmMain::HideProgress() {
  pbrAdding_->hide();
  btnCancelAdding_->hide();
}

void TfrmMain::LetWindowWork() {
  // The texts and the bar are painted between two photos, and a click on
  // Cancel reaches the running add.
  QCoreApplication::processEvents();
}

}  // namespace kovra::ui
