// The commands that copy and paste metadata between photos, that cut, copy
// and paste text inside an editor field, and that write the changes into the
// photo files.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <exception>

#include "base/kovra_scope_exit.h"
#include "model/kovra_utils.h"
#include "ui/kovra_draw_grid.h"
#include "ui/kovra_toolkit.h"
#include "ui/main.h"

namespace kovra::ui {

namespace {

QString SelectedText(QWidget* field) {
  if (auto* memo = qobject_cast<QPlainTextEdit*>(field)) {
    // The document keeps line ends as paragraph separators.
    QString text = memo->textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
  }
  return static_cast<QLineEdit*>(field)->selectedText();
}

}  // namespace

void TfrmMain::actDataCopyExecute() {
  if (QWidget* field = FocusedTextField())
    QGuiApplication::clipboard()->setText(SelectedText(field));
}

void TfrmMain::actDataCutExecute() {
  QWidget* field = FocusedTextField();
  if (field == nullptr)
    return;
  QGuiApplication::clipboard()->setText(SelectedText(field));
  if (auto* memo = qobject_cast<QPlainTextEdit*>(field)) {
    QTextCursor cursor = memo->textCursor();
    cursor.removeSelectedText();
    memo->setTextCursor(cursor);
  } else {
    auto* edit = static_cast<QLineEdit*>(field);
    if (edit->hasSelectedText())
      edit->insert(QString());
  }
}

void TfrmMain::actDataPasteExecute() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* mime = clipboard->mimeData();
  QWidget* field = FocusedTextField();
  if (mime == nullptr || !mime->hasText() || field == nullptr)
    return;
  const auto paste = [field] {
    if (auto* memo = qobject_cast<QPlainTextEdit*>(field))
      memo->paste();
    else
      static_cast<QLineEdit*>(field)->paste();
  };
  if (!IsEnglishField(field)) {
    paste();
    return;
  }
  // The field pastes its own way (a one-line edit takes one line); only the
  // characters an English field cannot hold are dropped, and the user's
  // clipboard is given back unchanged.
  const QString text = clipboard->text();
  clipboard->setText(ToQString(GetEngOnly(ToStdString(text))));
  paste();
  clipboard->setText(text);
}

void TfrmMain::actCopyExecute() {
  if (FPhotos->Count() == 0)
    return;
  SaveControlsEdits();
  if (IsSomethingChanged()) {
    // The buffer takes committed values, as the photos now hold them.
    FPhotos->UpdateCheckedPhotosFromProperties();
    FPhotos->FillPropertiesFromCheckedPhotos();
    FillControls();
    dgrImages->Invalidate();
  }
  FCopyBuffer->CopyFrom(FPhotos->Properties(), false);
  FCanPaste = true;
  SetActionsAccess(false);
}

void TfrmMain::actPasteExecute() {
  if (FPhotos->Count() == 0)
    return;
  // Pending edits only: the photos change at the next commit.
  FPhotos->Properties().CopyFrom(*FCopyBuffer, true);
  UpdateControls();
}

void TfrmMain::SaveModifiedWithProgress() {
  int modified = 0;
  for (int i = 0; i < FPhotos->Count(); ++i)
    modified += FPhotos->IsModified(i) ? 1 : 0;
  if (modified > 1) {
    pbrAdding->setRange(0, modified);
    pbrAdding->setValue(0);
    pbrAdding->show();
  }
  const TScopeExit hide_bar([this] { pbrAdding->hide(); });
  FPhotos->SaveModified([this](int) { DoProgress(); });
}

void TfrmMain::actSaveExecute() {
  FSavedCount = 0;
  tmrStatusBarCleaning.stop();
  {
    // After a failure the photos written before it are saved and the rest
    // stay modified; the count and the timer are reset either way.
    const TScopeExit reset([this] {
      tmrStatusBarCleaning.start();
      FSavedCount = 0;
      dgrImages->Invalidate();
    });
    SaveModifiedWithProgress();
  }
  FPhotos->FillPropertiesFromCheckedPhotos();
  FillControls();
}

}  // namespace kovra::ui
