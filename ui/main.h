// The main window: the grid of photos on the left, the bilingual editor on
// the right, the commands in the menus and the toolbar, the status bar below.
// It wires parts that each have their own class: the editor panel
// (main_editor_panel.h), the grid controller (main_grid_controller.h) and the
// jobs that add, save and store thumbnails while the window shows how far
// they got (main_*_job.h). The window's own code is split by concern:
// main.cpp (building and wiring, showing and closing, geometry),
// main_actions.cpp (the actions, menus and their enabling),
// main_toolbar.cpp, main_status.cpp (status bar and progress),
// main_commands.cpp (ticking, clipboard, save and the dialogs),
// main_files.cpp (adding and removing photos), main_upload.cpp (the
// Upload command and the outbox) and
// main_templates.cpp (the templates menu and the code files).
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/kovra_code_table.h"
#include "model/kovra_command_rules.h"
#include "settings/kovra_settings_items.h"
#include "ui/photo_list.h"
#include "upload/kovra_outbox_queue.h"
#include "upload/kovra_outbox_sender.h"
#include "upload/kovra_upload_run.h"
#include "upload/kovra_upload_save.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QSplitter;
class QStatusBar;
class QToolButton;

namespace kovra::ui {

class TDrawGrid;
class TEditorPanel;
class TGridController;
class TThumbnailJob;
class TOutboxJob;
class TfrmOutbox;

// How a command runs: whether the focused field's typed text is committed
// into the ticked photos first, and whether it is a long command that shows
// the wait cursor and disables every action while it runs.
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

  TDrawGrid& Grid() { return *dgrImages_; }
  // The background making and storing of thumbnails (its signals tell a
  // benchmark when the grid is complete).
  TThumbnailJob& Thumbnails() { return *thumbnails_; }
  bool IsBusy() const { return busy_; }
  int RangeAnchor() const;
  bool CanPaste() const { return can_paste_; }
  // The editor holds an edit not yet written into the ticked photos.
  bool IsSomethingChanged() const;
  // The status bar's texts: 0 the ticked count, 1 the message, 2 the
  // outbox's state.
  QString StatusText(int panel) const;
  // The outbox window while it is open (tests).
  TfrmOutbox* OutboxWindow() const;
  // The caption the card of a photo shows at the grid's present width.
  QString CardCaption(int index) const;

  // Sets every action's enabled state from the list and the ticks; busy
  // disables them all.
  void SetActionsAccess(bool busy);

  // Adding (also reachable without the dialogs): the JPEG files among paths,
  // as Add file takes them; the JPEG files of a folder, as Add folder does.
  void AddFiles(const QStringList& paths);
  void AddFolder(const QString& folder);
  // Files and folders named from outside the window (the command line, a
  // second start), run as the Add commands run: the files as Add file takes
  // them, then each folder as Add folder does, as a drop adds them.
  void AddPaths(const QStringList& paths);

  // Loads the code files in the options' order for the editor and the
  // checks, and lists their problems (codes defined twice among them) in one
  // message. Without files, typed codes are left alone and nothing is
  // checked for them.
  void LoadCodeFiles(const TCodeOptions& options);
  // LoadCodeFiles with the code files, delimiter and letter case the
  // settings name (at start and after the settings dialog changed them).
  void LoadCodeFilesFromSettings();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Building and wiring, geometry, closing (main.cpp).
  void CreateWorkArea(QWidget* parent);
  void ConnectParts();
  void RestoreGeometry();
  void FormShow();
  void StoreGeometry();
  bool FormCloseQuery();

  // Actions and their enabling (main_actions.cpp).
  void CreateActions();
  void CreateMenus();
  void BindShortcuts();
  // Runs a command's body the one way every command runs: commits, sets the
  // busy state, shows any error in the window's message box once the state is
  // restored. Returns false when the body raised.
  bool RunCommand(const std::function<void()>& body, TRunStyle style = {});
  void ConnectCommand(QAction* action, TCommand command, void (TfrmMain::*handler)());
  // Records the editor's wanted state and applies it 20 ms later.
  void SetControlsEnabled(bool enabled);
  void SetControlsAccess();

  // Toolbar (main_toolbar.cpp).
  void CreateToolbar(QWidget* parent);
  void FitToolbar();

