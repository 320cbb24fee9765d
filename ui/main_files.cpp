// Adding photos (chosen files, a whole folder, or dropped onto the grid) and
// removing the ticked ones. Which files are taken and in what order is the
// core's rule (model/kovra_add_paths.h); the adding itself is a job whose
// progress the status bar shows.
#include <QPushButton>

#include <string>
#include <vector>

#include "base/kovra_scope_exit.h"
#include "model/kovra_add_paths.h"
#include "model/kovra_grid_shape.h"
#include "ui/kovra_draw_grid.h"
#include "ui/kovra_toolkit.h"
#include "ui/kovra_tr.h"
#include "ui/main.h"
#include "ui/main_add_job.h"
#include "ui/main_editor_panel.h"
#include "ui/main_grid_controller.h"
#include "ui/main_thumbnail_job.h"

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

std::vector<std::string> ToStdStrings(const QStringList& texts) {
  std::vector<std::string> strings;
  strings.reserve(static_cast<std::size_t>(texts.size()));
  for (const QString& text : texts)
    strings.push_back(ToStdString(text));
  return strings;
}

}  // namespace

void TfrmMain::actAddFromFileExecute() {
  TSelectionDetached detached(*dgrImages_);
  TOpenFileRequest request;
  request.title = TrQ("Open existing file");
  // The dialog takes the patterns from the description's parentheses, where
  // it wants them separated by blanks.
  request.filter = TrQ("JPEG Image File (*.jpg,*.jpeg)").replace(",*", " *");
  request.default_suffix = "jpg";
  request.folder = ToQString(settings_.LastLoadedFolder());
  const QStringList paths = ChooseFiles(this, request);
  if (!paths.isEmpty())
    AddFiles(paths);
}

void TfrmMain::actAddFromFolderExecute() {
  TSelectionDetached detached(*dgrImages_);
  const QString folder =
      ChooseFolder(this, TrQ("Select folder"), ToQString(settings_.LastLoadedFolder()));
  if (!folder.isEmpty())
    AddFolder(folder);
}

void TfrmMain::AddPaths(const QStringList& paths) {
  // As the Add file and Add folder commands run: the focused field's typed
  // text is committed first.
  RunCommand([&] { FilesDropped(paths); });
}

void TfrmMain::FilesDropped(const QStringList& paths) {
  if (busy_)
    return;
  TSelectionDetached detached(*dgrImages_);
  const TPathsToAdd split = SplitPathsToAdd(ToStdStrings(paths));
  if (!split.Files.empty())
    AddJpegFiles(split.Files);
  for (const std::string& folder : split.Folders)
    AddJpegFolder(folder);
}

void TfrmMain::AddFiles(const QStringList& paths) {
  AddJpegFiles(ToStdStrings(paths));
}

void TfrmMain::AddFolder(const QString& folder) {
  AddJpegFolder(ToStdString(folder));
}

void TfrmMain::AddJpegFiles(const std::vector<std::string>& paths) {
  TSelectionDetached detached(*dgrImages_);
  AddPhotos(JpegPathsAmong(paths), true, false, std::string());
}

void TfrmMain::AddJpegFolder(const std::string& folder) {
  TSelectionDetached detached(*dgrImages_);
  const std::string chosen = NormalFolderPath(folder);
  // The listing is part of the long operation: the cursor shows it.
  std::vector<std::string> paths;
  {
    TWaitCursor wait;
    paths = JpegFilesInFolder(chosen);
  }
  AddPhotos(paths, false, true, chosen);
}

void TfrmMain::AddPhotos(const std::vector<std::string>& paths, bool repaint_cells,
                         bool show_progress, const std::string& folder) {
  TAddJob job(*photos_);
  connect(&job, &TAddJob::PhotoAdded, grid_, [this, repaint_cells](int index) {
    grid_->PhotoAdded(index, repaint_cells);
    // Its thumbnail, when it has none, is made on a worker meanwhile.
    thumbnails_->PhotoAdded(index);
  });
  connect(&job, &TAddJob::Progress, this, [this](int done, int) {
    StepProgress(done);
    // The grid fills photo by photo and the window stays responsive.
    LetWindowWork();
  });
  connect(btnCancelAdding_, &QPushButton::clicked, &job, &TAddJob::Cancel);
  TRunStyle style;
  style.commit = false;
  style.busy = true;
  RunCommand(
      [&] {
        if (show_progress || paths.size() > 1)
          ShowProgress(static_cast<int>(paths.size()), true);
        const TScopeExit finish([this] {
          HideProgress();
          grid_->Repaint();
        });
        job.Run(paths);
        // The photos now in view have their thumbnails made first.
        const auto [first, last] = grid_->PhotosInView();
        thumbnails_->SetInView(first, last);
        ShowCheckedCount();
        // Nothing added keeps the folder remembered before.
        const std::string remembered = FolderToRemember(folder, job.LastAdded());
        if (!remembered.empty())
          settings_.SetLastLoadedFolder(remembered);
      },
      style);
  // A file that cannot be loaded is left out and the others are added; the
  // user hears of all of them at the end, each with its reason.
  if (!job.Failures().isEmpty())
    ShowFailures(this, TrQ("These files could not be added:"), job.Failures());
}

void TfrmMain::actRemoveExecute() {
  if (!AskAndSaveModified(true))
    return;
  const int focused = grid_->FocusedPhotoIndex();
  for (int index = photos_->Count() - 1; index >= 0; --index) {
    if (!photos_->Facts(index).IsChecked)
      continue;
    thumbnails_->PhotoRemoving(index);
    photos_->Remove(index);
    grid_->PhotoRemoved(index);
  }
  grid_->ShapeForList();
  grid_->FocusPhoto(FocusAfterRemoval(focused, photos_->Count()));
  grid_->Repaint();
  photos_->Properties().ClearProperties();
  editor_->FillControls();
  SetActionsAccess(false);
  // Nothing is ticked now: nothing typed could reach a photo until the next
  // tick, which enables the editor again.
  SetControlsEnabled(false);
  ShowCheckedCount();
  ShowFocusedPhoto(true);
}

}  // namespace kovra::ui
