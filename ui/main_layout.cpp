// The window's widgets, actions, menus, toolbar, status bar and timers, and
// the geometry it restores at creation and stores when it closes.
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "settings/kovra_settings.h"
#include "ui/about.h"
#include "ui/kovra_draw_grid.h"
#include "ui/kovra_resources.h"
#include "ui/kovra_toolkit.h"
#include "ui/kovra_tr.h"
#include "ui/main.h"
#include "ui/settings.h"

namespace kovra::ui {

namespace {

constexpr QSize kDesignSize(900, 610);
constexpr QSize kMinimumSize(800, 600);
constexpr int kSplitterWidth = 12;
constexpr int kDesignSplitX = 472;
constexpr int kDesignDataTopHeight = 160;

QWidget* NamedPanel(const char* name, QWidget* parent) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(name);
  return panel;
}

}  // namespace

QIcon ImageListIcon(int index) {
  return QIcon(QStringLiteral(":/ils/%1").arg(index, 2, 10, QLatin1Char('0')));
}

TfrmMain::TfrmMain(TKovraSettings& settings, std::unique_ptr<IPhotoList> photos, QWidget* parent)
    : QMainWindow(parent), FSettings(settings), FPhotos(std::move(photos)) {
  setObjectName("frmMain");
  setWindowTitle(ProgramTitle());
  setMinimumSize(kMinimumSize);
  resize(kDesignSize);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }

  FControlsEnabled = false;
  RegisterIconResources();
  FIconModified.load(":/pencil");
  FIconUploaded.load(":/accept");
  FIconError.load(":/error");
  FIconMainPhoto.load(":/lightning");
  FThumbCache.resize(static_cast<std::size_t>(FPhotos->Count()));
  FCopyBuffer = std::make_unique<TPhotoProperties>(FSettings);
  FCanPaste = false;

  CreateActions();
  auto* central = NamedPanel("panClient", this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  CreateToolbar(central);
  layout->addWidget(panToolbar);
  CreateWorkArea(central);
  CreateEditor();
  layout->addWidget(panMain, 1);
  setCentralWidget(central);
  CreateMenus();
  CreateStatusBar();
  CreateTimers();

  RestoreGeometry();
  // The slider edits the count and the grid always equals it: a stored value
  // outside the slider's range is brought into it.
  FSettings.SetColCount(std::clamp(FSettings.ColCount(), 1, 10));
  {
    // Showing the stored count is not a change of it.
    const QSignalBlocker blocker(trbColCount);
    trbColCount->setValue(FSettings.ColCount());
  }
  FRangeAnchor = 0;
  dgrImages->SetColCount(FSettings.ColCount());
  dgrImages->SetRowCount(1);
  SetControlsEnabled(false);
  // Nothing is ticked yet: the editor shows the empty property set.
  FPhotos->Properties().ClearProperties();
  FillControls();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::CreateActions() {
  struct TActionSpec {
    QAction** action;
    TCommand command;
    const char* name;
    const char* caption;
    const char* category;
    int image;
  };
  using C = TCommand;
  const TActionSpec specs[] = {
      {&actAddFromFolder, C::AddFromFolder, "actAddFromFolder", N_("Add folder"), "File", 3},
      {&actAddFromFile, C::AddFromFile, "actAddFromFile", N_("Add file"), "File", 6},
      {&actRemove, C::Remove, "actRemove", N_("Remove"), "File", 7},
      {&actSelectAll, C::SelectAll, "actSelectAll", N_("Select all"), "File", 13},
      {&actSelectNone, C::SelectNone, "actSelectNone", N_("Select none"), "File", 14},
      {&actInvertSelection, C::InvertSelection, "actInvertSelection", N_("Invert selection"),
       "File", 15},
      {&actExit, C::Exit, "actExit", N_("Exit"), "File", 12},
      {&actCopy, C::Copy, "actCopy", N_("Copy"), "Edit", 4},
      {&actPaste, C::Paste, "actPaste", N_("Paste"), "Edit", 5},
      {&actSave, C::Save, "actSave", N_("Save"), "Edit", 2},
      {&actUpload, C::Upload, "actUpload", N_("Upload"), "Edit", 9},
      {&actSettings, C::Settings, "actSettings", N_("Settings"), "Edit", 1},
      {&actAbout, C::About, "actAbout", N_("About"), "Help", 11},
      {&actDataCopy, C::DataCopy, "actDataCopy", N_("Copy"), "Data", 4},
      {&actDataCut, C::DataCut, "actDataCut", N_("Cut"), "Data", 16},
      {&actDataPaste, C::DataPaste, "actDataPaste", N_("Paste"), "Data", 5},
  };
  for (const TActionSpec& spec : specs) {
    auto* action = new QAction(ImageListIcon(spec.image), TrQ(spec.caption), this);
    action->setObjectName(spec.name);
    action->setProperty("category", QString::fromLatin1(spec.category));
    action->setProperty("imageIndex", spec.image);
    *spec.action = action;
    alsMain.push_back({action, spec.command});
  }
  actPaste->setEnabled(false);

  ConnectCommand(actAddFromFolder, &TfrmMain::actAddFromFolderExecute);
  ConnectCommand(actAddFromFile, &TfrmMain::actAddFromFileExecute);
  ConnectCommand(actRemove, &TfrmMain::actRemoveExecute);
  ConnectCommand(actSelectAll, &TfrmMain::actSelectAllExecute);
  ConnectCommand(actSelectNone, &TfrmMain::actSelectNoneExecute);
  ConnectCommand(actInvertSelection, &TfrmMain::actInvertSelectionExecute);
  // Closing commits and asks about unsaved photos itself.
  connect(actExit, &QAction::triggered, this, &QWidget::close);
  ConnectCommand(actCopy, &TfrmMain::actCopyExecute);
  ConnectCommand(actPaste, &TfrmMain::actPasteExecute);
  ConnectCommand(actSave, &TfrmMain::actSaveExecute);
  ConnectCommand(actUpload, &TfrmMain::actUploadExecute);
  // The text commands work inside the focused field, on what is being typed.
  TRunStyle in_field;
  in_field.commit = false;
  ConnectCommand(actDataCopy, &TfrmMain::actDataCopyExecute, in_field);
  ConnectCommand(actDataCut, &TfrmMain::actDataCutExecute, in_field);
  ConnectCommand(actDataPaste, &TfrmMain::actDataPasteExecute, in_field);
  ConnectCommand(actSettings, &TfrmMain::actSettingsExecute);
  ConnectCommand(actAbout, &TfrmMain::actAboutExecute);

  pumData = new QMenu(this);
  pumData->setObjectName("pumData");
  pumData->addAction(actDataCopy);
  pumData->addAction(actDataCut);
  pumData->addAction(actDataPaste);
}

void TfrmMain::actSettingsExecute() {
  TfrmSettings dialog(FSettings, KovraConfigFileFullName(), this);
  if (dialog.ShowIt() == QDialog::Accepted)
    dgrImages->update();  // the grid's colours may have changed
}

void TfrmMain::actAboutExecute() {
  TfrmAbout dialog(this);
  dialog.ShowIt();
}

void TfrmMain::CreateMenus() {
  QMenuBar* mnuMain = menuBar();
  mnuMain->setObjectName("mnuMain");
  QMenu* file = mnuMain->addMenu(TrQ("File"));
  file->setObjectName("mnuFile");
  for (QAction* action : {actAddFromFolder, actAddFromFile, actRemove, actSave, actUpload, actExit})
    file->addAction(action);
  QMenu* edit = mnuMain->addMenu(TrQ("Edit"));
  edit->setObjectName("mnuEdit");
  for (QAction* action :
       {actSelectAll, actSelectNone, actInvertSelection, actCopy, actPaste, actSettings})
    edit->addAction(action);
  QMenu* help = mnuMain->addMenu(TrQ("Help"));
  help->setObjectName("mnuHelp");
  help->addAction(actAbout);
}

void TfrmMain::CreateToolbar(QWidget* parent) {
  panToolbar = NamedPanel("panToolbar", parent);
  panToolbar->setFixedHeight(29);
  auto* layout = new QHBoxLayout(panToolbar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  const std::pair<const char*, QAction*> buttons[] = {
      {"btnAddFromFolder", actAddFromFolder},
      {"btnAddFromFile", actAddFromFile},
      {"btnRemove", actRemove},
      {"btnSelectAll", actSelectAll},
      {"btnSelectNone", actSelectNone},
      {"btnInvertSelection", actInvertSelection},
      {"btnCopy", actCopy},
      {"btnPaste", actPaste},
      {"btnSave", actSave},
      {"btnUpload", actUpload},
  };
  for (const auto& [name, action] : buttons) {
    auto* button = new QToolButton(panToolbar);
    button->setObjectName(name);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(16, 16));
    layout->addWidget(button);
    FToolButtons.push_back(button);
  }
  layout->addStretch(1);
  panToolbar->installEventFilter(this);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    if (watched == panToolbar)
      FitToolbar();
    else if (watched == panDataTop)
      panDataTopResize();
    else if (watched == panDataClient)
      panDataClientResize();
  } else if (auto* control = qobject_cast<QWidget*>(watched);
             control != nullptr && TextFieldEvent(control, event)) {
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::FitToolbar() {
  // Captions beside the icons while they all fit; otherwise icons alone
  // (with the caption as tooltip) rather than clipped captions.
  int needed = 0;
  for (QToolButton* button : FToolButtons) {
    if (!button->property("fullWidth").isValid()) {
      const Qt::ToolButtonStyle style = button->toolButtonStyle();
      button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      button->setProperty("fullWidth", button->sizeHint().width());
      button->setToolButtonStyle(style);
    }
    needed += button->property("fullWidth").toInt() + panToolbar->layout()->spacing();
  }
  const Qt::ToolButtonStyle style =
      needed <= panToolbar->width() ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly;
  for (QToolButton* button : FToolButtons)
    button->setToolButtonStyle(style);
}

void TfrmMain::CreateWorkArea(QWidget* parent) {
  panMain = NamedPanel("panMain", parent);
  auto* main_layout = new QHBoxLayout(panMain);
  main_layout->setContentsMargins(0, 0, 0, 0);

  splMain = new QSplitter(Qt::Horizontal, panMain);
  splMain->setObjectName("splMain");
  splMain->setHandleWidth(kSplitterWidth);
  splMain->setChildrenCollapsible(false);
  main_layout->addWidget(splMain);

  panImages = NamedPanel("panImages", splMain);
  panImages->setMinimumSize(100, 450);
  auto* images_layout = new QVBoxLayout(panImages);
  images_layout->setContentsMargins(2, 0, 0, 2);
  images_layout->setSpacing(0);
  dgrImages = new TDrawGrid(panImages);
  dgrImages->setObjectName("dgrImages");
  images_layout->addWidget(dgrImages, 1);

  panImgTools = NamedPanel("panImgTools", panImages);
  panImgTools->setFixedHeight(32);
  auto* tools_layout = new QHBoxLayout(panImgTools);
  tools_layout->setContentsMargins(5, 5, 5, 5);
  trbColCount = new QSlider(Qt::Horizontal, panImgTools);
  trbColCount->setObjectName("trbColCount");
  trbColCount->setRange(1, 10);
  trbColCount->setPageStep(1);
  // The slider is a view setting: clicking it must not take the focus from
  // the grid, whose focused cell the ticks follow.
  trbColCount->setFocusPolicy(Qt::NoFocus);
  tools_layout->addWidget(trbColCount, 1);
  chkMainPhoto = new QCheckBox(TrQ("Main photo"), panImgTools);
  chkMainPhoto->setObjectName("chkMainPhoto");
  tools_layout->addWidget(chkMainPhoto, 0, Qt::AlignRight);
  images_layout->addWidget(panImgTools);
  splMain->addWidget(panImages);

  panData = NamedPanel("panData", splMain);
  panData->setMinimumSize(300, 450);
  auto* data_layout = new QVBoxLayout(panData);
  data_layout->setContentsMargins(0, 0, 0, 0);
  splData = new QSplitter(Qt::Vertical, panData);
  splData->setObjectName("splData");
  splData->setHandleWidth(kSplitterWidth);
  splData->setChildrenCollapsible(false);
  panDataTop = NamedPanel("panDataTop", splData);
  panDataTop->setMinimumHeight(100);
  panDataClient = NamedPanel("panDataClient", splData);
  panDataClient->setMinimumHeight(300);
  splData->addWidget(panDataTop);
  splData->addWidget(panDataClient);
  splData->setStretchFactor(0, 0);
  splData->setStretchFactor(1, 1);
  data_layout->addWidget(splData);
  splMain->addWidget(panData);
  splMain->setStretchFactor(0, 0);
  splMain->setStretchFactor(1, 1);
  splMain->setSizes({kDesignSplitX, kDesignSize.width() - kDesignSplitX - kSplitterWidth});
  splData->setSizes({kDesignDataTopHeight, 400});

  dgrImages->SetCellPainter(
      [this](QPainter& painter, int col, int row, const QRect& rect, bool focused) {
        dgrImagesDrawCell(painter, col, row, rect, focused);
      });
  dgrImages->SetCellHint([this](int col, int row) { return dgrImagesGetCellHint(col, row); });
  connect(dgrImages, &TDrawGrid::Selection, this, [this] { dgrImagesSelection(); });
  connect(dgrImages, &TDrawGrid::KeyReleased, this,
          [this](int key, Qt::KeyboardModifiers modifiers) { dgrImagesKeyUp(key, modifiers); });
  connect(dgrImages, &TDrawGrid::ViewportResized, this, [this] { ResizeGridCells(); });
  connect(dgrImages, &TDrawGrid::FilesDropped, this,
          [this](const QStringList& paths) { FilesDropped(paths); });
  connect(trbColCount, &QSlider::valueChanged, this,
          [this](int position) { trbColCountChange(position); });
}

void TfrmMain::CreateStatusBar() {
  sbrMain = new QStatusBar(this);
  sbrMain->setObjectName("sbrMain");
  sbrMain->setSizeGripEnabled(false);
  sbrPanel0 = new QLabel(sbrMain);
  sbrPanel0->setObjectName("sbrPanel0");
  sbrPanel0->setAlignment(Qt::AlignCenter);
  sbrPanel1 = new QLabel(sbrMain);
  sbrPanel1->setObjectName("sbrPanel1");
  pbrAdding = new QProgressBar(sbrMain);
  pbrAdding->setObjectName("pbrAdding");
  pbrAdding->setMaximumWidth(200);
  pbrAdding->setFormat("%v/%m");
  pbrAdding->hide();
  sbrMain->addWidget(sbrPanel0);
  sbrMain->addWidget(sbrPanel1, 1);
  sbrMain->addPermanentWidget(pbrAdding);
  setStatusBar(sbrMain);
}

void TfrmMain::CreateTimers() {
  const std::tuple<QTimer*, const char*, int> timers[] = {
      {&tmrProcessSelection, "tmrProcessSelection", 10},
      {&tmrSetControlsAccess, "tmrSetControlsAccess", 20},
      {&tmrInvalidation, "tmrInvalidation", 50},
      {&tmrStatusBarCleaning, "tmrStatusBarCleaning", 5000},
  };
  for (const auto& [timer, name, interval] : timers) {
    timer->setObjectName(name);
    timer->setInterval(interval);
    // Each arming gives exactly one run.
    timer->setSingleShot(true);
  }
  connect(&tmrProcessSelection, &QTimer::timeout, this, [this] {
    ProcessSelection();
    dgrImages->Invalidate();
  });
  connect(&tmrSetControlsAccess, &QTimer::timeout, this, [this] { SetControlsAccess(); });
  connect(&tmrInvalidation, &QTimer::timeout, this, [this] { dgrImages->Invalidate(); });
  connect(&tmrStatusBarCleaning, &QTimer::timeout, this, [this] { ShowFocusedPhoto(false); });
}

void TfrmMain::RestoreGeometry() {
  // A stored value of 0 or below was never stored: the design value stays.
  QPoint position = pos();
  QSize extent = size();
  if (FSettings.MainLeft() > 0)
    position.setX(FSettings.MainLeft());
  if (FSettings.MainTop() > 0)
    position.setY(FSettings.MainTop());
  if (FSettings.MainWidth() > 0)
    extent.setWidth(FSettings.MainWidth());
  if (FSettings.MainHeight() > 0)
    extent.setHeight(FSettings.MainHeight());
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
  const int total = splMain->width() - kSplitterWidth;
  if (FSettings.SplitHorz() > 0)
    splMain->setSizes({FSettings.SplitHorz(), std::max(0, total - FSettings.SplitHorz())});
  if (FSettings.SplitVert() > 0) {
    const int height = splData->height() - kSplitterWidth;
    splData->setSizes({FSettings.SplitVert(), std::max(0, height - FSettings.SplitVert())});
  }
  sbrPanel0->setFixedWidth(sbrPanel0->fontMetrics().horizontalAdvance("000/000") + 5);
  LayOutLabels();
}

void TfrmMain::StoreGeometry() {
  const Qt::WindowStates state = windowState();
  if (!(state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
    FSettings.SetMainTop(y());
    FSettings.SetMainLeft(x());
    FSettings.SetMainWidth(width());
    FSettings.SetMainHeight(height());
    FSettings.SetSplitHorz(splMain->sizes().value(0));
    FSettings.SetSplitVert(panDataTop->height());
  }
  TWindowState stored = TWindowState::Normal;
  if (state & Qt::WindowFullScreen)
    stored = TWindowState::FullScreen;
  else if (state & Qt::WindowMaximized)
    stored = TWindowState::Maximized;
  else if (state & Qt::WindowMinimized)
    stored = TWindowState::Minimized;
  FSettings.SetWindowState(stored);
}

}  // namespace kovra::ui