  // Status bar and progress (main_status.cpp).
  void CreateStatusBar();
  void SetStatusText(int panel, const QString& text);
  void ShowCheckedCount();
  void ShowFocusedPhoto(bool with_size);
  // The progress bar for a long command of count steps (hidden again by
  // HideProgress); with cancel, the Cancel button beside it.
  void ShowProgress(int count, bool cancel);
  void StepProgress(int done);
  void HideProgress();
  // The one place where a command that works on this thread lets the window
  // paint and take input (the Cancel button) between two photos: the jobs
  // report each photo, and this runs after the report is shown.
  void LetWindowWork();

  // Commands (main_commands.cpp).
  void actSelectAllExecute();
  void actSelectNoneExecute();
  void actInvertSelectionExecute();
  void actCopyExecute();
  void actPasteExecute();
  void actSaveExecute();
  void actDataCopyExecute();
  void actDataCutExecute();
  void actDataPasteExecute();
  void actSettingsExecute();
  void actAboutExecute();
  void chkMainPhotoChange(bool checked);
  // A tick command: the step, then the editor shows the new ticks.
  void TickAndShow(const TTickStep& step);
  // The grid's click or focus move changed the ticks.
  void AfterSelection(int focused);
  // Saves every modified photo with the "Files saved:" count and a progress
  // bar; raises what the save raises, with the bar hidden again. A photo whose
  // file another program filled with another picture is written onto only
  // when the user says so; false when the user stopped the save there (that
  // photo and those after it stay modified).
  bool SaveModifiedWithProgress();
  // The question for a photo whose picture changed on disk (the first
  // modified photo, where a save stopped; or the photo at index); true when
  // the photo took the new picture and the save may go on.
  bool WriteOntoNewPicture();
  bool WriteOntoNewPicture(int index);
  // Saves every modified photo after the save question; false when the
  // caller must stop (Cancel, or an error that was reported).
  bool AskAndSaveModified(bool checked_only);
  // With SaveThumb on, makes the thumbnails still missing and writes every
  // generated thumbnail not yet in its file, showing the count and a
  // progress bar; failures are reported together.
  void StoreCreatedThumbnails();

  // Files (main_files.cpp).
  void actAddFromFileExecute();
  void actAddFromFolderExecute();
  void actRemoveExecute();
  void FilesDropped(const QStringList& paths);
  void AddJpegFiles(const std::vector<std::string>& paths);
  void AddJpegFolder(const std::string& folder);
  // Adds the paths in order as one long command; on success LastLoadedFolder
  // becomes folder, or the folder of the last file added when folder is empty.
  void AddPhotos(const std::vector<std::string>& paths, bool repaint_cells, bool show_progress,
                 const std::string& folder);

  // Upload (main_upload.cpp).
  void actUploadExecute();
  // Saves every modified photo before an upload with the "Files saved:"
  // count: a photo that cannot be written is passed over (the picture
  // question is asked for one whose picture changed on disk) and returned
  // with the reason, the others are written all the same.
  std::vector<TSaveFailure> SaveBeforeUploadWithProgress();
  // The outbox's job, made and started at the first need (a journal left
  // from before is taken up when the window is shown). Raises EOutboxError.
  TOutboxJob& Outbox();
  // Outbox() at the window's start, an error shown rather than raised.
  void StartOutbox();
  // The Outbox command: the outbox window, beside this one.
  void actOutboxExecute();
  // The list position of the photo of that file, or -1.
  int PhotoIndexOf(const std::string& file_name) const;
  // What the outbox tells the window.
  void OutboxQueued(int token, const std::shared_ptr<const TQueuedUpload>& queued);
  void OutboxProgress(const TOutboxProgress& progress);
  void OutboxItemDone(const TOutboxItem& item);
  void OutboxBatchEnded(const std::shared_ptr<const TUploadResult>& result);
  // The status bar's outbox field ("Sending 3 of 20 · 2 failed").
  void ShowOutboxState();
  // The question of a close while items wait in the outbox; true when the
  // window may close now (the items left for the next start), false when it
  // stays (it closes by itself once they are sent, when the user chose to
  // wait).
  bool AskAboutOutboxAtClose();

