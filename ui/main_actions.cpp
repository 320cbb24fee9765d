// The command set's enabling rules, the editor's enabled state, the status
// bar, the selection commands, the text-field commands and the close request.
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>

#include <exception>

#include "base/kovra_errors.h"
#include "model/kovra_utils.h"
#include "ui/kovra_date_field.h"
#include "ui/kovra_draw_grid.h"
#include "ui/kovra_toolkit.h"
#include "ui/kovra_tr.h"
#include "ui/main.h"

namespace kovra::ui {

void TfrmMain::SetActionsAccess(bool busy) {
  FBusy = busy;
  if (busy) {
    for (QAction* action : alsMain)
      action->setEnabled(false);
  } else {
    for (QAction* action : alsMain)
      action->setEnabled(true);
    const int checked = FPhotos->CheckedCount();
    const int loaded = FPhotos->Count();
    if (checked == 0) {
      for (QAction* action : {actCopy, actRemove, actSave, actUpload, actPaste})
        action->setEnabled(false);
    } else {
      actCopy->setEnabled(!FPhotos->Properties().IsCombo());
      actPaste->setEnabled(FCanPaste);
    }
    if (loaded == 0) {
      for (QAction* action : {actSelectAll, actSelectNone, actInvertSelection})
        action->setEnabled(false);
    } else {
      actSelectAll->setEnabled(checked < loaded);
      actSelectNone->setEnabled(checked > 0);
    }
  }
  // The new states are painted before a long operation starts.
  QCoreApplication::processEvents();
}

void TfrmMain::SetControlsEnabled(bool enabled) {
  FControlsEnabled = enabled;
  if (!tmrSetControlsAccess.isActive())
    tmrSetControlsAccess.start();
}

void TfrmMain::SetControlsAccess() {
  for (QWidget* control : FBoundControls)
    control->setEnabled(FControlsEnabled);
  chkMainPhoto->setEnabled(FControlsEnabled);
  // The date created is only edited by hand in administrator mode.
  dtDateCreated->setEnabled(FControlsEnabled && CheckCanChangeDate());
}

void TfrmMain::AttachDataMenu(QWidget* text_field) {
  text_field->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(text_field, &QWidget::customContextMenuRequested, this,
          [this, text_field](const QPoint& point) {
            text_field->setFocus(Qt::PopupFocusReason);
            pumData->popup(text_field->mapToGlobal(point));
          });
}

QString TfrmMain::StatusText(int panel) const {
  return panel == 0 ? sbrPanel0->text() : sbrPanel1->text();
}

void TfrmMain::SetStatusText(int panel, const QString& text) {
  (panel == 0 ? sbrPanel0 : sbrPanel1)->setText(text);
}

void TfrmMain::ShowCheckedCount() {
  SetStatusText(0, QStringLiteral("%1/%2").arg(FPhotos->CheckedCount()).arg(FPhotos->Count()));
}

void TfrmMain::ShowFocusedPhoto(bool with_size) {
  const int index = FocusedPhotoIndex();
  if (index < 0) {
    SetStatusText(1, QString());
    return;
  }
  QString text = ToQString(FPhotos->FileName(index));
  if (with_size)
    text += " (" + ToQString(GetFileSizeText(FPhotos->FileSize(index))) + ")";
  SetStatusText(1, text);
}

void TfrmMain::DoProgress() {
  ++FSavedCount;
  SetStatusText(1, TrQ("Files saved:") + " " + QString::number(FSavedCount));
  if (pbrAdding->isVisible())
    pbrAdding->setValue(FSavedCount);
  // Painted between two files.
  QCoreApplication::processEvents();
}

void TfrmMain::AfterTicksChanged() {
  FPhotos->FillPropertiesFromCheckedPhotos();
  FillControls();
  dgrImages->Invalidate();
  SetActionsAccess(false);
  ShowCheckedCount();
}

// The three commands leave the grid's focus and range anchor where they are.
void TfrmMain::actSelectAllExecute() {
  CommitEditorEdits();
  FPhotos->SetAllChecked();
  AfterTicksChanged();
  SetControlsEnabled(FPhotos->CheckedCount() > 0);
}

void TfrmMain::actSelectNoneExecute() {
  CommitEditorEdits();
  FPhotos->SetNoneChecked();
  AfterTicksChanged();
  SetControlsEnabled(false);
}

void TfrmMain::actInvertSelectionExecute() {
  CommitEditorEdits();
  FPhotos->ToggleAll();
  AfterTicksChanged();
  SetControlsEnabled(FPhotos->CheckedCount() > 0);
}

bool TfrmMain::AskAndSaveModified(bool checked_only) {
  if (!(checked_only ? FPhotos->IsCheckedModified() : FPhotos->IsModified()))
    return true;
  switch (AskQuestion(this, SaveChangesQuestion())) {
    case TDialogButton::Cancel:
      return false;
    case TDialogButton::Yes:
      break;
    default:
      return true;
  }
  FSavedCount = 0;
  try {
    SaveModifiedWithProgress();
  } catch (const std::exception& error) {
    FSavedCount = 0;
    dgrImages->Invalidate();
    ShowError(this, ToQString(error.what()));
    return false;
  }
  FSavedCount = 0;
  dgrImages->Invalidate();
  return true;
}

bool TfrmMain::FormCloseQuery() {
  CommitEditorEdits();
  return AskAndSaveModified(false);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  if (FBusy || !FormCloseQuery()) {
    event->ignore();
    return;
  }
  StoreGeometry();
  event->accept();
}

}  // namespace kovra::ui
