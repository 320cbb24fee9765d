// The main window: the grid of photos on the left, the bilingual editor on
// the right, the commands in the menus and the toolbar. The window's code is
// split by concern: main_layout.cpp (widgets), main_actions.cpp (commands,
// enabling, timers, closing), main_grid.cpp (cards and ticking) and
// main_files.cpp (adding and removing photos).
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QTimer>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "model/kovra_command_rules.h"
#include "settings/kovra_settings_items.h"
#include "ui/photo_list.h"
#include "upload/kovra_upload_run.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QKeyEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QSplitter;
class QStatusBar;
class QToolButton;
class QWidget;

namespace kovra::ui {

class TDateField;
class TDrawGrid;

// How a command runs: whether the focused field's typed text is committed into
// the ticked photos first (not for the commands that edit inside that field),
// and whether it is a long command that shows the wait cursor and disables
// every action while it runs.
struct TRunStyle {
  bool commit = true;
  bool busy = false;
};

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
  // Gives a text field the Copy/Cut/Paste context menu.
  void AttachDataMenu(QWidget* text_field);

  // Grid lookups: the list position shown in a cell, or -1 for an empty cell.
  int GetCellPhotoIndex(int col, int row) const;
  void ResizeGridCells();
  // The caption the card of a photo shows at the grid's present width.
  QString CardCaption(int index) const;

  // Adding and removing (also reachable without the dialogs).
  void AddFiles(const QStringList& paths);
  void AddFolder(const QString& folder);
  // Files and folders named from outside the window (the command line, a
  // second start), run as the Add commands run: the files as Add file takes
  // them, then each folder as Add folder does, as a drop adds them.
  void AddPaths(const QStringList& paths);

