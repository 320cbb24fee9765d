// The window's widgets, actions, menus, toolbar, status bar and timers, and
// the geometry it restores at creation and stores when it closes.
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <vector>

#include "model/kovra_mnemonics.h"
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

// The size and pane positions used where the settings hold no stored value.
constexpr QSize kDesignSize(900, 610);
constexpr QSize kMinimumSize(800, 600);
// Taken off the total wherever two panes share a splitter, because the handle uses up part of it.
constexpr int kSplitterWidth = 12;
constexpr int kDesignSplitX = 472;
constexpr int kDesignDataTopHeight = 160;

// The parent owns the panel, so the returned pointer needs no delete.
QWidget* NamedPanel(const char* name, QWidget* parent) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(name);
  return panel;
}

}  // namespace

// The number is padded to two digits to match the resource names: 3 gives ":/ils/03" and 13 gives
// ":/ils/13". The icon resources have to be registered before this is called.
QIcon ImageListIcon(int index) {
  return QIcon(QStringLiteral(":/ils/%1").arg(index, 2, 10, QLatin1Char('0')));
}

// The order of the steps matters: the icon resources come before the actions, the actions before
// the toolbar and menus that show them, and the grid before BindShortcuts, which attaches actions
// to it. The splitter positions are left to FormShow.
TfrmMain::TfrmMain(TKovraSettings& settings, std::unique_ptr<IPhotoList> photos, QWidget* parent)
    : QMainWindow(parent), FSettings(settings), FPhotos(std::move(photos)) {
  setObjectName("frmMain");
  // The platform adds " — " and the application's display name to a window's
  // title unless the title already ends with it. The main window's title is
  // the program's name and version alone, so that is the display name; the
  // dialogs' titles then end with it too.
  QGuiApplication::setApplicationDisplayName(ProgramTitle());
  setWindowTitle(ProgramTitle());
  setMinimumSize(kMinimumSize);
  resize(kDesignSize);
  // Centres the window on the primary screen. RestoreGeometry later starts from this position, so
  // it stays wherever no stored coordinate replaces it.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }

  FControlsEnabled = false;
  // Has to run before the loads below and before CreateActions, since they read from these
  // resources.
  RegisterIconResources();
  FIconModified.load(":/pencil");
  FIconUploaded.load(":/accept");
  FIconError.load(":/error");
  FIconMainPhoto.load(":/lightning");
  FThumbCache.resize(static_cast<std::size_t>(FPhotos->Count()));
  FCopyBuffer = std::make_unique<TPhotoProperties>(FSettings);
  // Nothing has been copied yet; CreateActions disables actPaste to match.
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
  BindShortcuts();
  CreateStatusBar();
  CreateTimers();

  // Reads the window's present position and size as defaults, so the resize and the centring above
  // have to be done by now.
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
  // Set directly because the slider's signal was blocked and trbColCountChange did not run.
  dgrImages->SetColCount(FSettings.ColCount());
  dgrImages->SetRowCount(1);
  SetControlsEnabled(false);
  // Nothing is ticked yet: the editor shows the empty property set.
  FPhotos->Properties().ClearProperties();
  // Comes after ClearProperties, so that the controls are filled from the emptied set.
  FillControls();
}

TfrmMain::~TfrmMain() = default;