  // Templates and codes (main_templates.cpp).
  void CreateTemplateMenu(QMenu* menu);
  void FillTemplateMenu();
  void ApplyTemplateNamed(const std::string& name);
  void actApplyLastTemplateExecute();
  // Stores the name of the template applied as the last one, in the settings
  // and in the configuration file.
  void RememberLastTemplate(const std::string& name);
  void actTemplatesExecute();
  std::filesystem::path TemplateFolder() const;
  // The question of a save (before_upload false) or an upload when texts of
  // the photos at indexes still hold codes; true when the command goes on.
  bool AcceptCodesLeft(const std::vector<int>& indexes, bool before_upload);

  TKovraSettings& settings_;
  std::unique_ptr<IPhotoList> photos_;
  // Makes the missing thumbnails in the background and stores them while
  // the window idles; goes before the photos it works for.
  std::unique_ptr<TThumbnailJob> thumbnails_;
  // Metadata copied by Copy, pasted by Paste.
  std::unique_ptr<TPhotoProperties> copy_buffer_;
  bool can_paste_ = false;
  // The editor's wanted enabled state, applied by tmrSetControlsAccess.
  bool controls_enabled_ = false;
  bool busy_ = false;
  // An Upload command is saving and checking before it queues: every action
  // stays disabled, whatever asks for the actions to be set again meanwhile
  // (ticking in the grid does). The sending itself keeps nothing disabled.
  bool upload_running_ = false;
  // The user asked to close while the Upload command asked its questions.
  bool close_after_upload_ = false;
  // The outbox: its job, the files of the photos of each Upload being
  // queued (by token), and the outbox window while it is open.
  std::unique_ptr<TOutboxJob> outbox_;
  int upload_token_ = 0;
  std::map<int, std::vector<std::string>> queued_files_;
  // Null again once the window is closed (it deletes itself).
  QPointer<TfrmOutbox> frmOutbox_;
  // Close once nothing is left in the outbox (the user chose to wait).
  bool close_when_outbox_empty_ = false;

  // The loaded code files; null when none is chosen.
  std::shared_ptr<const TCodeTable> codes_;

  // Every action with the command whose rules it follows.
  struct TActionEntry {
    QAction* action;
    TCommand command;
  };
  std::vector<TActionEntry> alsMain_;
  QAction* actAddFromFolder_ = nullptr;
  QAction* actAddFromFile_ = nullptr;
  QAction* actRemove_ = nullptr;
  QAction* actSelectAll_ = nullptr;
  QAction* actSelectNone_ = nullptr;
  QAction* actInvertSelection_ = nullptr;
  QAction* actExit_ = nullptr;
  QAction* actCopy_ = nullptr;
  QAction* actPaste_ = nullptr;
  QAction* actSave_ = nullptr;
  QAction* actUpload_ = nullptr;
  QAction* actOutbox_ = nullptr;
  QAction* actSettings_ = nullptr;
  QAction* actAbout_ = nullptr;
  QAction* actDataCopy_ = nullptr;
  QAction* actDataCut_ = nullptr;
  QAction* actDataPaste_ = nullptr;
  QAction* actApplyLastTemplate_ = nullptr;
  QAction* actTemplates_ = nullptr;
  QMenu* pumData_ = nullptr;
  QMenu* mnuTemplates_ = nullptr;

  QWidget* panToolbar_ = nullptr;
  std::vector<QToolButton*> tool_buttons_;
  QWidget* panMain_ = nullptr;
  QSplitter* splMain_ = nullptr;
  QWidget* panImages_ = nullptr;
  TDrawGrid* dgrImages_ = nullptr;
  QWidget* panImgTools_ = nullptr;
  QSlider* trbColCount_ = nullptr;
  QCheckBox* chkMainPhoto_ = nullptr;
  TEditorPanel* editor_ = nullptr;
  TGridController* grid_ = nullptr;

  QStatusBar* sbrMain_ = nullptr;
  QLabel* sbrPanel0_ = nullptr;
  QLabel* sbrPanel1_ = nullptr;
  // The progress of adding, saving and storing thumbnails.
  QProgressBar* pbrAdding_ = nullptr;
  // Stops the running add (the jobs' Cancel).
  QPushButton* btnCancelAdding_ = nullptr;
  // The outbox's state in a few words.
  QLabel* lblOutbox_ = nullptr;

  QTimer tmrSetControlsAccess_{this};
  QTimer tmrStatusBarCleaning_{this};
};

}  // namespace kovra::ui
