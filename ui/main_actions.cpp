// The command set's enabling rules, the editor's enabled state, the status
// bar, the selection commands, the text-field commands and the close request.
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>

#include <exception>
#include <optional>
#include <vector>

#include "base/kovra_errors.h"
#include "base/kovra_scope_exit.h"
#include "model/kovra_utils.h"
#include "ui/kovra_date_field.h"
#include "ui/kovra_draw_grid.h"
#include "ui/kovra_toolkit.h"
#include "ui/kovra_tr.h"
#include "ui/main.h"

namespace kovra::ui {

void TfrmMain::SetActionsAccess(bool busy) {
  busy = busy || FUploadRunning;
  FBusy = busy;
  TCommandFacts facts;
  facts.Busy = busy;
  if (!busy) {
    facts.Loaded = FPhotos->Count();
    facts.Checked = FPhotos->CheckedCount();
    facts.CheckedDiffer = FPhotos->Properties().IsCombo();
    facts.CanPaste = FCanPaste;
  }
  for (const TActionEntry& entry : alsMain)
    entry.action->setEnabled(IsCommandEnabled(entry.command, facts));
  // The new states are painted before a long operation starts.
  QCoreApplication::processEvents();
}

bool TfrmMain::RunCommand(const std::function<void()>& body, TRunStyle style) {
  if (style.commit)
    CommitEditorEdits();
  // A long command started inside another one leaves the outer one's state.
  const bool set_busy = style.busy && !FBusy;
  if (set_busy) {
    SetWaitCursor();
    SetActionsAccess(true);
  }
  std::optional<QString> error;
  try {
    body();
  } catch (const std::exception& failure) {
    error = ToQString(failure.what());
  }
  if (set_busy) {
    RestoreCursor();
    SetActionsAccess(false);
  }
  if (error)
    ShowError(this, *error);
  return !error;
}

void TfrmMain::ConnectCommand(QAction* action, void (TfrmMain::*handler)(), TRunStyle style) {
  connect(action, &QAction::triggered, this,
          [this, handler, style] { RunCommand([this, handler] { (this->*handler)(); }, style); });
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
  FPhotos->SetAllChecked();
  AfterTicksChanged();
  SetControlsEnabled(FPhotos->CheckedCount() > 0);
}

void TfrmMain::actSelectNoneExecute() {
  FPhotos->SetNoneChecked();
  AfterTicksChanged();
  SetControlsEnabled(false);
}

void TfrmMain::actInvertSelectionExecute() {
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
  return RunCommand([this] {
    const TScopeExit repaint([this] {
      FSavedCount = 0;
      dgrImages->Invalidate();
    });
    SaveModifiedWithProgress();
  });
}

bool TfrmMain::FormCloseQuery() {
  CommitEditorEdits();
  return AskAndSaveModified(false);
}

void TfrmMain::StoreCreatedThumbnails() {
  if (!FSettings.SaveThumb())
    return;
  std::vector<int> pending;
  for (int index = 0; index < FPhotos->Count(); ++index)
    if (FPhotos->HasUnsavedThumbnail(index))
      pending.push_back(index);
  if (pending.empty())
    return;
  QStringList failures;
  TRunStyle style;
  style.commit = false;
  style.busy = true;
  RunCommand(
      [&] {
        pbrAdding->setRange(0, static_cast<int>(pending.size()));
        pbrAdding->setValue(0);
        pbrAdding->show();
        const TScopeExit hide_bar([this] { pbrAdding->hide(); });
        int saved = 0;
        for (const int index : pending) {
          try {
            FPhotos->SaveThumbnail(index);
            ++saved;
          } catch (const std::exception& failure) {
            failures << ToQString(FPhotos->FileName(index)) + ": " + ToQString(failure.what());
          }
          pbrAdding->setValue(pbrAdding->value() + 1);
          SetStatusText(1, TrQ("Thumbnails saved:") + " " + QString::number(saved));
          // Painted between two files; a second close request meanwhile is
          // refused by the busy state.
          QCoreApplication::processEvents();
        }
      },
      style);
  if (!failures.isEmpty())
    ShowFailures(this, TrQ("These thumbnails could not be saved:"), failures);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  if (FBusy || !FormCloseQuery()) {
    event->ignore();
    return;
  }
  StoreGeometry();
  // Generated thumbnails that are to be kept are written while the window
  // still shows how far it got, not unseen after it has gone.
  StoreCreatedThumbnails();
  event->accept();
}

}  // namespace kovra::ui
