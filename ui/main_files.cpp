// Adding photos (chosen files, a whole folder, or dropped onto the grid) and
// removing the ticked ones.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <exception>

#include "base/kovra_scope_exit.h"
#include "model/kovra_utils.h"
#include "ui/kovra_draw_grid.h"
#include "ui/kovra_toolkit.h"
#include "ui/kovra_tr.h"
#include "ui/main.h"

namespace kovra::ui {

namespace {

// New photos arrive unticked: the grid's selection event stays detached while
// they are added, also when adding fails.
class TSelectionDetached {
 public:
  explicit TSelectionDetached(TDrawGrid& grid) : grid_(grid), attached_(grid.SelectionAttached()) {
    grid_.SetSelectionAttached(false);
  }
  ~TSelectionDetached() { grid_.SetSelectionAttached(attached_); }
  TSelectionDetached(const TSelectionDetached&) = delete;
  TSelectionDetached& operator=(const TSelectionDetached&) = delete;

 private:
  TDrawGrid& grid_;
  bool attached_;
};

// The JPEG files directly inside folder, in case-insensitive name order.
QStringList ListJpegFiles(const QString& folder) {
  const QDir dir(folder);
  QStringList names;
  for (const QFileInfo& entry : dir.entryInfoList(
           QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort)) {
    if (IsJpegFile(ToStdString(entry.fileName())))
      names << entry.fileName();
  }
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    const int order = a.compare(b, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a < b;
  });
  QStringList paths;
  for (const QString& name : names)
    paths << dir.filePath(name);
  return paths;
}

}  // namespace

void TfrmMain::actAddFromFileExecute() {
  TSelectionDetached detached(*dgrImages);
  TOpenFileRequest request;
  request.title = TrQ("Open existing file");
  // The dialog takes the patterns from the description's parentheses, where
  // it wants them separated by blanks.
  request.filter = TrQ("JPEG Image File (*.jpg,*.jpeg)").replace(",*", " *");
  request.default_suffix = "jpg";
  request.folder = ToQString(FSettings.LastLoadedFolder());
  const QStringList paths = ChooseFiles(this, request);
  if (!paths.isEmpty())
    AddFiles(paths);
}

void TfrmMain::actAddFromFolderExecute() {
  TSelectionDetached detached(*dgrImages);
  const QString folder =
      ChooseFolder(this, TrQ("Select folder"), ToQString(FSettings.LastLoadedFolder()));
  if (!folder.isEmpty())
    AddFolder(folder);
}

void TfrmMain::AddPaths(const QStringList& paths) {
  // As the Add file and Add folder commands run: the focused field's typed
  // text is committed first.
  RunCommand([&] { FilesDropped(paths); });
}

void TfrmMain::FilesDropped(const QStringList& paths) {
  if (FBusy)
    return;
  TSelectionDetached detached(*dgrImages);
  QStringList files;
  QStringList folders;
  for (const QString& path : paths)
    (QFileInfo(path).isDir() ? folders : files) << path;
  if (!files.isEmpty())
    AddFiles(files);
  for (const QString& folder : folders)
    AddFolder(folder);
}

void TfrmMain::AddFiles(const QStringList& paths) {
  TSelectionDetached detached(*dgrImages);
  QStringList jpegs;
  for (const QString& path : paths)
    if (IsJpegFile(ToStdString(path)))
      jpegs << path;
  AddPhotos(jpegs, true, false, QString());
}

void TfrmMain::AddFolder(const QString& folder) {
  TSelectionDetached detached(*dgrImages);
  const QString chosen = QDir::cleanPath(folder);
  // The listing is part of the long operation: the cursor shows it.
  QStringList paths;
  {
    TWaitCursor wait;
    paths = ListJpegFiles(chosen);
  }
  AddPhotos(paths, false, true, chosen);
}

void TfrmMain::AddOneFile(const QString& path, bool repaint_cell) {
  const int index =
      FPhotos->AddFile(ToStdString(path), FSettings.ThumbWidth(), FSettings.ThumbHeight());
  FThumbCache.resize(static_cast<std::size_t>(FPhotos->Count()));
  const int cols = dgrImages->ColCount();
  const int row = index / cols;
  if (row >= dgrImages->RowCount())
    dgrImages->SetRowCount(row + 1);
  else if (repaint_cell)
    dgrImages->InvalidateCell(index % cols, row);
  // The grid fills photo by photo and the window stays responsive.
  QCoreApplication::processEvents();
}

void TfrmMain::AddPhotos(const QStringList& paths, bool repaint_cells, bool show_progress,
                         const QString& folder) {
  TRunStyle style;
  style.commit = false;
  style.busy = true;
  // A file that cannot be loaded is left out and the others are added; the
  // user hears of all of them at the end, each with its reason.
  QStringList failures;
  RunCommand(
      [&] {
        const bool progress = show_progress || paths.size() > 1;
        FCancelAdding = false;
        if (progress) {
          pbrAdding->setRange(0, static_cast<int>(paths.size()));
          pbrAdding->setValue(0);
          pbrAdding->show();
          btnCancelAdding->show();
        }
        const TScopeExit finish([this] {
          pbrAdding->hide();
          btnCancelAdding->hide();
          dgrImages->Invalidate();
        });
        QString last_added;
        for (const QString& path : paths) {
          // Cancel keeps what was added before it.
          if (FCancelAdding)
            break;
          try {
            AddOneFile(path, repaint_cells);
            last_added = path;
          } catch (const std::exception& failure) {
            failures << QDir::toNativeSeparators(path) + ": " + ToQString(failure.what());
          }
          if (progress)
            pbrAdding->setValue(pbrAdding->value() + 1);
        }
        ShowCheckedCount();
        if (!last_added.isEmpty()) {
          const QString loaded_from =
              folder.isEmpty() ? QFileInfo(last_added).absolutePath() : folder;
          FSettings.SetLastLoadedFolder(ToStdString(loaded_from));
        }
      },
      style);
  if (!failures.isEmpty())
    ShowFailures(this, TrQ("These files could not be added:"), failures);
}

void TfrmMain::actRemoveExecute() {
  if (!AskAndSaveModified(true))
    return;
  int focused = FocusedPhotoIndex();
  for (int index = FPhotos->Count() - 1; index >= 0; --index) {
    if (!FPhotos->IsChecked(index))
      continue;
    FPhotos->Remove(index);
    FThumbCache.erase(FThumbCache.begin() + index);
  }
  SetGridShape();
  const int remaining = FPhotos->Count();
  if (focused >= remaining)
    focused = remaining - 1;
  if (focused >= 0) {
    const int cols = dgrImages->ColCount();
    dgrImages->SetFocusedCell(focused % cols, focused / cols);
  }
  dgrImages->Invalidate();
  FPhotos->Properties().ClearProperties();
  FillControls();
  SetActionsAccess(false);
  // Nothing is ticked now: nothing typed could reach a photo until the next
  // tick, which enables the editor again.
  SetControlsEnabled(false);
  ShowCheckedCount();
  ShowFocusedPhoto(true);
}

}  // namespace kovra::ui