// Builds the actions from one table, then ties them to their methods. To add an action, give it a
// row here and a connection below; a menu, a toolbar button and a shortcut binding are separate
// steps in CreateMenus, CreateToolbar and BindShortcuts.
void TfrmMain::CreateActions() {
  struct TActionSpec {
    // Address of the window's member that receives the new action, so the loop can fill members of
    // different names.
    QAction** action;
    TCommand command;
    const char* name;
    // Kept untranslated, with N_ marking it for the translation catalogue; TrQ translates it when
    // the action is made.
    const char* caption;
    const char* category;
    // Number of the picture for ImageListIcon, also kept on the action as a property.
    int image;
    QKeySequence shortcut;
  };
  using C = TCommand;
  // An empty sequence: the action gets no key, and its tooltip is left as Qt makes it from the
  // caption.
  const QKeySequence none;
  const TActionSpec specs[] = {
      {&actAddFromFolder, C::AddFromFolder, "actAddFromFolder", N_("Add folder"), "File", 3,
       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
      {&actAddFromFile, C::AddFromFile, "actAddFromFile", N_("Add file"), "File", 6,
       QKeySequence(Qt::CTRL | Qt::Key_O)},
      {&actRemove, C::Remove, "actRemove", N_("Remove"), "File", 7, QKeySequence(Qt::Key_Delete)},
      {&actSelectAll, C::SelectAll, "actSelectAll", N_("Select all"), "File", 13,
       QKeySequence(Qt::CTRL | Qt::Key_A)},
      {&actSelectNone, C::SelectNone, "actSelectNone", N_("Select none"), "File", 14,
       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)},
      {&actInvertSelection, C::InvertSelection, "actInvertSelection", N_("Invert selection"),
       "File", 15, none},
      {&actExit, C::Exit, "actExit", N_("Exit"), "File", 12, none},
      {&actCopy, C::Copy, "actCopy", N_("Copy"), "Edit", 4, QKeySequence(Qt::CTRL | Qt::Key_C)},
      {&actPaste, C::Paste, "actPaste", N_("Paste"), "Edit", 5, QKeySequence(Qt::CTRL | Qt::Key_V)},
      {&actSave, C::Save, "actSave", N_("Save"), "Edit", 2, QKeySequence(Qt::CTRL | Qt::Key_S)},
      {&actUpload, C::Upload, "actUpload", N_("Upload"), "Edit", 9,
       QKeySequence(Qt::CTRL | Qt::Key_U)},
      {&actSettings, C::Settings, "actSettings", N_("Settings"), "Edit", 1, none},
      {&actAbout, C::About, "actAbout", N_("About"), "Help", 11, QKeySequence(Qt::Key_F1)},
      {&actDataCopy, C::DataCopy, "actDataCopy", N_("Copy"), "Data", 4, none},
      {&actDataCut, C::DataCut, "actDataCut", N_("Cut"), "Data", 16, none},
      {&actDataPaste, C::DataPaste, "actDataPaste", N_("Paste"), "Data", 5, none},
  };
  for (const TActionSpec& spec : specs) {
    auto* action = new QAction(ImageListIcon(spec.image), TrQ(spec.caption), this);
    action->setObjectName(spec.name);
    action->setProperty("category", QString::fromLatin1(spec.category));
    action->setProperty("imageIndex", spec.image);
    action->setShortcut(spec.shortcut);
    // The key is written in the platform's own way, for example "Add file (Ctrl+O)". The tooltip
    // is set before any mnemonic is added to the text.
    if (!spec.shortcut.isEmpty())
      action->setToolTip(TrQ(spec.caption) + " (" +
                         spec.shortcut.toString(QKeySequence::NativeText) + ")");
    *spec.action = action;
    // Pairs the action with its TCommand value so that it can later be found or judged by command.
    alsMain.push_back({action, spec.command});
  }
  // There is nothing to paste until something has been copied.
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
  // Committing first would end the typing that these commands are meant to act on.
  in_field.commit = false;
  ConnectCommand(actDataCopy, &TfrmMain::actDataCopyExecute, in_field);
  ConnectCommand(actDataCut, &TfrmMain::actDataCutExecute, in_field);
  ConnectCommand(actDataPaste, &TfrmMain::actDataPasteExecute, in_field);
  ConnectCommand(actSettings, &TfrmMain::actSettingsExecute);
  ConnectCommand(actAbout, &TfrmMain::actAboutExecute);

  // Built here with the text actions and kept as a member; CreateMenus adds its mnemonics later.
  pumData = new QMenu(this);
  pumData->setObjectName("pumData");
  pumData->addAction(actDataCopy);
  pumData->addAction(actDataCut);
  pumData->addAction(actDataPaste);
}

