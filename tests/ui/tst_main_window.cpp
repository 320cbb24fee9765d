// The main window driven as a user would: actions enabling, ticking by
// clicks and keys, the column slider, adding, removing and closing.
#include <QAction>
#include <QCheckBox>
#include <QHelpEvent>
#include <QLabel>
#include <QProgressBar>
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
  kovra::TKovraSettings settings;
  TFakePhotoList* photos = nullptr;
  std::unique_ptr<TfrmMain> window;

  explicit TRig(int count, int cols = 3) {
    settings.LoadEmptyItemsFromDefaults();
    settings.SetColCount(cols);
    auto list = std::make_unique<TFakePhotoList>();
    photos = list.get();
    window = std::make_unique<TfrmMain>(settings, std::move(list));
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
      qFatal("window not exposed");
    QStringList paths;
    for (int i = 1; i <= count; ++i)
      paths << QStringLiteral("/photos/%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
    if (count > 0)
      window->AddFiles(paths);
  }

  kovra::ui::TDrawGrid& grid() { return window->Grid(); }
  QTimer* timer(const char* name) { return window->findChild<QTimer*>(name); }
  QAction* action(const QString& name) { return window->findChild<QAction*>(name); }

  void WaitSelectionDone() { QTRY_VERIFY(!timer("tmrProcessSelection")->isActive()); }

  QPoint CellCentre(int index) {
    const int cols = grid().ColCount();
    const int row = index / cols;
    QScrollBar* bar = grid().verticalScrollBar();
    bar->setValue(row * grid().RowHeight());
    return grid().CellRect(index % cols, row).center();
  }

  void Click(int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, modifiers, CellCentre(index));
    WaitSelectionDone();
  }
  // The application tracks the modifiers of the last input event; a plain
  // click elsewhere stands for the user letting go of the keys.
  void ReleaseModifiers() {
    QTest::mouseClick(window->findChild<QWidget*>("panDataClient"), Qt::LeftButton);
  }
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&grid(), static_cast<Qt::Key>(key), modifiers);
    WaitSelectionDone();
  }
};

// Answers every question with one button and keeps what was asked.
struct TAnswering {
  std::vector<TQuestion> asked;
  TDialogButton answer;
  kovra::ui::TQuestionHandler previous;
  explicit TAnswering(TDialogButton with) : answer(with) {
    previous = kovra::ui::SetQuestionHandler([this](QWidget*, const TQuestion& question) {
      asked.push_back(question);
      return question.kind == kovra::ui::TDialogKind::Error ? TDialogButton::Ok : answer;
    });
  }
  ~TAnswering() { kovra::ui::SetQuestionHandler(previous); }
};

using TTicks = std::set<int>;

struct TClickStep {
  int index;
  Qt::KeyboardModifiers modifiers;
};

}  // namespace

Q_DECLARE_METATYPE(QList<TClickStep>)
Q_DECLARE_METATYPE(TTicks)
Q_DECLARE_METATYPE(TDialogButton)

class TestMainWindow : public QObject {
  Q_OBJECT

