// The command set's enabling rules, the editor's enabled state, the status
// bar, the selection commands, the text-field commands and the close request.
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>

#include <exception>

#include "metadata/kovra_errors.h"
#include "model/kovra_utils.h"
#include "ui/kovra_draw_grid.h"
#include "ui/kovra_toolkit.h"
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
      actCopy->setEnabled(!FPhotos->PropertiesHoldMultipleValues());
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
  for (QWidget* control : FEditorControls)
    control->setEnabled(FControlsEnabled);
  chkMainPhoto->setEnabled(FControlsEnabled);
  // The date created is only edited by hand in administrator mode.
  if (FDateControl != nullptr)
    FDateControl->setEnabled(FControlsEnabled && CheckCanChangeDate());
}

void TfrmMain::AddEditorControl(QWidget* control, bool is_date) {
  if (is_date)
    FDateControl = control;
  else
    FEditorControls.push_back(control);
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
  SetStatusText(1, tr("Files saved:") + " " + QString::number(FSavedCount));
  // Painted between two files.
  QCoreApplication::processEvents();
}

void TfrmMain::AfterTicksChanged() {
  FPhotos->FillPropertiesFromCheckedPhotos();
  dgrImages->Invalidate();
  SetActionsAccess(false);
  ShowCheckedCount();
}

void TfrmMain::actSelectAllExecute() {
  FPhotos->UpdateCheckedPhotosFromProperties();
  FPhotos->SetAllChecked();
  AfterTicksChanged();
  SetControlsEnabled(FPhotos->CheckedCount() > 0);
}

void TfrmMain::actSelectNoneExecute() {
  FPhotos->UpdateCheckedPhotosFromProperties();
  FPhotos->SetNoneChecked();
  AfterTicksChanged();
  SetControlsEnabled(false);
}

void TfrmMain::actInvertSelectionExecute() {
  FPhotos->UpdateCheckedPhotosFromProperties();
  FPhotos->ToggleAll();
  AfterTicksChanged();
  SetControlsEnabled(FPhotos->CheckedCount() > 0);
}

void TfrmMain::actDataCopyExecute() {
  if (QWidget* field = QApplication::focusWidget())
    QMetaObject::invokeMethod(field, "copy");
}

void TfrmMain::actDataCutExecute() {
  if (QWidget* field = QApplication::focusWidget())
    QMetaObject::invokeMethod(field, "cut");
}

void TfrmMain::actDataPasteExecute() {
  if (QWidget* field = QApplication::focusWidget())
    QMetaObject::invokeMethod(field, "paste");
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
    FPhotos->SaveModified([this](int) { DoProgress(); });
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
  if (FPhotos->IsSomethingChanged())
    FPhotos->UpdateCheckedPhotosFromProperties();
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