void TfrmMain::actSettingsExecute() {
  TfrmSettings dialog(FSettings, KovraConfigFileFullName(), this);
  // A cancelled dialog needs no repaint.
  if (dialog.ShowIt() == QDialog::Accepted)
    dgrImages->update();  // the grid's colours may have changed
}

void TfrmMain::actAboutExecute() {
  TfrmAbout dialog(this);
  dialog.ShowIt();
}

namespace {

// Gives every caption of one menu (or of the menu bar) a mnemonic of its own.
void MarkMnemonics(const QList<QAction*>& actions) {
  // The two vectors run in parallel with separators left out, so marked[i] belongs to
  // captioned[i]. The captions are handed over together because a letter can be kept unique only
  // when the others are known.
  std::vector<std::string> captions;
  std::vector<QAction*> captioned;
  for (QAction* action : actions) {
    if (action->isSeparator())
      continue;
    captions.push_back(ToStdString(action->text()));
    captioned.push_back(action);
  }
  const std::vector<std::string> marked = WithMnemonics(captions);
  for (std::size_t i = 0; i < captioned.size(); ++i)
    captioned[i]->setText(ToQString(marked[i]));
}

// A menu of groups of actions with a separator between groups.
QMenu* AddMenu(QMenuBar* bar, const char* name, const QString& title,
               std::initializer_list<std::initializer_list<QAction*>> groups) {
  QMenu* menu = bar->addMenu(title);
  menu->setObjectName(name);
  for (const auto& group : groups) {
    // The menu is empty only before the first group, so no separator ends up at the top.
    if (!menu->isEmpty())
      menu->addSeparator();
    for (QAction* action : group)
      menu->addAction(action);
  }
  MarkMnemonics(menu->actions());
  return menu;
}

}  // namespace

// Each action stands in just one of these menus or in pumData. That matters because an action has
// a single text, and a second menu would mark it again with a letter chosen for other neighbours.
void TfrmMain::CreateMenus() {
  QMenuBar* mnuMain = menuBar();
  mnuMain->setObjectName("mnuMain");
  AddMenu(mnuMain, "mnuFile", TrQ("File"),
          {{actAddFromFolder, actAddFromFile}, {actRemove}, {actSave, actUpload}, {actExit}});
  AddMenu(mnuMain, "mnuEdit", TrQ("Edit"),
          {{actSelectAll, actSelectNone, actInvertSelection}, {actCopy, actPaste}, {actSettings}});
  AddMenu(mnuMain, "mnuHelp", TrQ("Help"), {{actAbout}});
  // The bar's actions are the menus' own titles, so this waits until the three menus exist.
  MarkMnemonics(mnuMain->actions());
  MarkMnemonics(pumData->actions());
}

void TfrmMain::BindShortcuts() {
  // The keys that act on photos in the grid act only there: in a text field
  // they copy, paste, select and delete text as everywhere, and elsewhere
  // (a drop-down list, the check box) they do nothing.
  for (QAction* action : {actSelectAll, actCopy, actPaste, actRemove}) {
    // With this context a key works only while a widget holding the action has the focus, so the
    // action must also be added to the grid.
    action->setShortcutContext(Qt::WidgetShortcut);
    dgrImages->addAction(action);
  }
  // The others work wherever the focus is in the window, also with its menu
  // bar hidden.
  for (QAction* action :
       {actAddFromFolder, actAddFromFile, actSelectNone, actSave, actUpload, actAbout})
    addAction(action);
}

