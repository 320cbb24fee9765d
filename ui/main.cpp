// Building the main window and wiring its parts, the geometry it restores at
// creation and stores when it closes, and the close request.
#include "ui/main.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "model/kovra_grid_shape.h"
#include "ui/kovra_draw_grid.h"
#include "ui/kovra_resources.h"
#include "ui/kovra_toolkit.h"
#include "ui/kovra_tr.h"
#include "ui/main_editor_panel.h"
#include "ui/main_grid_controller.h"
#include "ui/main_outbox_job.h"
#include "ui/main_thumbnail_job.h"
#include "ui/outbox.h"
#include "upload/kovra_outbox_journal.h"

namespace kovra::ui {

namespace {

constexpr QSize kDesignSize(900, 610);
constexpr QSize kMinimumSize(800, 600);
constexpr int kSplitterWidth = 12;
constexpr int kDesignSplitX = 472;

QWidget* NamedPanel(const char* name, QWidget* parent) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(name);
  return panel;
}

}  // namespace

TfrmMain::TfrmMain(TKovraSettings& settings, std::unique_ptr<IPhotoList> photos, QWidget* parent)
    : QMainWindow(parent), settings_(settings), photos_(std::move(photos)) {
  setObjectName("frmMain");
  // The platform adds " — " and the application's display name to a window's
  // title unless the title already ends with it. The main window's title is
  // the program's name and version alone, so that is the display name; the
  // dialogs' titles then end with it too.
  QGuiApplication::setApplicationDisplayName(ProgramTitle());
  setWindowTitle(ProgramTitle());
  setMinimumSize(kMinimumSize);
  resize(kDesignSize);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }

  RegisterIconResources();
  copy_buffer_ = std::make_unique<TPhotoProperties>(settings_);
  thumbnails_ = std::make_unique<TThumbnailJob>(*photos_, settings_);

  CreateActions();
  auto* central = NamedPanel("panClient", this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  CreateToolbar(central);
  layout->addWidget(panToolbar_);
  CreateWorkArea(central);
  layout->addWidget(panMain_, 1);
  setCentralWidget(central);
  CreateMenus();
  BindShortcuts();
  CreateStatusBar();
  ConnectParts();

  RestoreGeometry();
  {
    // Showing the stored count is not a change of it.
    const QSignalBlocker blocker(trbColCount_);
    trbColCount_->setValue(settings_.ColCount());
  }
  SetControlsEnabled(false);
  // Nothing is ticked yet: the editor shows the empty property set.
  photos_->Properties().ClearProperties();
  editor_->FillControls();
  LoadCodeFilesFromSettings();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::CreateWorkArea(QWidget* parent) {
  panMain_ = NamedPanel("panMain", parent);
  auto* main_layout = new QHBoxLayout(panMain_);
  main_layout->setContentsMargins(0, 0, 0, 0);

  splMain_ = new QSplitter(Qt::Horizontal, panMain_);
  splMain_->setObjectName("splMain");
  splMain_->setHandleWidth(kSplitterWidth);
  splMain_->setChildrenCollapsible(false);
  main_layout->addWidget(splMain_);

  panImages_ = NamedPanel("panImages", splMain_);
  panImages_->setMinimumSize(100, 450);
  auto* images_layout = new QVBoxLayout(panImages_);
  images_layout->setContentsMargins(2, 0, 0, 2);
  images_layout->setSpacing(0);
  dgrImages_ = new TDrawGrid(panImages_);
  dgrImages_->setObjectName("dgrImages");
  images_layout->addWidget(dgrImages_, 1);

  panImgTools_ = NamedPanel("panImgTools", panImages_);
  panImgTools_->setFixedHeight(32);
  auto* tools_layout = new QHBoxLayout(panImgTools_);
  tools_layout->setContentsMargins(5, 5, 5, 5);
  trbColCount_ = new QSlider(Qt::Horizontal, panImgTools_);
  trbColCount_->setObjectName("trbColCount");
  trbColCount_->setRange(kMinColCount, kMaxColCount);
  trbColCount_->setPageStep(1);
  // The slider is a view setting: clicking it must not take the focus from
  // the grid, whose focused cell the ticks follow.
  trbColCount_->setFocusPolicy(Qt::NoFocus);
  tools_layout->addWidget(trbColCount_, 1);
  chkMainPhoto_ = new QCheckBox(TrQ("Main photo"), panImgTools_);
  chkMainPhoto_->setObjectName("chkMainPhoto");
  tools_layout->addWidget(chkMainPhoto_, 0, Qt::AlignRight);
  images_layout->addWidget(panImgTools_);
  splMain_->addWidget(panImages_);
  grid_ = new TGridController(settings_, *photos_, *dgrImages_, this);

  editor_ = new TEditorPanel(settings_, *photos_, splMain_);
  splMain_->addWidget(editor_);
  // A change of the window's width is shared by the grid and the editor in
  // proportion to their widths.
  splMain_->setStretchFactor(0, 1);
  splMain_->setStretchFactor(1, 1);
  splMain_->setSizes({kDesignSplitX, kDesignSize.width() - kDesignSplitX - kSplitterWidth});
}

void TfrmMain::ConnectParts() {
  editor_->SetFieldMenu(pumData_);
  connect(editor_, &TEditorPanel::PhotosChanged, grid_, &TGridController::Repaint);
  connect(grid_, &TGridController::TicksChanging, this, [this] {
    editor_->SaveControlsEdits();
    photos_->UpdateCheckedPhotosFromProperties();
  });
  connect(grid_, &TGridController::TicksChanged, this,
          [this](int focused) { AfterSelection(focused); });
  connect(dgrImages_, &TDrawGrid::FilesDropped, this,
          [this](const QStringList& paths) { FilesDropped(paths); });
  connect(trbColCount_, &QSlider::valueChanged, grid_, &TGridController::SetColCount);
  connect(chkMainPhoto_, &QCheckBox::clicked, this,
          [this](bool checked) { chkMainPhotoChange(checked); });
  connect(thumbnails_.get(), &TThumbnailJob::ThumbnailMade, grid_,
          &TGridController::ThumbnailChanged);
  connect(grid_, &TGridController::ViewMoved, this, [this] {
    const auto [first, last] = grid_->PhotosInView();
    thumbnails_->SetInView(first, last);
  });

  const std::tuple<QTimer*, const char*, int> timers[] = {
      {&tmrSetControlsAccess_, "tmrSetControlsAccess", 20},
      {&tmrStatusBarCleaning_, "tmrStatusBarCleaning", 5000},
  };
  for (const auto& [timer, name, interval] : timers) {
    timer->setObjectName(name);
    timer->setInterval(interval);
    // Each arming gives exactly one run.
    timer->setSingleShot(true);
  }
  connect(&tmrSetControlsAccess_, &QTimer::timeout, this, [this] { SetControlsAccess(); });
  connect(&tmrStatusBarCleaning_, &QTimer::timeout, this, [this] { ShowFocusedPhoto(false); });
}

int TfrmMain::RangeAnchor() const {
  return grid_->RangeAnchor();
}

bool TfrmMain::IsSomethingChanged() const {
  return editor_->IsSomethingChanged();
}

QString TfrmMain::CardCaption(int index) const {
  return grid_->CardCaption(index);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panToolbar_ && event->type() == QEvent::Resize)
    FitToolbar();
  return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::RestoreGeometry() {
  // A stored value of 0 or below was never stored: the design value stays.
  QPoint position = pos();
  QSize extent = size();
  if (settings_.MainLeft() > 0)
    position.setX(settings_.MainLeft());
  if (settings_.MainTop() > 0)
    position.setY(settings_.MainTop());
  if (settings_.MainWidth() > 0)
    extent.setWidth(settings_.MainWidth());
  if (settings_.MainHeight() > 0)
    extent.setHeight(settings_.MainHeight());
  resize(extent);
  move(position);
}

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  static const char* const kShownProperty = "kovraFirstShowDone";
  if (!event->spontaneous() && !property(kShownProperty).toBool()) {
    setProperty(kShownProperty, true);
    FormShow();
  }
}

