// The commands that change the ticks wholesale, copy and paste metadata
// between photos, cut, copy and paste text inside an editor field, write the
// changes into the photo files, and show the dialogs; what a click in the
// grid leaves the window showing; the main photo check box.
#include <QCheckBox>
#include <QSignalBlocker>

#include <tuple>

#include "base/kovra_errors.h"
#include "base/kovra_scope_exit.h"
#include "settings/kovra_settings.h"
#include "ui/about.h"
#include "ui/kovra_draw_grid.h"
#include "ui/kovra_toolkit.h"
#include "ui/kovra_tr.h"
#include "ui/main.h"
#include "ui/main_editor_panel.h"
#include "ui/main_grid_controller.h"
#include "ui/main_save_job.h"
#include "ui/main_thumbnail_job.h"
#include "ui/settings.h"

namespace kovra::ui {

void TfrmMain::AfterSelection(int focused) {
  photos_->FillPropertiesFromCheckedPhotos();
  editor_->FillControls();
  SetActionsAccess(false);
  ShowCheckedCount();
  // While an upload runs the panel tells what the transfer is doing.
  if (!upload_running_)
    ShowFocusedPhoto(true);
  {
    // Showing the focused photo's flag is not a change of it.
    const QSignalBlocker blocker(chkMainPhoto_);
    chkMainPhoto_->setChecked(photos_->Facts(focused).IsZAdvisory);
  }
  SetControlsEnabled(photos_->CheckedCount() > 0);
}

void TfrmMain::TickAndShow(const TTickStep& step) {
  // The three commands leave the grid's focus and range anchor where they are.
  photos_->Tick(step);
  photos_->FillPropertiesFromCheckedPhotos();
  editor_->FillControls();
  grid_->Repaint();
  SetActionsAccess(false);
  ShowCheckedCount();
  SetControlsEnabled(photos_->CheckedCount() > 0);
}

void TfrmMain::actSelectAllExecute() {
  TickAndShow(TickAll());
}

void TfrmMain::actSelectNoneExecute() {
  TickAndShow(TickNone());
}

void TfrmMain::actInvertSelectionExecute() {
  TickAndShow(TickInverted());
}

void TfrmMain::chkMainPhotoChange(bool checked) {
  const int index = grid_->FocusedPhotoIndex();
  if (index < 0)
    return;
  photos_->SetZAdvisory(index, checked);
  grid_->Repaint();
}

void TfrmMain::actDataCopyExecute() {
  editor_->CopyFieldText();
}

void TfrmMain::actDataCutExecute() {
  editor_->CutFieldText();
}

void TfrmMain::actDataPasteExecute() {
  editor_->PasteFieldText();
}

void TfrmMain::actCopyExecute() {
  if (photos_->Count() == 0)
    return;
  // The command has committed the typed text: the buffer takes the values as
  // the photos now hold them.
  if (editor_->IsSomethingChanged()) {
    photos_->UpdateCheckedPhotosFromProperties();
    photos_->FillPropertiesFromCheckedPhotos();
    editor_->FillControls();
    grid_->Repaint();
  }
  copy_buffer_->CopyFrom(photos_->Properties(), false);
  can_paste_ = true;
  SetActionsAccess(false);
}

void TfrmMain::actPasteExecute() {
  if (photos_->Count() == 0)
    return;
  // Pending edits only: the photos change at the next commit.
  photos_->Properties().CopyFrom(*copy_buffer_, true);
  editor_->UpdateControls();
}

bool TfrmMain::SaveModifiedWithProgress() {
  TSaveJob job(*photos_);
  connect(&job, &TSaveJob::Started, this, [this](int modified) {
    if (modified > 1)
      ShowProgress(modified, false);
  });
  connect(&job, &TSaveJob::PhotoSaved, this, [this](int, int saved, int) {
    SetStatusText(1, TrQ("Files saved:") + " " + QString::number(saved));
    StepProgress(saved);
    LetWindowWork();
  });
  const TScopeExit hide_bar([this] { HideProgress(); });
  // A save and a background store of the same file must never meet.
  const TThumbnailJob::TPause no_stores(*thumbnails_);
  for (;;) {
    try {
      job.Run();
      return true;
    } catch (const EPictureChanged&) {
      if (!WriteOntoNewPicture())
        return false;
    }
  }
}

bool TfrmMain::WriteOntoNewPicture() {
  // Photos are written in list order and a written one is no longer
  // modified: the photo the save stopped at is the first modified one.
  int index = 0;
  while (index < photos_->Count() && !photos_->Facts(index).IsModified)
    ++index;
  if (index == photos_->Count())
    return false;
  return WriteOntoNewPicture(index);
}

bool TfrmMain::WriteOntoNewPicture(int index) {
  TQuestion question;
  question.title = TrQ(rs::PictureChangedTitle);
  question.text = ToQString(Tr(rs::PictureChangedQuestion, {photos_->Facts(index).FileName}));
  question.buttons = {TDialogButton::Yes, TDialogButton::Cancel};
  question.default_button = TDialogButton::Cancel;
  if (AskQuestion(this, question) != TDialogButton::Yes)
    return false;
  photos_->TakeNewPicture(index);
  // The grid shows the new picture's thumbnail and size.
  grid_->ThumbnailChanged(index);
  grid_->Repaint();
  return true;
}

std::vector<TSaveFailure> TfrmMain::SaveBeforeUploadWithProgress() {
  int modified = 0;
  for (int index = 0; index < photos_->Count(); ++index)
    modified += photos_->Facts(index).IsModified ? 1 : 0;
  if (modified > 1)
    ShowProgress(modified, false);
  const TScopeExit hide_bar([this] { HideProgress(); });
  // A save and a background store of the same file must never meet.
  const TThumbnailJob::TPause no_stores(*thumbnails_);
  int saved = 0;
  TPhotosToSave view;
  view.count = static_cast<std::size_t>(photos_->Count());
  view.is_modified = [this](std::size_t i) {
    return photos_->Facts(static_cast<int>(i)).IsModified;
  };
  view.file_name = [this](std::size_t i) { return photos_->Facts(static_cast<int>(i)).FileName; };
  view.save = [this](std::size_t i) {
    const int index = static_cast<int>(i);
    try {
      const TWaitCursor wait;
      photos_->SavePhoto(index);
    } catch (const EPictureChanged&) {
      // Not written onto without the user's word; without it the photo is
      // one that could not be saved.
      if (!WriteOntoNewPicture(index))
        throw;
      const TWaitCursor wait;
      photos_->SavePhoto(index);
    }
  };
  view.saved = [this, &saved](std::size_t) {
    ++saved;
    SetStatusText(1, TrQ("Files saved:") + " " + QString::number(saved));
    StepProgress(saved);
    LetWindowWork();
  };
  return SaveBeforeUpload(view);
}

void TfrmMain::actSaveExecute() {
  std::vector<int> modified;
  for (int i = 0; i < photos_->Count(); ++i)
    if (photos_->Facts(i).IsModified)
      modified.push_back(i);
  if (!AcceptCodesLeft(modified, false))
    return;
  tmrStatusBarCleaning_.stop();
  {
    // After a failure the photos written before it are saved and the rest
    // stay modified; the status text is replaced 5 s later either way.
    const TScopeExit reset([this] {
      tmrStatusBarCleaning_.start();
      grid_->Repaint();
    });
    SaveModifiedWithProgress();
  }
  photos_->FillPropertiesFromCheckedPhotos();
  editor_->FillControls();
}

bool TfrmMain::AskAndSaveModified(bool checked_only) {
  if (!(checked_only ? photos_->IsCheckedModified() : photos_->IsModified()))
    return true;
  switch (AskQuestion(this, SaveChangesQuestion())) {
    case TDialogButton::Cancel:
      return false;
    case TDialogButton::Yes:
      break;
    default:
      return true;
  }
  bool saved = false;
  return RunCommand([this, &saved] {
           const TScopeExit repaint([this] { grid_->Repaint(); });
           saved = SaveModifiedWithProgress();
         }) &&
         saved;
}

void TfrmMain::StoreCreatedThumbnails() {
  const int total = thumbnails_->Remaining();
  if (total == 0)
    return;
  const QMetaObject::Connection progress =
      connect(thumbnails_.get(), &TThumbnailJob::Progress, this, [this](int done, int saved, int) {
        SetStatusText(1, TrQ("Thumbnails saved:") + " " + QString::number(saved));
        StepProgress(done);
      });
  TRunStyle style;
  style.commit = false;
  style.busy = true;
  RunCommand(
      [&] {
        ShowProgress(total, false);
        const TScopeExit hide_bar([this] { HideProgress(); });
        // The window takes events meanwhile; a second close request is
        // refused by the busy state.
        thumbnails_->Finish();
      },
      style);
  disconnect(progress);
  if (!thumbnails_->Failures().isEmpty())
    ShowFailures(this, TrQ("These thumbnails could not be saved:"), thumbnails_->Failures());
}

void TfrmMain::actSettingsExecute() {
  const auto code_settings = [this] {
    return std::tuple(settings_.CodeFiles(), settings_.CodeDelimiter(),
                      settings_.CodesCaseSensitive());
  };
  const auto codes_before = code_settings();
  TfrmSettings dialog(settings_, KovraConfigFileFullName(), this);
  if (dialog.ShowIt() != QDialog::Accepted)
    return;
  grid_->Repaint();  // the grid's colours may have changed
  // The files are read again only when the choice changed: reading them
  // lists their problems once more.
  if (code_settings() != codes_before)
    LoadCodeFilesFromSettings();
}

void TfrmMain::actAboutExecute() {
  TfrmAbout dialog(this);
  dialog.ShowIt();
}

}  // namespace kovra::ui
