// The main window driven as a user would: actions enabling, ticking by
// clicks and keys, the column slider, adding, removing and closing.
#include <QAction>
#include <QCheckBox>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

#include <map>
#include <memory>

#include "fake_photo_list.h"
#include "ui/kovra_draw_grid.h"
#include "ui/kovra_toolkit.h"
#include "ui/main.h"

using kovra::test::TFakePhotoList;
using kovra::ui::TDialogButton;
using kovra::ui::TfrmMain;
using kovra::ui::TQuestion;

namespace {

// One window over a fake list, filled through the window's own Add file path.
struct TRig {
  // The window works on this very object, not on a snapshot: tests change a setting after
  // construction and expect the next click to follow it. Declared before the window, so it is
  // destroyed after it.
  kovra::TKovraSettings settings;
  // Borrowed view of the list that was moved into the window, kept so tests can set flags and read
  // counters behind the window's back. It must not be used once the window is gone.
  TFakePhotoList* photos = nullptr;
  std::unique_ptr<TfrmMain> window;

  // Photo index i gets the path with number i + 1, padded to two digits: index 1 is
  // /photos/02.jpg. A count of 0 adds nothing and leaves the window as it looks when fresh.
  explicit TRig(int count, int cols = 3) {
    settings.LoadEmptyItemsFromDefaults();
    // Set before the window is built, because the window's constructor takes the column count from
    // the settings, and after the defaults are loaded, so that it is the value left standing.
    settings.SetColCount(cols);
    auto list = std::make_unique<TFakePhotoList>();
    // Taken before the move below; afterwards the unique_ptr here is empty.
    photos = list.get();
    window = std::make_unique<TfrmMain>(settings, std::move(list));
    window->show();
    // A failed QVERIFY would only leave this constructor and let the test go on with a window that
    // is not on screen, so the whole program ends instead.
    if (!QTest::qWaitForWindowExposed(window.get()))
      qFatal("window not exposed");
    QStringList paths;
    for (int i = 1; i <= count; ++i)
      paths << QStringLiteral("/photos/%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
    if (count > 0)
      window->AddFiles(paths);
  }

  kovra::ui::TDrawGrid& grid() { return window->Grid(); }
  // Finds a child by object name and gives null for an unknown name. Callers use the result
  // unchecked, so renaming a timer in the window crashes these tests rather than failing them
  // politely.
  QTimer* timer(const char* name) { return window->findChild<QTimer*>(name); }
  QAction* action(const QString& name) { return window->findChild<QAction*>(name); }

  // Ticks do not change inside the click or key event: the window starts this timer and applies
  // them when it fires. An inactive timer means the run has happened or none was due. On a timeout
  // the macro fails the test but returns from this method only.
  void WaitSelectionDone() { QTRY_VERIFY(!timer("tmrProcessSelection")->isActive()); }

  // Scrolls the cell's row towards the top, then asks for its rectangle, in that order because the
  // rectangle is in viewport coordinates. With 3 columns, index 10 is row 3, column 1. The scroll
  // bar clamps the value, so a last row may stay lower down. The index may lie beyond the last
  // photo, to aim at an empty cell.
  QPoint CellCentre(int index) {
    const int cols = grid().ColCount();
    const int row = index / cols;
    QScrollBar* bar = grid().verticalScrollBar();
    bar->setValue(row * grid().RowHeight());
    return grid().CellRect(index % cols, row).center();
  }

  // Clicks the viewport, which is where a scroll area receives its mouse events, and returns once
  // the ticks have been brought up to date, so callers can compare them at once.
  void Click(int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, modifiers, CellCentre(index));
    WaitSelectionDone();
  }
  // The application tracks the modifiers of the last input event; a plain
  // click elsewhere stands for the user letting go of the keys.
  void ReleaseModifiers() {
    // The editor's panel is outside the grid, so this click changes neither focus cell nor ticks
    // while it clears Control or Shift left over from an earlier Click.
    QTest::mouseClick(window->findChild<QWidget*>("panDataClient"), Qt::LeftButton);
  }
  // The key goes straight to the grid, whichever widget holds the keyboard focus, and like Click
  // it returns after the delayed selection run.
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&grid(), static_cast<Qt::Key>(key), modifiers);
    WaitSelectionDone();
  }
};

// Answers every question with one button and keeps what was asked.
struct TAnswering {
  // Questions in the order they came, errors included; tests check its size to prove that a
  // question was, or was not, asked.
  std::vector<TQuestion> asked;
  TDialogButton answer;
  // The handler in place before this object, put back by the destructor. Nested objects must
  // therefore end in reverse order, as locals do.
  kovra::ui::TQuestionHandler previous;
  // The handler keeps a pointer to this object, so the object must stay where it was built while
  // it is installed. An error message is answered with Ok whatever button was chosen, since the
  // chosen one is meant for yes or no questions.
  explicit TAnswering(TDialogButton with) : answer(with) {
    previous = kovra::ui::SetQuestionHandler([this](QWidget*, const TQuestion& question) {
      asked.push_back(question);
      return question.kind == kovra::ui::TDialogKind::Error ? TDialogButton::Ok : answer;
    });
  }
  // Without this, the next question in a later test would call a handler whose object no longer
  // exists.
  ~TAnswering() { kovra::ui::SetQuestionHandler(previous); }
};

using TTicks = std::set<int>;

// One click of a data row: the photo's index in the list and the keys held down. A row's steps are
// played in order on the same window.
struct TClickStep {
  int index;
  Qt::KeyboardModifiers modifiers;
};

}  // namespace

// The data tables carry these types in QVariant, and QFETCH reads them back by type, which needs
// them declared as metatypes. The macro specialises a Qt template, so it has to stand outside the
// unnamed namespace.
Q_DECLARE_METATYPE(QList<TClickStep>)
Q_DECLARE_METATYPE(TTicks)
Q_DECLARE_METATYPE(TDialogButton)

class TestMainWindow : public QObject {
  Q_OBJECT

 private slots:
  // Pins the object names that the other tests use with findChild, along with the title, the
  // default and smallest sizes and the slider's range.
  void layoutNamesAndDesign() {
    TRig rig(0);
    QCOMPARE(rig.window->windowTitle(), QString("Kovra 1.5"));
    QCOMPARE(rig.window->size(), QSize(900, 610));
    QCOMPARE(rig.window->minimumSize(), QSize(800, 600));
    for (const char* name :
         {"panToolbar", "panMain", "panImages", "dgrImages", "panImgTools", "trbColCount",
          "chkMainPhoto", "splMain", "panData", "panDataTop", "splData", "panDataClient", "sbrMain",
          "btnAddFromFolder", "btnUpload", "pumData"})
      QVERIFY2(rig.window->findChild<QObject*>(name) != nullptr, name);
    // A fresh window: ColCount columns, one empty row, nothing ticked.
    QCOMPARE(rig.grid().ColCount(), 3);
    QCOMPARE(rig.grid().RowCount(), 1);
    // Polled rather than checked once, as the check box may settle only after events have run.
    QTRY_VERIFY(!rig.window->findChild<QCheckBox*>("chkMainPhoto")->isEnabled());
    auto* slider = rig.window->findChild<QSlider*>("trbColCount");
    QCOMPARE(slider->minimum(), 1);
    QCOMPARE(slider->maximum(), 10);
    QCOMPARE(slider->value(), 3);
  }