// Makes one button per action, in the order shown. FitToolbar later picks the captions' layout and
// the final height, so the height set here is only the starting one.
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
    // The button takes its text, icon, tooltip and enabled state from the action and follows later
    // changes, so enabling an action is enough.
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(16, 16));
    layout->addWidget(button);
    // FitToolbar measures these buttons and reads the font and icon size of the first, so the list
    // must not be empty when it runs.
    FToolButtons.push_back(button);
  }
  layout->addStretch(1);
  // Lets eventFilter call FitToolbar whenever the toolbar changes its size.
  panToolbar->installEventFilter(this);
}

namespace {

// A caption as shown without its mnemonic mark ("&&" is a literal "&").
QString WithoutMnemonic(const QString& caption) {
  // A mark is skipped and the character after it is copied unseen, so "&Save" gives "Save" and "A
  // && B" gives "A & B". A lone "&" at the very end is kept.
  QString plain;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size())
      ++i;
    plain += caption[i];
  }
  return plain;
}

// The caption broken at the blank nearest its middle; a single word stays.
QString TwoLines(const QString& caption) {
  // Distances are compared doubled to stay in whole numbers. In "Add a folder", 12 characters
  // long, the blanks at 3 and 5 score 6 and 2, so the break goes at 5. On a tie the earlier blank
  // stays.
  int best = -1;
  for (int at = caption.indexOf(' '); at >= 0; at = caption.indexOf(' ', at + 1))
    if (best < 0 || std::abs(2 * at - caption.size()) < std::abs(2 * best - caption.size()))
      best = at;
  if (best < 0)
    return caption;
  return caption.left(best) + '\n' + caption.mid(best + 1);
}

}  // namespace

// Resizes are noted but passed on, so the panels still lay themselves out. Other events go to
// TextFieldEvent, and true from it stops the event there. A resize of a text field does not reach
// TextFieldEvent, because it ends in the first branch.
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

// Setting the height at the end can cause another resize and so another call. That settles,
// because the layout is chosen by width alone and the second call arrives at the same height.
void TfrmMain::FitToolbar() {
  // Every button shows its caption and its picture: beside each other while
  // they all fit, else the caption under the picture, on two lines when one
  // is too wide; only a window too narrow even for that shows pictures alone
  // (with the caption as tooltip) rather than clipped captions.
  struct TLayout {
    Qt::ToolButtonStyle style;
    bool two_lines;
  };
  // Ordered from the most to the least wanted; the loop takes the first that fits.
  const TLayout layouts[] = {{Qt::ToolButtonTextBesideIcon, false},
                             {Qt::ToolButtonTextUnderIcon, false},
                             {Qt::ToolButtonTextUnderIcon, true},
                             {Qt::ToolButtonIconOnly, false}};
  // Starts from the action's text, which carries a mnemonic mark once CreateMenus has run; the
  // mark must not be measured or shown.
  const auto caption = [](const QToolButton* button, bool two_lines) {
    const QString plain = WithoutMnemonic(button->defaultAction()->text());
    return two_lines ? TwoLines(plain) : plain;
  };
  // A button outside the window measures each layout, so the real buttons
  // change once.
  QToolButton probe;
  // Font, icon size and auto-raise affect the size hint, so the probe has to match the real
  // buttons in them.
  probe.setFont(FToolButtons.front()->font());
  probe.setIconSize(FToolButtons.front()->iconSize());
  probe.setAutoRaise(true);
  const int spacing = panToolbar->layout()->spacing();
  // Pictures alone are the fallback, taken even if they do not fit either.
  const TLayout* chosen = &layouts[std::size(layouts) - 1];
  for (const TLayout& layout : layouts) {
    // Starts one gap below zero because the loop adds a gap after each button, the last included:
    // three buttons of 50 with gaps of 10 give -10 + 180 = 170.
    int needed = -spacing;
    probe.setToolButtonStyle(layout.style);
    for (QToolButton* button : FToolButtons) {
      probe.setIcon(button->icon());
      probe.setText(caption(button, layout.two_lines));
      needed += probe.sizeHint().width() + spacing;
    }
    if (needed <= panToolbar->width()) {
      chosen = &layout;
      break;
    }
  }
  int height = 0;
  for (QToolButton* button : FToolButtons) {
    // The two-line caption goes into the icon text, which the button shows, so the menus keep
    // their one-line text. A null string makes the action fall back to its own text without the
    // mark.
    button->defaultAction()->setIconText(chosen->two_lines ? caption(button, true) : QString());
    button->setToolButtonStyle(chosen->style);
    // Read only after the text and style are set, as both change the hint.
    height = std::max(height, button->sizeHint().height());
  }
  panToolbar->setFixedHeight(std::max(29, height));
}