  // The editor (main_editor.cpp). Fill shows the property set's OldValues
  // and which fields hold multiple values; Update shows the NewValues.
  void FillControls();
  void FillCurrentControl(QWidget* control);
  void UpdateControls();
  // Commits the focused text field's typed text into the property set.
  void SaveControlsEdits();
  // Some bound field's NewValue differs from its OldValue.
  bool IsSomethingChanged() const;
  int GetMaxLabelWidth() const;
  bool CanPaste() const { return FCanPaste; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Layout (main_layout.cpp).
  void CreateActions();
  void CreateMenus();
  void BindShortcuts();
  void CreateToolbar(QWidget* parent);
  void FitToolbar();
  void CreateWorkArea(QWidget* parent);
  void CreateStatusBar();
  void CreateTimers();
  void RestoreGeometry();
  void FormShow();
  void StoreGeometry();

  // Commands (main_actions.cpp).
  // Runs a command's body the one way every command runs: commits, sets the
  // busy state, shows any error in the window's message box once the state is
  // restored. Returns false when the body raised.
  bool RunCommand(const std::function<void()>& body, TRunStyle style = {});
  void ConnectCommand(QAction* action, void (TfrmMain::*handler)(), TRunStyle style = {});
  bool FormCloseQuery();
  // With SaveThumb on, writes every generated thumbnail not yet in its file,
  // showing the count and a progress bar; failures are reported together.
  void StoreCreatedThumbnails();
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
  void actSettingsExecute();
  void actAboutExecute();
  // Rebuilds and shows the property set after the ticks changed.
  void AfterTicksChanged();
  // Saves every modified photo after the save question; false when the
  // caller must stop (Cancel, or an error that was reported).
  bool AskAndSaveModified(bool checked_only);

  // Editor (main_editor.cpp).
  void CreateEditor();
  void CreateDataTop();
  void CreateDataClient();
  void BindFields();
  void LayOutLabels();
  void panDataTopResize();
  void panDataClientResize();
  void DoEnterControl(QWidget* control);
  void DoExitControl(QWidget* control);
  void DoChangeControl(QWidget* control);
  // Handles a key in a text field; true when the key is used up here.
  bool DoTextControlKeyPress(QWidget* control, QKeyEvent* event);
  void DoTextControlKeyUp(QWidget* control, QKeyEvent* event);
  // Return in the English keyword list: ends the keyword at the cursor.
  void SeparateKeyword(QPlainTextEdit* memo);
  // The editor's part of the window's event filter: the text fields' focus,
  // keys and composed input. True when the event is used up.
  bool TextFieldEvent(QWidget* control, QEvent* event);
  void chkMainPhotoChange(bool checked);
  void CommitEditorEdits();  // SaveControlsEdits, then push when something changed
  // Takes a text field's typed text into its field of the property set;
  // false (and nothing changed) for an emptied field of photos that differ.
  bool CommitTextField(QWidget* control);
  // The window's focused editor text field (memo or one-line edit), or null.
  QWidget* FocusedTextField() const;
  // The seven English fields, whose names end in "Eng".
  static bool IsEnglishField(const QWidget* control);

  // Commands on the metadata and the files (main_commands.cpp).
  void actCopyExecute();
  void actPasteExecute();
  void actSaveExecute();
  // SaveModified with the "Files saved:" count and a progress bar; raises
  // what the save raises, with the bar hidden again.
  void SaveModifiedWithProgress();

  // Grid (main_grid.cpp).
  void dgrImagesDrawCell(QPainter& painter, int col, int row, const QRect& rect, bool focused);
  QString dgrImagesGetCellHint(int col, int row) const;
  void dgrImagesSelection();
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

  // Upload (main_upload.cpp).
  void actUploadExecute();
  // Runs the upload on a worker thread while the window goes on, and returns
  // its result; indexes maps the job's photos to the list's positions.
  TUploadResult RunUploadInBackground(TUploadJob job, std::vector<int> indexes);
  // The status bar's progress bar and Cancel button of a running upload.
  void ShowUploadProgress(bool shown);
  void UploadPhotoDone(int index, const TPhotoOutcome& outcome);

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
  // The field each editor control edits, by the control's tag 1..17 (0 unused).
  struct TFieldRef {
    TStringProperty* text = nullptr;
    TDateProperty* date = nullptr;
    bool multi() const {
      return text ? text->IsNull && text->IsMulti : date->IsNull && date->IsMulti;
    }
  };
  std::array<TFieldRef, 18> FFieldRefs{};
  // The tagged controls of panDataTop, then of panDataClient, in child order.
  std::vector<QWidget*> FBoundControls;
  std::vector<QLabel*> FFieldLabels;  // the ten labels of the label column
  std::unique_ptr<TPhotoProperties> FCopyBuffer;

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
  // Every action with the command whose enabling rule it follows.
  struct TActionEntry {
    QAction* action;
    TCommand command;
  };
  std::vector<TActionEntry> alsMain;
  QMenu* pumData = nullptr;

  QWidget* panToolbar = nullptr;
  std::vector<QToolButton*> FToolButtons;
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
  QLabel* lblInEng = nullptr;
  QLabel* lblInNat = nullptr;
  QLabel* lblHeadLine = nullptr;
  QLabel* lblCaption = nullptr;
  QLabel* lblKeywords = nullptr;
  QLabel* lblState = nullptr;
  QLabel* lblCity = nullptr;
  QLabel* lblInstructions = nullptr;
  QLabel* lblCopyright = nullptr;
  QLabel* lblCountry = nullptr;
  QLabel* lblDateCreated = nullptr;
  QLabel* lblCategory = nullptr;
  QLabel* lblCountryMulti = nullptr;
  QLabel* lblDateCreatedMulti = nullptr;
  QLabel* lblCategoryMulti = nullptr;
  QPlainTextEdit* memHeadLineEng = nullptr;
  QPlainTextEdit* memHeadLineNat = nullptr;
  QPlainTextEdit* memCaptionEng = nullptr;
  QPlainTextEdit* memCaptionNat = nullptr;
  QPlainTextEdit* memKeywordsEng = nullptr;
  QPlainTextEdit* memKeywordsNat = nullptr;
  QLineEdit* edStateEng = nullptr;
  QLineEdit* edStateNat = nullptr;
  QLineEdit* edCityEng = nullptr;
  QLineEdit* edCityNat = nullptr;
  QPlainTextEdit* memInstructionsEng = nullptr;
  QPlainTextEdit* memInstructionsNat = nullptr;
  QLineEdit* edCopyrightEng = nullptr;
  QLineEdit* edCopyrightNat = nullptr;
  QComboBox* cbxCountry = nullptr;
  TDateField* dtDateCreated = nullptr;
  QComboBox* cbxCategory = nullptr;
  QStatusBar* sbrMain = nullptr;
  QLabel* sbrPanel0 = nullptr;
  QLabel* sbrPanel1 = nullptr;
  QProgressBar* pbrAdding = nullptr;
  QProgressBar* pbrUpload = nullptr;
  QPushButton* btnUploadCancel = nullptr;
  std::atomic<bool> FUploadCancel{false};
  // An upload runs: every action stays disabled, whatever asks for the
  // actions to be set again meanwhile (ticking in the grid does).
  bool FUploadRunning = false;

  QPushButton* btnCancelAdding = nullptr;
  // Set by btnCancelAdding; the running add stops before its next file.
  bool FCancelAdding = false;

  QTimer tmrProcessSelection{this};
  QTimer tmrSetControlsAccess{this};
  QTimer tmrInvalidation{this};
  QTimer tmrStatusBarCleaning{this};
};

// The image list of the actions: picture index -> 16 x 16 icon.
QIcon ImageListIcon(int index);

}  // namespace kovra::ui