 private slots:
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
    QTRY_VERIFY(!rig.window->findChild<QCheckBox*>("chkMainPhoto")->isEnabled());
    auto* slider = rig.window->findChild<QSlider*>("trbColCount");
    QCOMPARE(slider->minimum(), 1);
    QCOMPARE(slider->maximum(), 10);
    QCOMPARE(slider->value(), 3);
  }

  // Captions beside the toolbar icons only while every caption fits whole.
  void toolbarCaptionsNeverClipped() {
    TRig rig(0);
    const auto buttons =
        rig.window->findChild<QWidget*>("panToolbar")->findChildren<QToolButton*>();
    QCOMPARE(buttons.size(), 10);
    for (const auto& [width, style] :
         {std::pair{1800, Qt::ToolButtonTextBesideIcon}, std::pair{800, Qt::ToolButtonIconOnly}}) {
      rig.window->resize(width, 610);
      QTRY_COMPARE(buttons.front()->toolButtonStyle(), style);
      for (QToolButton* button : buttons) {
        QCOMPARE(button->toolButtonStyle(), style);
        QTRY_VERIFY2(button->width() >= button->sizeHint().width(),
                     qPrintable(button->objectName()));
      }
    }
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
    TfrmMain window(settings, std::make_unique<TFakePhotoList>());
    QCOMPARE(settings.ColCount(), used);
    QCOMPARE(window.Grid().ColCount(), used);
    QCOMPARE(window.findChild<QSlider*>("trbColCount")->value(), used);
  }

  void actionCaptionsAndImages() {
    TRig rig(0);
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
      QCOMPARE(action->text(), caption_image.first);
      QCOMPARE(action->property("imageIndex").toInt(), caption_image.second);
      QVERIFY(!action->icon().isNull());
      QVERIFY(action->shortcut().isEmpty());
    }
  }

  void actionsEnabling_data() {
    QTest::addColumn<int>("loaded");
    QTest::addColumn<TTicks>("ticked");
    QTest::addColumn<bool>("multi");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QStringList>("enabled");
    const QStringList always{"actAddFromFolder", "actAddFromFile", "actExit",    "actSettings",
                             "actAbout",         "actDataCopy",    "actDataCut", "actDataPaste"};
    QTest::newRow("empty list") << 0 << TTicks{} << false << false << always;
    QTest::newRow("one photo, not ticked")
        << 1 << TTicks{} << false << false
        << always + QStringList{"actSelectAll", "actInvertSelection"};
    QTest::newRow("one photo, ticked")
        << 1 << TTicks{0} << false << false
        << always + QStringList{"actRemove", "actSelectNone", "actInvertSelection",
                                "actCopy",   "actSave",       "actUpload"};
    QTest::newRow("two of three ticked, values differ")
        << 3 << TTicks{0, 2} << true << false
        << always + QStringList{"actRemove",          "actSelectAll", "actSelectNone",
                                "actInvertSelection", "actSave",      "actUpload"};
    QTest::newRow("busy with ticks") << 3 << TTicks{1} << false << true << QStringList{};
  }

  void actionsEnabling() {
    QFETCH(int, loaded);
    QFETCH(TTicks, ticked);
    QFETCH(bool, multi);
    QFETCH(bool, busy);
    QFETCH(QStringList, enabled);
    TRig rig(loaded);
    for (int index : ticked)
      rig.photos->photos[index].checked = true;
    rig.photos->SetMultipleValues(multi);
    rig.window->SetActionsAccess(busy);
    for (QAction* action : rig.window->findChildren<QAction*>()) {
      if (!action->objectName().startsWith("act"))
        continue;
      QVERIFY2(action->isEnabled() == enabled.contains(action->objectName()),
               qPrintable(action->objectName()));
    }
  }

  void clicksTick_data() {
    QTest::addColumn<QList<TClickStep>>("steps");
    QTest::addColumn<TTicks>("ticked");
    QTest::addColumn<int>("anchor");
    const auto none = Qt::NoModifier;
    const auto command = Qt::ControlModifier;
    const auto shift = Qt::ShiftModifier;
    QTest::newRow("plain click") << QList<TClickStep>{{2, none}} << TTicks{2} << 2;
    QTest::newRow("plain click replaces ticks")
        << QList<TClickStep>{{1, none}, {3, none}} << TTicks{3} << 3;
    QTest::newRow("command adds") << QList<TClickStep>{{1, none}, {4, command}} << TTicks{1, 4}
                                  << 4;
    QTest::newRow("shift ranges from the last click, unticking the rest")
        << QList<TClickStep>{{0, none}, {4, command}, {2, shift}} << TTicks{2, 3, 4} << 2;
    QTest::newRow("shift from the start anchor")
        << QList<TClickStep>{{2, shift}} << TTicks{0, 1, 2} << 2;
    QTest::newRow("command on the focused ticked photo unticks it")
        << QList<TClickStep>{{3, none}, {3, command}} << TTicks{} << 3;
    QTest::newRow("plain click on it again ticks only it")
        << QList<TClickStep>{{1, none}, {3, command}, {3, command}, {3, none}} << TTicks{3} << 3;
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
    QCOMPARE(rig.window->StatusText(0), QStringLiteral("%1/5").arg(ticked.size()));
  }

  void clickShowsFocusedPhotoAndEnablesEditor() {
    TRig rig(3);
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
    QVERIFY(rig.photos->photos[1].modified);
    QVERIFY(!rig.photos->photos[2].modified);
  }

  void keysMoveFocusAndTick() {
    TRig rig(6);
    rig.grid().setFocus();
    rig.Click(1);
    rig.Key(Qt::Key_Right);
    QCOMPARE(rig.photos->Checked(), TTicks{2});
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

  void triggerSelectionKeepsTicks() {
    TRig rig(4);
    rig.Click(0);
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
    rig.ReleaseModifiers();
    auto* slider = rig.window->findChild<QSlider*>("trbColCount");
    slider->setValue(5);
    QCOMPARE(rig.settings.ColCount(), 5);
    QCOMPARE(rig.grid().ColCount(), 5);
    QCOMPARE(rig.grid().RowCount(), 3);
    QCOMPARE(rig.grid().FocusedRow(), 2);
    QCOMPARE(rig.grid().FocusedCol(), 1);
    // The focused cell moved, which counts as a plain click on it.
    QTRY_COMPARE(rig.photos->Checked(), TTicks{11});
    QCOMPARE(rig.grid().RowHeight(),
             rig.grid().ColWidth() + kovra::ui::GetLabelHeight(rig.grid().fontMetrics()));
  }

  void sliderWithFirstPhotoFocusedKeepsTicks() {
    TRig rig(6);
    rig.Click(2);
    rig.Click(0, Qt::ControlModifier);
    rig.window->findChild<QSlider*>("trbColCount")->setValue(5);
    QTest::qWait(30);  // a selection run would be due by now
    QVERIFY(!rig.timer("tmrProcessSelection")->isActive());
    QCOMPARE(rig.photos->Checked(), (TTicks{0, 2}));
  }

  void sliderClickLeavesKeyboardFocusInGrid() {
    TRig rig(3);
    QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
    rig.Click(0);
    QTRY_VERIFY(rig.grid().hasFocus());
    auto* slider = rig.window->findChild<QSlider*>("trbColCount");
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier,
                      QPoint(slider->width() - 3, slider->height() / 2));
    QVERIFY(slider->value() != 3);
    QVERIFY(rig.grid().hasFocus());
  }

  void addFolderOrderAndFiltering() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char* name : {"b.JPG", "a.jpeg", "c.png", "C.jpg", "notes.jpg.bak"}) {
      QFile file(dir.filePath(name));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(dir.path()).mkdir("d.jpg"));
    QFile nested(dir.filePath("d.jpg/e.jpg"));
    QVERIFY(nested.open(QIODevice::WriteOnly));

    TRig rig(0);
    rig.settings.SetLastLoadedFolder("/start/here");
    QString asked_title;
    QString asked_folder;
    auto* progress = rig.window->findChild<QProgressBar*>("pbrAdding");
    QStringList progress_seen;
    rig.photos->on_add = [&] {
      progress_seen << (progress->isVisible() ? progress->text() : QString("hidden"));
    };
    kovra::ui::SetFolderChooser([&](QWidget*, const QString& title, const QString& folder) {
      asked_title = title;
      asked_folder = folder;
      return dir.path();
    });
    rig.action("actAddFromFolder")->trigger();
    kovra::ui::SetFolderChooser({});
    QCOMPARE(asked_title, QString("Select folder"));
    QCOMPARE(asked_folder, QString("/start/here"));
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
      return QStringList{"/one/x.png", "/one/y.JPG", "/two/z.jpeg"};
    });
    rig.action("actAddFromFile")->trigger();
    kovra::ui::SetFilesChooser({});
    QCOMPARE(request.title, QString("Open existing file"));
    QVERIFY(request.filter.contains("*.jpg *.jpeg"));
    QCOMPARE(rig.photos->added, (std::vector<std::string>{"/one/y.JPG", "/two/z.jpeg"}));
    QCOMPARE(rig.settings.LastLoadedFolder(), std::string("/two"));
    QCOMPARE(rig.window->StatusText(0), QString("0/2"));
  }

  void addingIsBusyAndGrowsRows() {
    TRig rig(12, 5);
    QCOMPARE(rig.grid().RowCount(), 3);
    int busy_checks = 0;
    rig.photos->on_add = [&] {
      ++busy_checks;
      QVERIFY(rig.window->IsBusy());
      QVERIFY(!rig.grid().SelectionAttached());
      for (QAction* action : rig.window->findChildren<QAction*>())
        QVERIFY(!action->isEnabled() || !action->objectName().startsWith("act"));
    };
    rig.window->AddFiles({"/more/13.jpg"});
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

  void addFolderStopsAtUnreadableFile() {
    QTemporaryDir dir;
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg"}) {
      QFile file(dir.filePath(name));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    TRig rig(1);
    rig.settings.SetLastLoadedFolder("/before");
    const QString status_before = rig.window->StatusText(0);
    rig.photos->fail_on = dir.filePath("2.jpg").toStdString();
    TAnswering answering(TDialogButton::Ok);
    rig.window->AddFolder(dir.path());
    QCOMPARE(rig.photos->added.size(), std::size_t{2});  // the first photo and 1.jpg
    QCOMPARE(answering.asked.size(), std::size_t{1});
    QCOMPARE(answering.asked[0].kind, kovra::ui::TDialogKind::Error);
    QCOMPARE(answering.asked[0].text, QString("Stream read error"));
    QCOMPARE(rig.settings.LastLoadedFolder(), std::string("/before"));
    QCOMPARE(rig.window->StatusText(0), status_before);
    QVERIFY(!rig.window->IsBusy());
    QVERIFY(rig.grid().SelectionAttached());
    QCOMPARE(rig.grid().RowCount(), 1);
  }

  void droppedFilesAndFoldersAreAdded() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("inner"));
    QFile inside(dir.filePath("inner/b.jpg"));
    QVERIFY(inside.open(QIODevice::WriteOnly));
    TRig rig(0);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/loose/a.jpg"), QUrl::fromLocalFile(dir.filePath("inner")),
                  QUrl::fromLocalFile("/loose/readme.txt")});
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
    TAnswering answering(TDialogButton::Cancel);
    rig.action("actRemove")->trigger();
    QVERIFY(answering.asked.empty());
    QCOMPARE(rig.photos->removed, (std::vector<std::string>{"/photos/03.jpg"}));
    QCOMPARE(rig.grid().RowCount(), 1);
  }

  void removeMovesFocusToLastPhoto() {
    TRig rig(10, 5);
    rig.Click(7);
    rig.Click(8, Qt::ControlModifier);
    rig.Click(9, Qt::ControlModifier);
    rig.ReleaseModifiers();
    rig.action("actRemove")->trigger();
    QCOMPARE(rig.photos->Count(), 7);
    QCOMPARE(rig.grid().RowCount(), 2);
    QCOMPARE(rig.grid().FocusedRow(), 1);
    QCOMPARE(rig.grid().FocusedCol(), 1);
    QTRY_COMPARE(rig.photos->Checked(), TTicks{6});
  }

  void removeKeepsFocusedCell() {
    TRig rig(10, 5);
    rig.Click(0);
    rig.Click(1, Qt::ControlModifier);
    rig.Click(2, Qt::ControlModifier);
    rig.settings.SetUseTriggerSelection(true);
    rig.Click(4);
    rig.settings.SetUseTriggerSelection(false);
    rig.action("actRemove")->trigger();
    QCOMPARE(rig.photos->Count(), 7);
    QCOMPARE(rig.grid().FocusedCol(), 4);
    QCOMPARE(rig.grid().FocusedRow(), 0);
    QTest::qWait(30);
    QVERIFY(rig.photos->Checked().empty());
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
    rig.photos->SetPendingEdit(pending_edit);
    TAnswering answering(answer);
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

  void closeWithoutChangesDoesNotAsk() {
    TRig rig(2);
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
    if (!by_command)
      return;
    // Five seconds later the panel shows the focused photo again.
    QTimer* cleaning = rig.timer("tmrStatusBarCleaning");
    QVERIFY(cleaning->isActive());
    QCOMPARE(cleaning->interval(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.window->StatusText(1), QString("/photos/02.jpg"), 7000);
  }

  void cellHintListsMissingData() {
    TRig rig(4);
    rig.photos->photos[1].complete = false;
    rig.photos->photos[1].known_category = false;
    rig.photos->photos[2].known_category = false;
    const auto hint_of = [&](int index) {
      QToolTip::hideText();
      (void)QTest::qWaitFor([] { return !QToolTip::isVisible(); });
      const QPoint point = rig.CellCentre(index);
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
      for (int value = 0; value <= grid.verticalScrollBar()->maximum();
           value += grid.RowHeight() / 2) {
        grid.verticalScrollBar()->setValue(value);
        grid.viewport()->repaint();
      }
    }
    QCOMPARE(rig.photos->thumbnail_reads, 30);
    // After a removal the remaining photos keep their decoded pictures.
    rig.Click(0);
    rig.action("actRemove")->trigger();
    grid.verticalScrollBar()->setValue(0);
    grid.viewport()->repaint();
    QCOMPARE(rig.photos->thumbnail_reads, 30);
  }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