// Builds two nested splitters: the grid with its tools on the left, and on the right the two data
// panels one above the other, which CreateEditor works with afterwards. The grid's callbacks and
// signals are connected last, when the widgets they use exist.
void TfrmMain::CreateWorkArea(QWidget* parent) {
  panMain = NamedPanel("panMain", parent);
  auto* main_layout = new QHBoxLayout(panMain);
  main_layout->setContentsMargins(0, 0, 0, 0);

  splMain = new QSplitter(Qt::Horizontal, panMain);
  splMain->setObjectName("splMain");
  splMain->setHandleWidth(kSplitterWidth);
  // Keeps a drag from hiding a pane: it stops at the pane's minimum size.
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
  // The same range as the clamp in the constructor; change the two together, or the slider and the
  // grid could show different counts.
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
  // The upper panel keeps its height when the window grows or shrinks, and the lower one takes up
  // the difference.
  splData->setStretchFactor(0, 0);
  splData->setStretchFactor(1, 1);
  data_layout->addWidget(splData);
  splMain->addWidget(panData);
  // A change of the window's width is shared by the grid and the editor in
  // proportion to their widths.
  splMain->setStretchFactor(0, 1);
  splMain->setStretchFactor(1, 1);
  // The design widths add up to the window: 472 for the grid, 12 for the handle and 900 - 472 - 12
  // = 416 for the editor. FormShow replaces them if a position was stored.
  splMain->setSizes({kDesignSplitX, kDesignSize.width() - kDesignSplitX - kSplitterWidth});
  splData->setSizes({kDesignDataTopHeight, 400});

  dgrImages->SetCellPainter(
      [this](QPainter& painter, int col, int row, const QRect& rect, bool focused) {
        dgrImagesDrawCell(painter, col, row, rect, focused);
      });
  dgrImages->SetCellHint([this](int col, int row) { return dgrImagesGetCellHint(col, row); });
  connect(dgrImages, &TDrawGrid::Selection, this, [this] { dgrImagesSelection(); });
  dgrImages->SetUsedCells([this] { return FPhotos->Count(); });
  // The row height is derived from the column width, which a resize changes.
  connect(dgrImages, &TDrawGrid::ViewportResized, this, [this] { ResizeGridCells(); });
  connect(dgrImages, &TDrawGrid::FilesDropped, this,
          [this](const QStringList& paths) { FilesDropped(paths); });
  // Already connected when the constructor shows the stored count, which is why the slider's
  // signals are blocked there.
  connect(trbColCount, &QSlider::valueChanged, this,
          [this](int position) { trbColCountChange(position); });
}

// The progress bar and its Cancel button are created hidden and stay so until something shows
// them.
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
  // Shows the value and the maximum, for example "3/12", in place of a percentage.
  pbrAdding->setFormat("%v/%m");
  pbrAdding->hide();
  btnCancelAdding = new QPushButton(TrQ("Cancel"), sbrMain);
  btnCancelAdding->setObjectName("btnCancelAdding");
  // The keyboard stays where the user works while photos are added.
  btnCancelAdding->setFocusPolicy(Qt::NoFocus);
  btnCancelAdding->hide();
  // The click only raises a flag; it stops nothing by itself.
  connect(btnCancelAdding, &QPushButton::clicked, this, [this] { FCancelAdding = true; });
  sbrMain->addWidget(sbrPanel0);
  // The stretch of 1 gives this label the room left by the count panel.
  sbrMain->addWidget(sbrPanel1, 1);
  // Permanent widgets sit at the right end and are not covered by temporary messages.
  sbrMain->addPermanentWidget(pbrAdding);
  sbrMain->addPermanentWidget(btnCancelAdding);
  setStatusBar(sbrMain);
}