  // Every toolbar button shows its picture and its whole caption: beside
  // each other when there is room, under each other at the default size.
  void toolbarCaptionsNeverClipped() {
    TRig rig(0);
    auto* toolbar = rig.window->findChild<QWidget*>("panToolbar");
    const auto buttons = toolbar->findChildren<QToolButton*>();
    QCOMPARE(buttons.size(), 10);
    // The widths cover a wide window, the default one and the smallest one allowed. The same
    // window is resized through all three, so the change from one style to the other is tested
    // too.
    for (const auto& [width, style] : {std::pair{1800, Qt::ToolButtonTextBesideIcon},
                                       std::pair{900, Qt::ToolButtonTextUnderIcon},
                                       std::pair{800, Qt::ToolButtonTextUnderIcon}}) {
      rig.window->resize(width, 610);
      QTRY_COMPARE(buttons.front()->toolButtonStyle(), style);
      for (QToolButton* button : buttons) {
        QCOMPARE(button->toolButtonStyle(), style);
        // A caption may be broken into two lines to fit under its picture. Line breaks are turned
        // into blanks on both sides, so only a lost or changed word makes a difference here.
        QCOMPARE(QString(button->text()).replace('\n', ' '),
                 button->defaultAction()->iconText().replace('\n', ' '));
        // The style changes first and the layout follows when its events run, so the width is
        // polled. Once it has settled, height and position can be checked directly.
        QTRY_VERIFY2(button->width() >= button->sizeHint().width(),
                     qPrintable(button->objectName()));
        QVERIFY(button->height() >= button->sizeHint().height());
        QVERIFY(toolbar->rect().contains(button->geometry()));
      }
    }
  }

  // A change of the window's size is shared by the grid and the editor.
  void resizingSharesTheRoom() {
    TRig rig(0);
    auto* images = rig.window->findChild<QWidget*>("panImages");
    auto* data = rig.window->findChild<QWidget*>("panData");
    const int images_before = images->width();
    const int data_before = data->width();
    // From 900 to 1600 pixels the window gains 700. Waiting until the two panels have gained more
    // than 600 together makes sure the layout has run and leaves some slack for what lies between
    // them.
    rig.window->resize(1600, 1000);
    QTRY_VERIFY(images->width() + data->width() > images_before + data_before + 600);
    const int grown = images->width() + data->width() - images_before - data_before;
    // Neither side may take nearly everything: of 700 new pixels each must get at least 233. The
    // exact split is left open.
    QVERIFY2(images->width() - images_before >= grown / 3,
             qPrintable(QString::number(images->width())));
    QVERIFY2(data->width() - data_before >= grown / 3, qPrintable(QString::number(data->width())));
    rig.window->resize(800, 600);
    // The window is now smaller than the 900 pixels it started with, so both sides must end below
    // their first widths, not merely below the enlarged ones.
    QTRY_VERIFY(images->width() < images_before);
    QVERIFY(data->width() < data_before);
  }

