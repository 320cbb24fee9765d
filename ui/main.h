// The main window: the grid of photos on the left, the bilingual editor on
// the right, the commands in the menus and the toolbar. The window's code is
// split by concern: main_layout.cpp (widgets), main_actions.cpp (commands,
// enabling, timers, closing), main_grid.cpp (cards and ticking) and
// main_files.cpp (adding and removing photos).
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QTimer>

#include <memory>
#include <vector>

#include "settings/kovra_settings_items.h"
#include "ui/photo_list.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QLabel;
class QMenu;
class QProgressBar;
class QSlider;
class QSplitter;
class QStatusBar;
class QToolButton;
class QWidget;

namespace kovra::ui {

class TDrawGrid;

class TfrmMain : public QMainWindow {
  Q_OBJECT

 public:
  // settings must outlive the window; the window owns photos.
  TfrmMain(TKovraSettings& settings, std::unique_ptr<IPhotoList> photos, QWidget* parent = nullptr);
  ~TfrmMain() override;

  IPhotoList& Photos() { return *FPhotos; }
  TDrawGrid& Grid() { return *dgrImages; }
  bool IsBusy() const { return FBusy; }
  int RangeAnchor() const { return FRangeAnchor; }
  bool ControlsEnabled() const { return FControlsEnabled; }
  QString StatusText(int panel) const;

  // Sets every action's enabled state from the list and the ticks; busy
  // disables them all.
  void SetActionsAccess(bool busy);
  // Records the editor's wanted state and applies it 20 ms later.
  void SetControlsEnabled(bool enabled);
  // Editor controls enabled and disabled with the ticks (the editor adds its own).
  void AddEditorControl(QWidget* control, bool is_date = false);
  // Gives a text field the Copy/Cut/Paste context menu.
  void AttachDataMenu(QWidget* text_field);

  // Grid lookups: the list position shown in a cell, or -1 for an empty cell.
  int GetCellPhotoIndex(int col, int row) const;
  void ResizeGridCells();

  // Adding and removing (also reachable without the dialogs).
  void AddFiles(const QStringList& paths);
  void AddFolder(const QString& folder);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Layout (main_layout.cpp).
  void CreateActions();
  void CreateMenus();
  void CreateToolbar(QWidget* parent);
  void CreateWorkArea(QWidget* parent);
  void CreateStatusBar();
  void CreateTimers();
  void RestoreGeometry();
  void FormShow();
  void StoreGeometry();

  // Commands (main_actions.cpp).
  bool FormCloseQuery();
  void SetControlsAccess();
  void DoProgress();
  void SetStatusText(int panel, const QString& text);
  void ShowCheckedCount();
  void ShowFocusedPhoto(bool with_size);
  void actSelectAllExecute();
  void actSelectNoneExecute();
  void actInvertSelectionExecute();
  void actDataCopyExecute();
  void actDataCutExecute();
  void actDataPasteExecute();
  void AfterTicksChanged();
  // Saves every modified photo after the save question; false when the
  // caller must stop (Cancel, or an error that was reported).
  bool AskAndSaveModified(bool checked_only);

  // Grid (main_grid.cpp).
  void dgrImagesDrawCell(QPainter& painter, int col, int row, const QRect& rect, bool focused);
  QString dgrImagesGetCellHint(int col, int row) const;
  void dgrImagesSelection();
  void dgrImagesKeyUp(int key, Qt::KeyboardModifiers modifiers);
  void trbColCountChange(int position);
  void ProcessSelection();
  const QImage& CachedThumbnail(int index);
  int FocusedPhotoIndex() const;
  void SetGridShape();

  // Files (main_files.cpp).
  void actAddFromFileExecute();
  void actAddFromFolderExecute();
  void actRemoveExecute();
  void FilesDropped(const QStringList& paths);
  // Adds the paths in order; on success LastLoadedFolder becomes folder, or
  // the folder of the last file added when folder is empty.
  void AddPhotos(const QStringList& paths, bool repaint_cells, bool show_progress,
                 const QString& folder);
  void AddOneFile(const QString& path, bool repaint_cell);

  TKovraSettings& FSettings;
  std::unique_ptr<IPhotoList> FPhotos;
  // Decoded thumbnails by list position; a null image not yet decoded.
  struct TThumbCacheEntry {
    bool decoded = false;
    QImage image;
  };
  std::vector<TThumbCacheEntry> FThumbCache;

  bool FCanPaste = false;
  int FRangeAnchor = 0;
  int FSavedCount = 0;
  bool FControlsEnabled = false;
  bool FBusy = false;
  QImage FIconModified;
  QImage FIconUploaded;
  QImage FIconError;
  QImage FIconMainPhoto;
  std::vector<QWidget*> FEditorControls;
  QWidget* FDateControl = nullptr;

  QAction* actAddFromFolder = nullptr;
  QAction* actAddFromFile = nullptr;
  QAction* actRemove = nullptr;
  QAction* actSelectAll = nullptr;
  QAction* actSelectNone = nullptr;
  QAction* actInvertSelection = nullptr;
  QAction* actExit = nullptr;
  QAction* actCopy = nullptr;
  QAction* actPaste = nullptr;
  QAction* actSave = nullptr;
  QAction* actUpload = nullptr;
  QAction* actSettings = nullptr;
  QAction* actAbout = nullptr;
  QAction* actDataCopy = nullptr;
  QAction* actDataCut = nullptr;
  QAction* actDataPaste = nullptr;
  std::vector<QAction*> alsMain;
  QMenu* pumData = nullptr;

  QWidget* panToolbar = nullptr;
  QWidget* panMain = nullptr;
  QSplitter* splMain = nullptr;
  QWidget* panImages = nullptr;
  TDrawGrid* dgrImages = nullptr;
  QWidget* panImgTools = nullptr;
  QSlider* trbColCount = nullptr;
  QCheckBox* chkMainPhoto = nullptr;
  QWidget* panData = nullptr;
  QWidget* panDataTop = nullptr;
  QSplitter* splData = nullptr;
  QWidget* panDataClient = nullptr;
  QStatusBar* sbrMain = nullptr;
  QLabel* sbrPanel0 = nullptr;
  QLabel* sbrPanel1 = nullptr;
  QProgressBar* pbrAdding = nullptr;

  QTimer tmrProcessSelection{this};
  QTimer tmrSetControlsAccess{this};
  QTimer tmrInvalidation{this};
  QTimer tmrStatusBarCleaning{this};
};

// The image list of the actions: picture index -> 16 x 16 icon.
QIcon ImageListIcon(int index);

}  // namespace kovra::ui