void TfrmMain::CreateTimers() {
  // Intervals are in milliseconds. The object names make the timers findable among the window's
  // children.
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
  // Repaints after the run even if it changed no ticks, because the focus frame may have moved.
  connect(&tmrProcessSelection, &QTimer::timeout, this, [this] {
    ProcessSelection();
    dgrImages->Invalidate();
  });
  connect(&tmrSetControlsAccess, &QTimer::timeout, this, [this] { SetControlsAccess(); });
  connect(&tmrInvalidation, &QTimer::timeout, this, [this] { dgrImages->Invalidate(); });
  // Runs 5 seconds after the timer was last started.
  connect(&tmrStatusBarCleaning, &QTimer::timeout, this, [this] { ShowFocusedPhoto(false); });
}

void TfrmMain::RestoreGeometry() {
  // A stored value of 0 or below was never stored: the design value stays.
  QPoint position = pos();
  // The four values are judged one by one: a stored width of 1000 with a height of 0 gives 1000 x
  // 610. Qt raises a size below the window's minimum to that minimum.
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
  // A spontaneous show comes from the window system, for example after minimizing. The property is
  // kept on the window, so FormShow runs once and a later show does not undo splitter positions
  // the user has changed since.
  if (!event->spontaneous() && !property(kShownProperty).toBool()) {
    setProperty(kShownProperty, true);
    FormShow();
  }
}

// Does the steps that need real sizes: before the first show the splitters have not been laid out,
// and shares reckoned from their width or height would be wrong.
void TfrmMain::FormShow() {
  SetActionsAccess(false);
  const int total = splMain->width() - kSplitterWidth;
  // The second pane gets the rest: a splitter 900 wide has 888 to share, so a stored 500 leaves
  // 388. A stored value above the total leaves 0, which the splitter raises to the pane's minimum.
  if (FSettings.SplitHorz() > 0)
    splMain->setSizes({FSettings.SplitHorz(), std::max(0, total - FSettings.SplitHorz())});
  if (FSettings.SplitVert() > 0) {
    const int height = splData->height() - kSplitterWidth;
    splData->setSizes({FSettings.SplitVert(), std::max(0, height - FSettings.SplitVert())});
  }
  // Wide enough for two three-digit numbers, so the text beside it does not shift as the counts
  // change.
  sbrPanel0->setFixedWidth(sbrPanel0->fontMetrics().horizontalAdvance("000/000") + 5);
  LayOutLabels();
}

void TfrmMain::StoreGeometry() {
  const Qt::WindowStates state = windowState();
  // In the other states the measurements are not those of the normal window, so the values stored
  // earlier are kept.
  if (!(state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
    FSettings.SetMainTop(y());
    FSettings.SetMainLeft(x());
    FSettings.SetMainWidth(width());
    FSettings.SetMainHeight(height());
    // The width of the left pane, as FormShow reads it back; value(0) gives 0 for an empty list,
    // which counts as not stored.
    FSettings.SetSplitHorz(splMain->sizes().value(0));
    FSettings.SetSplitVert(panDataTop->height());
  }
  TWindowState stored = TWindowState::Normal;
  // Several states can be set at once and the first match wins: a maximized window that has been
  // minimized is stored as Maximized.
  if (state & Qt::WindowFullScreen)
    stored = TWindowState::FullScreen;
  else if (state & Qt::WindowMaximized)
    stored = TWindowState::Maximized;
  else if (state & Qt::WindowMinimized)
    stored = TWindowState::Minimized;
  FSettings.SetWindowState(stored);
}

}  // namespace kovra::ui