  void storedColumnCountBroughtIntoSliderRange_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("used");
    QTest::newRow("zero") << 0 << 1;
    QTest::newRow("beyond the slider") << 25 << 10;
    QTest::newRow("in range") << 7 << 7;
  }

  void storedColumnCountBroughtIntoSliderRange() {
    QFETCH(int, stored);
    QFETCH(int, used);
    kovra::TKovraSettings settings;
    settings.LoadEmptyItemsFromDefaults();
    settings.SetColCount(stored);
    // Built directly and never shown: construction alone has to bring the value into the slider's
    // 1 to 10. The result is also written back, so a stored 25 reads as 10 in the settings, the
    // grid and the slider alike.
    TfrmMain window(settings, std::make_unique<TFakePhotoList>());
    QCOMPARE(settings.ColCount(), used);
    QCOMPARE(window.Grid().ColCount(), used);
    QCOMPARE(window.findChild<QSlider*>("trbColCount")->value(), used);
  }

  void actionCaptionsAndImages() {
    TRig rig(0);
    // Caption and picture number by action name. The clipboard actions of the editor's popup menu
    // share their captions with those of the grid but are actions of their own, so both sets are
    // listed.
    const std::map<QString, std::pair<QString, int>> expected{
        {"actAddFromFolder", {"Add folder", 3}},
        {"actAddFromFile", {"Add file", 6}},
        {"actRemove", {"Remove", 7}},
        {"actSelectAll", {"Select all", 13}},
        {"actSelectNone", {"Select none", 14}},
        {"actInvertSelection", {"Invert selection", 15}},
        {"actExit", {"Exit", 12}},
        {"actCopy", {"Copy", 4}},
        {"actPaste", {"Paste", 5}},
        {"actSave", {"Save", 2}},
        {"actUpload", {"Upload", 9}},
        {"actSettings", {"Settings", 1}},
        {"actAbout", {"About", 11}},
        {"actDataCopy", {"Copy", 4}},
        {"actDataCut", {"Cut", 16}},
        {"actDataPaste", {"Paste", 5}},
    };
    for (const auto& [name, caption_image] : expected) {
      QAction* action = rig.action(name);
      QVERIFY2(action != nullptr, qPrintable(name));
      // The caption as shown, without the mnemonic's mark.
      QCOMPARE(action->text().remove('&'), caption_image.first);
      // The number is read from a dynamic property the window sets on the action; a missing
      // property would read as 0, which no row expects.
      QCOMPARE(action->property("imageIndex").toInt(), caption_image.second);
      QVERIFY(!action->icon().isNull());
    }
  }

  // The standard keys, shown in the menus and in the toolbar's tooltips; the
  // keys that act on photos act in the grid only.
  void shortcutsShownAndScoped() {
    TRig rig(0);
    struct TExpected {
      const char* action;
      QKeySequence keys;
      Qt::ShortcutContext context;
    };
    // WidgetShortcut rows are keys that also mean something in a text field, such as Ctrl+C or
    // Del. Scoped to the grid, they leave the editor's fields their usual meaning. An empty
    // sequence stands for an action without keys.
    const TExpected expected[] = {
        {"actAddFromFolder", QKeySequence("Ctrl+Shift+O"), Qt::WindowShortcut},
        {"actAddFromFile", QKeySequence("Ctrl+O"), Qt::WindowShortcut},
        {"actRemove", QKeySequence("Del"), Qt::WidgetShortcut},
        {"actSelectAll", QKeySequence("Ctrl+A"), Qt::WidgetShortcut},
        {"actSelectNone", QKeySequence("Ctrl+Shift+A"), Qt::WindowShortcut},
        {"actInvertSelection", QKeySequence(), Qt::WindowShortcut},
        {"actExit", QKeySequence(), Qt::WindowShortcut},
        {"actCopy", QKeySequence("Ctrl+C"), Qt::WidgetShortcut},
        {"actPaste", QKeySequence("Ctrl+V"), Qt::WidgetShortcut},
        {"actSave", QKeySequence("Ctrl+S"), Qt::WindowShortcut},
        {"actUpload", QKeySequence("Ctrl+U"), Qt::WindowShortcut},
        {"actSettings", QKeySequence(), Qt::WindowShortcut},
        {"actAbout", QKeySequence("F1"), Qt::WindowShortcut},
        {"actDataCopy", QKeySequence(), Qt::WindowShortcut},
        {"actDataCut", QKeySequence(), Qt::WindowShortcut},
        {"actDataPaste", QKeySequence(), Qt::WindowShortcut},
    };
    for (const TExpected& e : expected) {
      QAction* action = rig.action(e.action);
      QCOMPARE(action->shortcut(), e.keys);
      // For an action without keys only the missing shortcut is checked; its context in the table
      // is not compared, and no tooltip with keys is expected.
      if (e.keys.isEmpty())
        continue;
      QCOMPARE(action->shortcutContext(), e.context);
      // A widget shortcut fires only for widgets the action was added to, so without this link the
      // key would be dead in the grid even though the menu shows it.
      if (e.context == Qt::WidgetShortcut)
        QVERIFY2(action->associatedObjects().contains(&rig.grid()), e.action);
      // The native form is what the menus show as well. For the action with the text "&Save" the
      // tooltip becomes "Save (Ctrl+S)".
      const QString keys = e.keys.toString(QKeySequence::NativeText);
      const QString tooltip = action->text().remove('&') + " (" + keys + ")";
      QCOMPARE(action->toolTip(), tooltip);
      for (QToolButton* button : rig.window->findChildren<QToolButton*>())
        if (button->defaultAction() == action)
          QCOMPARE(button->toolTip(), tooltip);
    }
  }

  // Every menu has its groups apart and a different mnemonic letter for each entry.
  void menusGroupedWithMnemonics() {
    TRig rig(0);
    // Turns a menu into a list of texts with "|" for a separator. The mnemonic marks are kept, so
    // one comparison covers order, grouping and letters.
    const auto entries = [&](const char* menu) {
      QStringList texts;
      for (QAction* action : rig.window->findChild<QMenu*>(menu)->actions())
        texts << (action->isSeparator() ? QString("|") : action->text());
      return texts;
    };
    QCOMPARE(entries("mnuFile"), (QStringList{"&Add folder", "Add &file", "|", "&Remove", "|",
                                              "&Save", "&Upload", "&Outbox", "|", "&Exit"}));
    // Within a menu the letters must differ: S belongs to Select all, so Settings uses its e, and
    // Select none uses its n.
    QCOMPARE(entries("mnuEdit"), (QStringList{"&Select all", "Select &none", "&Invert selection",
                                              "|", "&Copy", "&Paste", "|", "S&ettings"}));
    QCOMPARE(entries("mnuHelp"), QStringList{"&About"});
    QCOMPARE(entries("pumData"), (QStringList{"&Copy", "C&ut", "&Paste"}));
    QStringList bar;
    for (QAction* action : rig.window->menuBar()->actions())
      bar << action->text();
    QCOMPARE(bar, (QStringList{"&File", "&Edit", "&Templates", "&Help"}));
  }

  // Each row lists the names of all enabled actions; anything not listed must be disabled. A new
  // action whose name starts with "act" therefore has to be entered in the rows where it is
  // enabled.
  void actionsEnabling_data() {
    QTest::addColumn<int>("loaded");
    QTest::addColumn<TTicks>("ticked");
    QTest::addColumn<bool>("multi");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QStringList>("enabled");
    // Apply last template stays off until a template was applied.
    const QStringList always{"actAddFromFolder", "actAddFromFile", "actExit",    "actSettings",
                             "actAbout",         "actDataCopy",    "actDataCut", "actDataPaste",
                             "actTemplates",     "actOutbox"};
    QTest::newRow("empty list") << 0 << TTicks{} << false << false << always;
    // With nothing ticked, Select none has nothing to do and stays off, as do the actions that
    // need a ticked photo.
    QTest::newRow("one photo, not ticked")
        << 1 << TTicks{} << false << false
        << always + QStringList{"actSelectAll", "actInvertSelection"};
    // The only photo is ticked already, so Select all is off here, while Copy is on because the
    // values come from one photo.
    QTest::newRow("one photo, ticked")
        << 1 << TTicks{0} << false << false
        << always + QStringList{"actRemove", "actSelectNone", "actInvertSelection",
                                "actCopy",   "actSave",       "actUpload"};
    // Copy is missing: the ticked photos hold different values, so there is no single set to copy.
    // Select all is back, as one photo is still unticked.
    QTest::newRow("two of three ticked, values differ")
        << 3 << TTicks{0, 2} << true << false
        << always + QStringList{"actRemove",          "actSelectAll", "actSelectNone",
                                "actInvertSelection", "actSave",      "actUpload"};
    // While busy nothing is enabled, not even Exit or the actions that are on for an empty list.
    QTest::newRow("busy with ticks") << 3 << TTicks{1} << false << true << QStringList{};
  }

  void actionsEnabling() {
    QFETCH(int, loaded);
    QFETCH(TTicks, ticked);
    QFETCH(bool, multi);
    QFETCH(bool, busy);
    QFETCH(QStringList, enabled);
    TRig rig(loaded);
    // The flags are set in the fake list directly, without a click, so the window has not noticed
    // them; the call to SetActionsAccess below is what makes it work out the states again.
    for (int index : ticked)
      rig.photos->photos[index].checked = true;
    rig.photos->SetMultipleValues(multi);
    rig.window->SetActionsAccess(busy);
    for (QAction* action : rig.window->findChildren<QAction*>()) {
      // Menus and Qt's own widgets bring actions of their own, which are not under test; the
      // name's beginning tells them apart.
      if (!action->objectName().startsWith("act"))
        continue;
      QVERIFY2(action->isEnabled() == enabled.contains(action->objectName()),
               qPrintable(action->objectName()));
    }
  }

  void clicksTick_data() {
    // The anchor is the photo from which a Shift click ranges. Every row starts on a fresh window
    // with five photos, nothing ticked and the anchor at 0.
    QTest::addColumn<QList<TClickStep>>("steps");
    QTest::addColumn<TTicks>("ticked");
    QTest::addColumn<int>("anchor");
    const auto none = Qt::NoModifier;
    const auto command = Qt::ControlModifier;
    const auto shift = Qt::ShiftModifier;
    QTest::newRow("plain click") << QList<TClickStep>{{2, none}} << TTicks{2} << 2;
    QTest::newRow("plain click replaces ticks")
        << QList<TClickStep>{{1, none}, {3, none}} << TTicks{3} << 3;
    // The Control click on 4 gives ticks 0 and 4 and moves the anchor to 4. Shift on 2 then ticks
    // 2 to 4, drops 0 and leaves the anchor at 2, where the next range would begin.
    QTest::newRow("command adds") << QList<TClickStep>{{1, none}, {4, command}} << TTicks{1, 4}
                                  << 4;
    QTest::newRow("shift ranges from the last click, unticking the rest")
        << QList<TClickStep>{{0, none}, {4, command}, {2, shift}} << TTicks{2, 3, 4} << 2;
    // Nobody has clicked before, so the range runs from photo 0 to the clicked photo 2.
    QTest::newRow("shift from the start anchor")
        << QList<TClickStep>{{2, shift}} << TTicks{0, 1, 2} << 2;
    QTest::newRow("command on the focused ticked photo unticks it")
        << QList<TClickStep>{{3, none}, {3, command}} << TTicks{} << 3;
    // The ticks go from 1, to 1 and 3, back to 1 alone, and end at 3. The last click lands on the
    // cell that already has the focus, so it must count even though the focus does not move.
    QTest::newRow("plain click on it again ticks only it")
        << QList<TClickStep>{{1, none}, {3, command}, {3, command}, {3, none}} << TTicks{3} << 3;
    // Index 5 is the sixth cell, which holds no photo: ticks and anchor stay as the first click
    // left them.
    QTest::newRow("empty cell changes nothing")
        << QList<TClickStep>{{1, none}, {5, none}} << TTicks{1} << 1;
  }

  void clicksTick() {
    QFETCH(QList<TClickStep>, steps);
    QFETCH(TTicks, ticked);
    QFETCH(int, anchor);
    TRig rig(5);  // two rows of three: the sixth cell is empty
    for (const TClickStep& step : steps)
      rig.Click(step.index, step.modifiers);
    QCOMPARE(rig.photos->Checked(), ticked);
    QCOMPARE(rig.window->RangeAnchor(), anchor);
    // The first status panel reads ticked count, slash, loaded count, for example "2/5" for the
    // Control click row.
    QCOMPARE(rig.window->StatusText(0), QStringLiteral("%1/5").arg(ticked.size()));
  }

  void clickShowsFocusedPhotoAndEnablesEditor() {
    TRig rig(3);
    // 1536 bytes divided by 1024 is the 1.5kB expected in the status panel.
    rig.photos->photos[1].size = 1536;
    rig.photos->photos[1].main_photo = true;
    rig.Click(1);
    QCOMPARE(rig.window->StatusText(1), QString("/photos/02.jpg (1.5kB)"));
    QVERIFY(rig.window->findChild<QCheckBox*>("chkMainPhoto")->isChecked());
    QVERIFY(!rig.photos->photos[1].modified);  // showing the flag is not a change
    QTRY_VERIFY(rig.window->findChild<QCheckBox*>("chkMainPhoto")->isEnabled());
    // Edits pending for the old ticks are pushed before the ticks change.
    const int pushes = rig.photos->pushes;
    rig.photos->SetPendingEdit(true);
    rig.Click(2);
    QCOMPARE(rig.photos->pushes, pushes + 1);
    // The edit was made while photo 1 was ticked and must land there. Had the ticks changed first,
    // it would have gone to photo 2.
    QVERIFY(rig.photos->photos[1].modified);
    QVERIFY(!rig.photos->photos[2].modified);
  }

  void keysMoveFocusAndTick() {
    TRig rig(6);
    rig.grid().setFocus();
    rig.Click(1);
    rig.Key(Qt::Key_Right);
    QCOMPARE(rig.photos->Checked(), TTicks{2});
    // Down from photo 2 in three columns reaches photo 5, and with Shift everything between is
    // ticked in list order, not as a block of cells.
    rig.Key(Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(rig.photos->Checked(), (TTicks{2, 3, 4, 5}));
    // At the grid's edge a key cannot move the focus and changes nothing.
    rig.Key(Qt::Key_Down);
    QCOMPARE(rig.photos->Checked(), (TTicks{2, 3, 4, 5}));
    // Command-A selects all through the action.
    QTest::keyClick(&rig.grid(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(rig.photos->CheckedCount(), 6);
    QCOMPARE(rig.window->StatusText(0), QString("6/6"));
  }

  // The grid's Control keys act when pressed, as everywhere: Control may be
  // let go before the letter.
  void gridControlKeysActOnPress() {
    TRig rig(4);
    rig.grid().setFocus();
    rig.Click(1);
    // Press and release are sent apart. The ticks must be there after the press alone, and the
    // later release without Control must neither undo nor repeat it.
    QTest::keyPress(&rig.grid(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(rig.photos->CheckedCount(), 4);
    QTest::keyRelease(&rig.grid(), Qt::Key_A, Qt::NoModifier);
    QCOMPARE(rig.photos->CheckedCount(), 4);
    // Goes back to one ticked photo, so that Copy is enabled and the Delete at the end takes this
    // photo only.
    rig.Click(2);
    QVERIFY(!rig.window->CanPaste());
    QTest::keyPress(&rig.grid(), Qt::Key_C, Qt::ControlModifier);
    QVERIFY(rig.window->CanPaste());
    QTest::keyRelease(&rig.grid(), Qt::Key_C, Qt::NoModifier);
    // Delete in the grid removes the ticked photos.
    QTest::keyClick(&rig.grid(), Qt::Key_Delete);
    QCOMPARE(rig.photos->removed, std::vector<std::string>{"/photos/03.jpg"});
  }

  // Control+Home and Control+End reach the first and the last photo and tick
  // it as a plain move would; Home and End stay within the row.
  void controlHomeAndEndReachTheEnds() {
    TRig rig(10, 3);  // four rows, the last holds one photo
    rig.grid().setFocus();
    rig.Click(4);
    // Photo 4 sits in the middle of the second row, which holds photos 3 to 5, so End must stop at
    // 5 and Home at 3.
    rig.Key(Qt::Key_End);
    QCOMPARE(rig.photos->Checked(), TTicks{5});
    rig.Key(Qt::Key_Home);
    QCOMPARE(rig.photos->Checked(), TTicks{3});
    // The last row holds photo 9 and two empty cells. The focus must go to the last photo in
    // column 0, not to the last cell of the row.
    rig.Key(Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(rig.grid().FocusedRow(), 3);
    QCOMPARE(rig.grid().FocusedCol(), 0);
    QCOMPARE(rig.photos->Checked(), TTicks{9});
    // Moving the focus must also scroll: the whole cell has to end inside the viewport.
    QVERIFY(rig.grid().CellRect(0, 3).bottom() <= rig.grid().viewport()->height());
    rig.Key(Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(rig.photos->Checked(), TTicks{0});
    QCOMPARE(rig.grid().verticalScrollBar()->value(), 0);
    // With Shift the range runs from the anchor to the end.
    rig.Key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    // Control+Home left the anchor at photo 0, so the range covers all ten photos.
    QCOMPARE(rig.photos->Checked().size(), std::size_t{10});
  }

  void triggerSelectionKeepsTicks() {
    TRig rig(4);
    rig.Click(0);
    // From here on clicks and Shift clicks move the focus alone. The tick set before stays,
    // although the focus ends on photo 3, in row 1 and column 0.
    rig.settings.SetUseTriggerSelection(true);
    rig.Click(2);
    rig.Click(3, Qt::ShiftModifier);
    QCOMPARE(rig.photos->Checked(), TTicks{0});
    QCOMPARE(rig.grid().FocusedCol(), 0);
    QCOMPARE(rig.grid().FocusedRow(), 1);
  }

  void sliderKeepsFocusedPhoto() {
    TRig rig(12);
    rig.Click(10);
    rig.Click(11, Qt::ControlModifier);
    QCOMPARE(rig.photos->Checked(), (TTicks{10, 11}));
    // The last click held Control. Unless that is cleared, the focus move caused by the slider
    // would be taken as a Control click instead of a plain one, and photo 11 would not end up as
    // the only tick.
    rig.ReleaseModifiers();
    auto* slider = rig.window->findChild<QSlider*>("trbColCount");
    slider->setValue(5);
    QCOMPARE(rig.settings.ColCount(), 5);
    QCOMPARE(rig.grid().ColCount(), 5);
    // Twelve photos in five columns need three rows, the last one partly filled. Photo 11 moves to
    // row 2, column 1, since 2 * 5 + 1 = 11.
    QCOMPARE(rig.grid().RowCount(), 3);
    QCOMPARE(rig.grid().FocusedRow(), 2);
    QCOMPARE(rig.grid().FocusedCol(), 1);
    // The focused cell moved, which counts as a plain click on it.
    QTRY_COMPARE(rig.photos->Checked(), TTicks{11});
    // A cell is as high as it is wide plus the label, so a change of columns changes the row
    // height too, and with it every scroll position.
    QCOMPARE(rig.grid().RowHeight(),
             rig.grid().ColWidth() + kovra::ui::GetLabelHeight(rig.grid().fontMetrics()));
  }

  // After a column change the focused photo is in view, whatever the old and
  // new row heights.
  void sliderKeepsFocusedPhotoInView_data() {
    // Row heights grow when columns become fewer and shrink when they become more, so a scroll
    // position kept from before would show other photos. The rows cover both directions at the
    // end, in the middle and near the start.
    QTest::addColumn<int>("focused");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("last photo, fewer columns") << 29 << 3 << 2;
    QTest::newRow("last photo, one column") << 29 << 3 << 1;
    QTest::newRow("last photo, more columns") << 29 << 3 << 5;
    QTest::newRow("middle photo, fewer columns") << 14 << 5 << 2;
    QTest::newRow("middle photo, more columns") << 14 << 2 << 10;
    QTest::newRow("first row, one column") << 2 << 3 << 1;
  }

  void sliderKeepsFocusedPhotoInView() {
    QFETCH(int, focused);
    QFETCH(int, from);
    QFETCH(int, to);
    TRig rig(30, from);
    rig.Click(focused);
    rig.ReleaseModifiers();
    rig.window->findChild<QSlider*>("trbColCount")->setValue(to);
    rig.WaitSelectionDone();
    // Row and column give back the list index under the new column count: photo 29 in two columns
    // is row 14, column 1.
    QCOMPARE(rig.grid().FocusedRow() * to + rig.grid().FocusedCol(), focused);
    const QRect cell = rig.grid().CellRect(rig.grid().FocusedCol(), rig.grid().FocusedRow());
    // The centre must be visible in any case, even when one column makes a cell higher than the
    // view.
    QVERIFY2(rig.grid().viewport()->rect().contains(cell.center()),
             qPrintable(QStringLiteral("cell %1,%2 %3x%4 outside the view %5 high")
                            .arg(cell.x())
                            .arg(cell.y())
                            .arg(cell.width())
                            .arg(cell.height())
                            .arg(rig.grid().viewport()->height())));
    // Full visibility can be asked for only when the cell fits the view at all.
    if (cell.height() <= rig.grid().viewport()->height())
      QVERIFY(rig.grid().viewport()->rect().contains(cell));
  }

  void sliderWithFirstPhotoFocusedKeepsTicks() {
    // Photo 0 gets the focus last. It is in row 0 and column 0 with any number of columns, so the
    // slider does not move the focus and must not set off a plain click that would drop the tick
    // on photo 2.
    TRig rig(6);
    rig.Click(2);
    rig.Click(0, Qt::ControlModifier);
    rig.window->findChild<QSlider*>("trbColCount")->setValue(5);
    // Once any selection run that was due has happened, the ticks stand.
    QTRY_VERIFY(!rig.timer("tmrProcessSelection")->isActive());
    QCOMPARE(rig.photos->Checked(), (TTicks{0, 2}));
  }

  void sliderClickLeavesKeyboardFocusInGrid() {
    TRig rig(3);
    // Keyboard focus is given only inside an active window; without this wait hasFocus could fail
    // for reasons unrelated to the slider.
    QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
    rig.Click(0);
    QTRY_VERIFY(rig.grid().hasFocus());
    auto* slider = rig.window->findChild<QSlider*>("trbColCount");
    // A click near the right end of the slider moves its value; the check below makes sure of
    // that, since a click that missed would prove nothing about the focus.
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier,
                      QPoint(slider->width() - 3, slider->height() / 2));
    QVERIFY(slider->value() != 3);
    QVERIFY(rig.grid().hasFocus());
  }

  void addFolderOrderAndFiltering() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Covers an extension in capitals, the longer extension, another image type, a name that
    // merely contains .jpg, and capitals against small letters in the order.
    for (const char* name : {"b.JPG", "a.jpeg", "c.png", "C.jpg", "notes.jpg.bak"}) {
      QFile file(dir.filePath(name));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // A folder named like a photo: it must be neither added itself nor searched for the photo
    // inside it.
    QVERIFY(QDir(dir.path()).mkdir("d.jpg"));
    QFile nested(dir.filePath("d.jpg/e.jpg"));
    QVERIFY(nested.open(QIODevice::WriteOnly));

    TRig rig(0);
    rig.settings.SetLastLoadedFolder("/start/here");
    QString asked_title;
    QString asked_folder;
    auto* progress = rig.window->findChild<QProgressBar*>("pbrAdding");
    QStringList progress_seen;
    // Runs while a photo is being added, before that photo is counted. Three photos therefore show
    // 0/3, 1/3 and 2/3, and 3/3 is not seen here.
    rig.photos->on_add = [&] {
      progress_seen << (progress->isVisible() ? progress->text() : QString("hidden"));
    };
    kovra::ui::SetFolderChooser([&](QWidget*, const QString& title, const QString& folder) {
      asked_title = title;
      asked_folder = folder;
      return dir.path();
    });
    rig.action("actAddFromFolder")->trigger();
    // The chooser refers to local variables of this test, so it has to be replaced before they go
    // out of scope.
    kovra::ui::SetFolderChooser({});
    QCOMPARE(asked_title, QString("Select folder"));
    QCOMPARE(asked_folder, QString("/start/here"));
    // Sorted without regard to case: in plain byte order C.jpg would come before a.jpeg.
    const std::vector<std::string> expected{dir.filePath("a.jpeg").toStdString(),
                                            dir.filePath("b.JPG").toStdString(),
                                            dir.filePath("C.jpg").toStdString()};
    QCOMPARE(rig.photos->added, expected);
    QCOMPARE(QString::fromStdString(rig.settings.LastLoadedFolder()), dir.path());
    QCOMPARE(rig.window->StatusText(0), QString("0/3"));
    QCOMPARE(progress_seen, (QStringList{"0/3", "1/3", "2/3"}));
    QVERIFY(!progress->isVisible());
    QVERIFY(rig.photos->Checked().empty());
    QVERIFY(!rig.window->IsBusy());
  }

  void addFolderWithoutPhotosOrCancelled_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("no JPEG inside") << false;
    QTest::newRow("dialog cancelled") << true;
  }

  void addFolderWithoutPhotosOrCancelled() {
    QFETCH(bool, cancel);
    QTemporaryDir dir;
    QFile other(dir.filePath("x.png"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    TRig rig(0);
    rig.settings.SetLastLoadedFolder("/before");
    // An empty path is how the chooser reports that the user cancelled. In both rows nothing is
    // added, and the remembered folder must stay the old one.
    kovra::ui::SetFolderChooser(
        [&](QWidget*, const QString&, const QString&) { return cancel ? QString() : dir.path(); });
    rig.action("actAddFromFolder")->trigger();
    kovra::ui::SetFolderChooser({});
    QVERIFY(rig.photos->added.empty());
    QCOMPARE(rig.settings.LastLoadedFolder(), std::string("/before"));
  }

  void addFilesKeepsJpegsInChosenOrder() {
    TRig rig(0);
    kovra::ui::TOpenFileRequest request;
    kovra::ui::SetFilesChooser([&](QWidget*, const kovra::ui::TOpenFileRequest& asked) {
      request = asked;
      // The answer contains a PNG although the filter asks for JPEG files: the window must check
      // the names itself. The order chosen is kept, and the folder of the last photo is the one
      // remembered.
      return QStringList{"/one/x.png", "/one/y.JPG", "/two/z.jpeg"};
    });
    rig.action("actAddFromFile")->trigger();
    kovra::ui::SetFilesChooser({});
    QCOMPARE(request.title, QString("Open existing file"));
    QCOMPARE(request.filter, QString("JPEG Image File (*.jpg *.jpeg)"));
    QCOMPARE(rig.photos->added, (std::vector<std::string>{"/one/y.JPG", "/two/z.jpeg"}));
    QCOMPARE(rig.settings.LastLoadedFolder(), std::string("/two"));
    QCOMPARE(rig.window->StatusText(0), QString("0/2"));
  }

  void addingIsBusyAndGrowsRows() {
    TRig rig(12, 5);
    QCOMPARE(rig.grid().RowCount(), 3);
    // QVERIFY inside the callback leaves only the callback, and a callback that is not called
    // checks nothing. The count at the end, 1 + 3 = 4, proves that it ran for each photo added.
    int busy_checks = 0;
    rig.photos->on_add = [&] {
      ++busy_checks;
      QVERIFY(rig.window->IsBusy());
      QVERIFY(!rig.grid().SelectionAttached());
      for (QAction* action : rig.window->findChildren<QAction*>())
        QVERIFY(!action->isEnabled() || !action->objectName().startsWith("act"));
    };
    rig.window->AddFiles({"/more/13.jpg"});
    // Twelve photos in five columns leave three free cells in the third row, so the 13th needs no
    // new row. The next three make 16, one more than the 15 cells, and a fourth row appears.
    QCOMPARE(rig.grid().RowCount(), 3);
    rig.window->AddFiles({"/more/14.jpg", "/more/15.jpg", "/more/16.jpg"});
    QCOMPARE(rig.grid().RowCount(), 4);
    QCOMPARE(busy_checks, 4);
    QVERIFY(!rig.window->IsBusy());
    QVERIFY(rig.grid().SelectionAttached());
    QVERIFY(rig.action("actAddFromFile")->isEnabled());
  }

  void addingKeepsTicksAndAppends() {
    TRig rig(3);
    rig.Click(1);
    rig.window->AddFiles({"/more/a.jpg", "/photos/02.jpg"});  // the same file twice is allowed
    QCOMPARE(rig.photos->Count(), 5);
    QCOMPARE(rig.photos->photos[4].path, std::string("/photos/02.jpg"));
    QCOMPARE(rig.photos->Checked(), TTicks{1});
    QCOMPARE(rig.window->StatusText(0), QString("1/5"));
    QCOMPARE(rig.grid().FocusedCol(), 1);
  }

  // A damaged file is left out and every other one is added; one message
  // names each file left out with its reason.
  void addFolderAddsEveryReadableFile() {
    QTemporaryDir dir;
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg"}) {
      QFile file(dir.filePath(name));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    TRig rig(1);
    rig.settings.SetLastLoadedFolder("/before");
    // The fake list refuses this one path with a read error, so the test does not depend on what a
    // damaged JPEG looks like.
    rig.photos->fail_on = dir.filePath("2.jpg").toStdString();
    TAnswering answering(TDialogButton::Ok);
    rig.window->AddFolder(dir.path());
    QCOMPARE(rig.photos->Count(), 4);  // the first photo, 1.jpg, 3.jpg and 4.jpg
    // Index 0 is the photo added with the window and index 1 is 1.jpg. 3.jpg follows directly, so
    // the failed file left no gap in the list.
    QCOMPARE(rig.photos->photos[2].path, dir.filePath("3.jpg").toStdString());
    QCOMPARE(answering.asked.size(), std::size_t{1});
    QCOMPARE(answering.asked[0].kind, kovra::ui::TDialogKind::Error);
    QCOMPARE(answering.asked[0].text,
             "These files could not be added:\n" + dir.filePath("2.jpg") + ": Stream read error");
    // One failure does not count as a failed add: the folder is remembered because other photos in
    // it were added.
    QCOMPARE(QString::fromStdString(rig.settings.LastLoadedFolder()), dir.path());
    QCOMPARE(rig.window->StatusText(0), QString("0/4"));
    QVERIFY(!rig.window->IsBusy());
    QVERIFY(rig.grid().SelectionAttached());
    QCOMPARE(rig.grid().RowCount(), 2);
  }

  // Many failures: the first ten in the message, all of them in its details.
  void manyFailuresInOneMessage() {
    TRig rig(0);
    QStringList paths;
    for (int i = 0; i < 12; ++i)
      paths << QStringLiteral("/bad/%1.jpg").arg(i);
    rig.photos->fail_all = true;
    TAnswering answering(TDialogButton::Ok);
    rig.window->AddFiles(paths);
    QCOMPARE(answering.asked.size(), std::size_t{1});
    const QStringList lines = answering.asked[0].text.split('\n');
    QCOMPARE(lines.size(), 12);  // the heading, ten files, the ellipsis
    QCOMPARE(lines[1], QString("/bad/0.jpg: Stream read error"));
    QCOMPARE(lines[11], QString("\u2026"));
    // The details have one line per file and no heading, which also makes twelve; the shown text
    // has twelve because of its heading and ellipsis.
    QCOMPARE(answering.asked[0].details.split('\n').size(), 12);
    // Nothing was added, so no folder is remembered.
    QCOMPARE(rig.settings.LastLoadedFolder(), std::string());
  }

  // Cancel under the progress stops the adding and keeps the photos added so far.
  void addingCanBeCancelled() {
    QTemporaryDir dir;
    for (int i = 1; i <= 6; ++i) {
      QFile file(dir.filePath(QStringLiteral("%1.jpg").arg(i)));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    TRig rig(0);
    auto* cancel = rig.window->findChild<QPushButton*>("btnCancelAdding");
    QVERIFY(cancel != nullptr);
    QVERIFY(!cancel->isVisible());
    QList<bool> shown;
    rig.photos->on_add = [&] {
      shown << (cancel->isVisible() && cancel->isEnabled());
      // Two photos are in the list and the third is being added. The click is handled inside that
      // step, the third is still finished, and the stop takes effect before the fourth.
      if (rig.photos->added.size() == 2)
        QTest::mouseClick(cancel, Qt::LeftButton);
    };
    rig.window->AddFolder(dir.path());
    QCOMPARE(rig.photos->Count(), 3);  // the click lands while the third is added
    QCOMPARE(shown, (QList<bool>{true, true, true}));
    QVERIFY(!cancel->isVisible());
    QCOMPARE(rig.window->StatusText(0), QString("0/3"));
    QCOMPARE(QString::fromStdString(rig.settings.LastLoadedFolder()), dir.path());
    QVERIFY(!rig.window->IsBusy());
    // The next add starts afresh.
    rig.photos->on_add = nullptr;
    rig.window->AddFolder(dir.path());
    // All six files are added to the three kept, the same three included, so an earlier cancel is
    // not remembered.
    QCOMPARE(rig.photos->Count(), 9);
  }

  void droppedFilesAndFoldersAreAdded() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("inner"));
    QFile inside(dir.filePath("inner/b.jpg"));
    QVERIFY(inside.open(QIODevice::WriteOnly));
    TRig rig(0);
    QMimeData data;
    // A photo, a folder and a text file in one drop. The folder is replaced by the photos in it,
    // the text file is left out, and the order of the drop is kept. The loose paths need not
    // exist, as the fake list takes any name.
    data.setUrls({QUrl::fromLocalFile("/loose/a.jpg"), QUrl::fromLocalFile(dir.filePath("inner")),
                  QUrl::fromLocalFile("/loose/readme.txt")});
    // Scroll areas receive drag events on their viewport, so the events are sent there and not to
    // the grid itself.
    QWidget* target = rig.grid().viewport();
    const QPoint point = target->rect().center();
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    QCOMPARE(rig.photos->added,
             (std::vector<std::string>{"/loose/a.jpg", dir.filePath("inner/b.jpg").toStdString()}));
  }

  void removeAsksWhenTickedPhotoModified_data() {
    QTest::addColumn<TDialogButton>("answer");
    QTest::addColumn<int>("remaining");
    QTest::addColumn<QStringList>("saved");
    QTest::newRow("Cancel removes nothing") << TDialogButton::Cancel << 4 << QStringList{};
    QTest::newRow("No removes without saving") << TDialogButton::No << 2 << QStringList{};
    QTest::newRow("closing the question is No") << TDialogButton::None << 2 << QStringList{};
    QTest::newRow("Yes saves every modified photo first")
        << TDialogButton::Yes << 2 << QStringList{"/photos/02.jpg", "/photos/04.jpg"};
  }

  void removeAsksWhenTickedPhotoModified() {
    QFETCH(TDialogButton, answer);
    QFETCH(int, remaining);
    QFETCH(QStringList, saved);
    // Photos 0 and 1 are ticked and get removed, which leaves two of four. The question is due
    // because photo 1 is modified. Photo 3 is modified but stays, and Yes saves it as well.
    TRig rig(4);
    rig.Click(0);
    rig.Click(1, Qt::ControlModifier);
    rig.photos->photos[1].modified = true;  // ticked
    rig.photos->photos[3].modified = true;  // not ticked
    TAnswering answering(answer);
    rig.action("actRemove")->trigger();
    QCOMPARE(answering.asked.size(), std::size_t{1});
    const TQuestion& question = answering.asked[0];
    QCOMPARE(question.title, QString("Some metadata changed"));
    QCOMPARE(question.text, QString("Do you want to save changes?"));
    QCOMPARE(question.buttons, (std::vector<TDialogButton>{TDialogButton::Yes, TDialogButton::No,
                                                           TDialogButton::Cancel}));
    QCOMPARE(question.default_button, TDialogButton::Yes);
    QCOMPARE(rig.photos->Count(), remaining);
    QStringList written;
    for (const std::string& path : rig.photos->saved)
      written << QString::fromStdString(path);
    QCOMPARE(written, saved);
  }

  void removeWithoutChangesDoesNotAsk() {
    TRig rig(3);
    rig.Click(2);
    rig.photos->photos[0].modified = true;  // modified, but not ticked
    // Had a question been asked, Cancel would have kept the photo, so the removal itself also
    // shows that none was.
    TAnswering answering(TDialogButton::Cancel);
    rig.action("actRemove")->trigger();
    QVERIFY(answering.asked.empty());
    QCOMPARE(rig.photos->removed, (std::vector<std::string>{"/photos/03.jpg"}));
    QCOMPARE(rig.grid().RowCount(), 1);
  }

  // After Remove the status bar counts what is left and names the focused photo.
  void removeUpdatesTheStatusBar() {
    TRig rig(3);
    rig.Click(2);
    QCOMPARE(rig.window->StatusText(0), QString("1/3"));
    QCOMPARE(rig.window->StatusText(1), QString("/photos/03.jpg (1.5kB)"));
    rig.settings.SetUseTriggerSelection(true);  // nothing gets ticked after the removal
    rig.action("actRemove")->trigger();
    QCOMPARE(rig.window->StatusText(0), QString("0/2"));
    // The focus was on the third cell, which is empty after the removal, so it moves to the last
    // photo left.
    QCOMPARE(rig.window->StatusText(1), QString("/photos/02.jpg (1.5kB)"));
    rig.action("actSelectAll")->trigger();
    rig.action("actRemove")->trigger();
    QCOMPARE(rig.window->StatusText(0), QString("0/0"));
    // With no photo left there is none to name, so the second panel must be cleared and not keep
    // the last path.
    QCOMPARE(rig.window->StatusText(1), QString());
  }

  void removeMovesFocusToLastPhoto() {
    TRig rig(10, 5);
    rig.Click(7);
    rig.Click(8, Qt::ControlModifier);
    rig.Click(9, Qt::ControlModifier);
    // The focus move after the removal counts as a click. With Control still noted from the clicks
    // above it would not be a plain one.
    rig.ReleaseModifiers();
    rig.action("actRemove")->trigger();
    QCOMPARE(rig.photos->Count(), 7);
    QCOMPARE(rig.grid().RowCount(), 2);
    // Seven photos are left, and the focused cell of photo 9 is empty now. The focus goes to the
    // last photo, index 6, in row 1 and column 1 of five, and that photo is ticked.
    QCOMPARE(rig.grid().FocusedRow(), 1);
    QCOMPARE(rig.grid().FocusedCol(), 1);
    QTRY_COMPARE(rig.photos->Checked(), TTicks{6});
  }

  void removeKeepsFocusedCell() {
    TRig rig(10, 5);
    rig.Click(0);
    rig.Click(1, Qt::ControlModifier);
    rig.Click(2, Qt::ControlModifier);
    // With this setting on, the next click moves the focus to photo 4 and leaves the ticks on 0, 1
    // and 2, so the focused photo is not among those removed.
    rig.settings.SetUseTriggerSelection(true);
    rig.Click(4);
    rig.settings.SetUseTriggerSelection(false);
    rig.action("actRemove")->trigger();
    QCOMPARE(rig.photos->Count(), 7);
    QCOMPARE(rig.grid().FocusedCol(), 4);
    QCOMPARE(rig.grid().FocusedRow(), 0);
    QTRY_VERIFY(!rig.timer("tmrProcessSelection")->isActive());
    // The focus stays on cell 4, which still holds a photo. As it did not move, nothing is ticked.
    QVERIFY(rig.photos->Checked().empty());
    // With three photos gone from the front, cell 4 holds the one that had index 7.
    QCOMPARE(rig.photos->photos[4].path, std::string("/photos/08.jpg"));
  }

  void closeAsksAboutModifiedPhotos_data() {
    QTest::addColumn<TDialogButton>("answer");
    QTest::addColumn<bool>("pending_edit");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QStringList>("saved");
    QTest::newRow("Cancel keeps the window")
        << TDialogButton::Cancel << false << false << QStringList{};
    QTest::newRow("No closes without writing")
        << TDialogButton::No << false << true << QStringList{};
    QTest::newRow("Yes writes exactly the modified photos")
        << TDialogButton::Yes << false << true << QStringList{"/photos/01.jpg", "/photos/03.jpg"};
    QTest::newRow("an uncommitted edit counts for the ticked photo")
        << TDialogButton::Yes << true << true
        << QStringList{"/photos/01.jpg", "/photos/02.jpg", "/photos/03.jpg"};
  }

  void closeAsksAboutModifiedPhotos() {
    QFETCH(TDialogButton, answer);
    QFETCH(bool, pending_edit);
    QFETCH(bool, closes);
    QFETCH(QStringList, saved);
    TRig rig(3);
    rig.Click(1);
    rig.photos->photos[0].modified = true;
    rig.photos->photos[2].modified = true;
    // The ticked photo 1 is not marked as modified. An edit still waiting in the editor has to
    // reach it before the window decides what to save, or it would be lost on closing.
    rig.photos->SetPendingEdit(pending_edit);
    TAnswering answering(answer);
    // close returns false when the window refuses the close event, which is what Cancel must bring
    // about.
    QCOMPARE(rig.window->close(), closes);
    QCOMPARE(rig.window->isVisible(), !closes);
    QCOMPARE(answering.asked.size(), std::size_t{1});
    QStringList written;
    for (const std::string& path : rig.photos->saved)
      written << QString::fromStdString(path);
    QCOMPARE(written, saved);
    if (!closes)
      QCOMPARE(rig.photos->Checked(), TTicks{1});
  }

  // The save question's box is wide enough for its title as the window
  // frame shows it (bold, with the program's name appended), so it is not cut.
  void questionTitleNotCut() {
    TRig rig(2);
    rig.Click(1);
    rig.photos->photos[0].modified = true;
    int box_width = 0;
    QString frame_title;
    // This test installs no handler, so the real box opens and close does not return until it is
    // answered. Only a timer running inside the box's own event loop can look at it and press a
    // button.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible())
        return;
      // Measured on the visible box, before the click that closes it.
      box_width = box->width();
      frame_title = box->windowTitle() + " \u2014 " + QGuiApplication::applicationDisplayName();
      for (QAbstractButton* button : box->buttons())
        if (button->text() == "Cancel")
          button->click();
    });
    poll.start(20);
    QVERIFY(!rig.window->close());
    poll.stop();
    QCOMPARE(frame_title, QString("Some metadata changed \u2014 Kovra 1.5"));
    QFont bold = QApplication::font();
    bold.setBold(true);
    // The title alone in bold must fit, with 100 pixels to spare for the rest of the frame's title
    // bar.
    QVERIFY2(box_width >= QFontMetrics(bold).horizontalAdvance(frame_title) + 100,
             qPrintable(QString::number(box_width)));
  }

  // The platform appends the application's display name to a window title
  // that does not end with it; the main window's title stays "Kovra 1.5".
  void windowTitleWithoutAppendedName() {
    QGuiApplication::setApplicationDisplayName("Kovra");  // as the program sets it
    TRig rig(0);
    const QString title = rig.window->windowTitle();
    QCOMPARE(title, QString("Kovra 1.5"));
    // "Kovra 1.5" does not end with the "Kovra" set above, so this holds only because building the
    // window changes the display name to the full title.
    QVERIFY(title.endsWith(QGuiApplication::applicationDisplayName()));
  }

  // With SaveThumb on, closing writes the generated thumbnails while the
  // window still shows the count and the progress; then it closes.
  void closingWritesThumbnailsInView_data() {
    QTest::addColumn<bool>("save_thumb");
    QTest::addColumn<QString>("failing");
    QTest::newRow("SaveThumb off") << false << QString();
    QTest::newRow("SaveThumb on") << true << QString();
    QTest::newRow("one cannot be written") << true << QString("/photos/01.jpg");
  }

  void closingWritesThumbnailsInView() {
    QFETCH(bool, save_thumb);
    QFETCH(QString, failing);
    TRig rig(4);
    rig.settings.SetSaveThumb(save_thumb);
    // Three of four photos have a thumbnail to store, so the bar must run to 3, not to the number
    // of photos.
    rig.photos->photos[0].unsaved_thumbnail = true;
    rig.photos->photos[2].unsaved_thumbnail = true;
    rig.photos->photos[3].unsaved_thumbnail = true;
    rig.photos->fail_thumbnail_on = failing.toStdString();
    auto* bar = rig.window->findChild<QProgressBar*>("pbrAdding");
    QStringList seen;
    // The workers store in any order; the bar counts them as they end.
    QObject::connect(bar, &QProgressBar::valueChanged, rig.window.get(), [&](int value) {
      // Setting the bar up for a new run may report 0; only finished thumbnails are of interest.
      if (value <= 0)
        return;
      // Each entry reads visible, busy, value/maximum and the status text, for example "1 1 2/3
      // Thumbnails saved: 2". The leading ones prove that the window was still shown and busy at
      // that moment.
      seen << QStringLiteral("%1 %2 %3/%4 %5")
                  .arg(rig.window->isVisible())
                  .arg(rig.window->IsBusy())
                  .arg(value)
                  .arg(bar->maximum())
                  .arg(rig.window->StatusText(1));
    });
    TAnswering answering(TDialogButton::Ok);
    QVERIFY(rig.window->close());
    QVERIFY(!rig.window->isVisible());
    if (!save_thumb) {
      QVERIFY(rig.photos->ThumbnailsStored().empty());
      return;
    }
    if (failing.isEmpty()) {
      QCOMPARE(rig.photos->ThumbnailsStored(),
               (std::vector<std::string>{"/photos/01.jpg", "/photos/03.jpg", "/photos/04.jpg"}));
      QCOMPARE(seen, (QStringList{"1 1 1/3 Thumbnails saved: 1", "1 1 2/3 Thumbnails saved: 2",
                                  "1 1 3/3 Thumbnails saved: 3"}));
      QVERIFY(answering.asked.empty());
    } else {
      QCOMPARE(rig.photos->ThumbnailsStored(),
               (std::vector<std::string>{"/photos/03.jpg", "/photos/04.jpg"}));
      // A thumbnail that could not be written still moves the bar, so there are three steps, while
      // the text counts the two that were stored. The texts between are not compared, as the
      // failure may come at any step.
      QCOMPARE(seen.size(), 3);
      QCOMPARE(rig.window->StatusText(1), QString("Thumbnails saved: 2"));
      QCOMPARE(answering.asked.size(), std::size_t{1});
      QCOMPARE(answering.asked[0].text, QString("These thumbnails could not be saved:\n"
                                                "/photos/01.jpg: Cannot write \"/photos/01.jpg\""));
    }
  }

  // The cards' caption is the longest form that fits every card, the
  // shortest elided when even that does not fit.
  void cardCaptionsFit_data() {
    QTest::addColumn<int>("cols");
    QTest::addColumn<QString>("shown");  // empty: elided (to nothing when not even "…" fits)
    QTest::newRow("one column") << 1 << "6000x4000 (24.0MP)";
    QTest::newRow("three columns") << 3 << "6000x4000";
    QTest::newRow("six columns") << 6 << "";
    QTest::newRow("ten columns") << 10 << "";
  }

  void cardCaptionsFit() {
    QFETCH(int, cols);
    QFETCH(QString, shown);
    TRig rig(12, cols);
    // From longest to shortest; the checks below rely on this order, and on the last one being the
    // shortest.
    const QStringList forms{"6000x4000 (24.0MP)", "6000x4000", "24.0MP"};
    const QFontMetrics metrics = rig.grid().fontMetrics();
    const QString caption = rig.window->CardCaption(0);
    // The narrowest card keeps 20 px from the grid's edge and 10 px from its
    // neighbour; the text keeps 3 px on either side.
    const int room = rig.grid().ColWidth() - (cols == 1 ? 40 : 30) - 6;
    QVERIFY2(metrics.horizontalAdvance(caption) <= room, qPrintable(caption));
    if (shown.isEmpty()) {
      // The caption may be empty when not even the ellipsis fits. In either case the shortest form
      // must really be too wide, otherwise it was shortened for no reason.
      QVERIFY2(caption.isEmpty() || caption.endsWith(QChar(0x2026)), qPrintable(caption));
      QVERIFY(metrics.horizontalAdvance(forms.back()) > room);
    } else {
      QCOMPARE(caption, shown);
      // No longer form would have fitted.
      for (qsizetype longer = 0; longer < forms.indexOf(caption); ++longer)
        QVERIFY(metrics.horizontalAdvance(forms[longer]) > room);
    }
    // Cards at the edge and in the middle have different widths, yet the cards of the first row
    // must all use the same form.
    for (int index = 1; index < cols; ++index)
      QCOMPARE(rig.window->CardCaption(index), caption);
  }

  void closeWithoutChangesDoesNotAsk() {
    TRig rig(2);
    // Cancel would keep the window open, so a question asked by mistake would also make the close
    // fail.
    TAnswering answering(TDialogButton::Cancel);
    QVERIFY(rig.window->close());
    QVERIFY(answering.asked.empty());
  }

  void savingShowsRunningCount_data() {
    QTest::addColumn<bool>("by_command");
    QTest::newRow("close question") << false;
    QTest::newRow("Save command") << true;
  }

  void savingShowsRunningCount() {
    QFETCH(bool, by_command);
    TRig rig(3);
    rig.Click(1);
    for (auto& photo : rig.photos->photos)
      photo.modified = true;
    QStringList seen;
    QList<int> bar_values;
    auto* bar = rig.window->findChild<QProgressBar*>("pbrAdding");
    // Called after the window has shown each step. A hidden bar is noted as -1, so the comparison
    // with 1, 2, 3 also proves that it was visible throughout.
    rig.photos->after_progress = [&] {
      seen << rig.window->StatusText(1);
      bar_values << (bar->isVisible() ? bar->value() : -1);
    };
    TAnswering answering(TDialogButton::Yes);
    if (by_command)
      rig.action("actSave")->trigger();
    else
      QVERIFY(rig.window->close());
    QCOMPARE(seen, (QStringList{"Files saved: 1", "Files saved: 2", "Files saved: 3"}));
    QCOMPARE(bar_values, (QList<int>{1, 2, 3}));
    QCOMPARE(bar->maximum(), 3);
    QVERIFY(!bar->isVisible());
    // After the close question the window is gone, so only the Save command has a status panel
    // left to restore.
    if (!by_command)
      return;
    // Five seconds later the panel shows the focused photo again.
    QTimer* cleaning = rig.timer("tmrStatusBarCleaning");
    QVERIFY(cleaning->isActive());
    QCOMPARE(cleaning->interval(), 5000);
    // The cleaning timer takes five seconds, which is also the default limit of the polling
    // macros; a longer limit is needed for this to pass.
    QTRY_COMPARE_WITH_TIMEOUT(rig.window->StatusText(1), QString("/photos/02.jpg"), 7000);
  }

  void cellHintListsMissingData() {
    TRig rig(4);
    // Photo 1 lacks texts and category, photo 2 the category alone, and photos 0 and 3 lack
    // nothing.
    rig.photos->photos[1].complete = false;
    rig.photos->photos[1].known_category = false;
    rig.photos->photos[2].known_category = false;
    const auto hint_of = [&](int index) {
      // A tooltip does not vanish at once. Without the wait, the hint of the cell before could be
      // taken for this one's, and a cell without a hint would seem to have one.
      QToolTip::hideText();
      (void)QTest::qWaitFor([] { return !QToolTip::isVisible(); });
      const QPoint point = rig.CellCentre(index);
      // Sent directly to the viewport, so the test need not hover and wait for the tooltip delay.
      // The local point picks the cell, the global one places the hint.
      QHelpEvent help(QEvent::ToolTip, point, rig.grid().viewport()->mapToGlobal(point));
      QCoreApplication::sendEvent(rig.grid().viewport(), &help);
      return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(hint_of(0), QString());
    QCOMPARE(hint_of(1), QString("Headline is empty.\nKeywords is empty.\nCategory not set."));
    QCOMPARE(hint_of(2), QString("Category not set."));
    QCOMPARE(hint_of(5), QString());  // empty cell
  }

  void thumbnailsAreDecodedOncePerPhoto() {
    TRig rig(30, 3);
    std::map<int, int> reads;
    auto& grid = rig.grid();
    for (int pass = 0; pass < 3; ++pass) {
      // Steps of half a row bring every row into view, and the three passes bring each back again,
      // so a picture that was not kept would be read more than once.
      for (int value = 0; value <= grid.verticalScrollBar()->maximum();
           value += grid.RowHeight() / 2) {
        grid.verticalScrollBar()->setValue(value);
        // repaint draws at once, whereas update would merge several scroll steps into one
        // painting.
        grid.viewport()->repaint();
      }
    }
    QCOMPARE(rig.photos->thumbnail_reads, 30);
    // After a removal the remaining photos keep their decoded pictures.
    rig.Click(0);
    rig.action("actRemove")->trigger();
    grid.verticalScrollBar()->setValue(0);
    grid.viewport()->repaint();
    // The removal moves each remaining photo down by one index. Pictures kept by index would now
    // be wrong or read again, so the count must still be 30.
    QCOMPARE(rig.photos->thumbnail_reads, 30);
  }
};

// Creates the QApplication the widgets need and runs the private slots. The class is declared in a
// source file, so moc's output has to be included after it, or its meta-object would be missing at
// link time.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