void TfrmMain::FormShow() {
  SetActionsAccess(false);
  const int total = splMain_->width() - kSplitterWidth;
  if (settings_.SplitHorz() > 0)
    splMain_->setSizes({settings_.SplitHorz(), std::max(0, total - settings_.SplitHorz())});
  if (settings_.SplitVert() > 0)
    editor_->SetTopHeight(settings_.SplitVert());
  sbrPanel0_->setFixedWidth(sbrPanel0_->fontMetrics().horizontalAdvance("000/000") + 5);
  // What an earlier run left in the outbox goes on without a question; a
  // user who never uploaded has no outbox to open.
  std::error_code error;
  if (std::filesystem::exists(TOutboxJournal::DefaultFolder() / "outbox.db", error))
    QMetaObject::invokeMethod(
        this, [this] { StartOutbox(); }, Qt::QueuedConnection);
}

void TfrmMain::StoreGeometry() {
  const Qt::WindowStates state = windowState();
  if (!(state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
    settings_.SetMainTop(y());
    settings_.SetMainLeft(x());
    settings_.SetMainWidth(width());
    settings_.SetMainHeight(height());
    settings_.SetSplitHorz(splMain_->sizes().value(0));
    settings_.SetSplitVert(editor_->TopHeight());
  }
  TWindowState stored = TWindowState::Normal;
  if (state & Qt::WindowFullScreen)
    stored = TWindowState::FullScreen;
  else if (state & Qt::WindowMaximized)
    stored = TWindowState::Maximized;
  else if (state & Qt::WindowMinimized)
    stored = TWindowState::Minimized;
  settings_.SetWindowState(stored);
}

bool TfrmMain::FormCloseQuery() {
  editor_->Commit();
  return AskAndSaveModified(false);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // The Upload command is still asking its questions: the window closes
  // once it has returned, through this same way.
  if (upload_running_) {
    event->ignore();
    close_after_upload_ = true;
    return;
  }
  if (busy_ || !FormCloseQuery() || !AskAboutOutboxAtClose()) {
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
