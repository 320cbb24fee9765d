// Photos and folders named from outside the window: which arguments are
// paths, how they reach the window (as Add file and Add folder add them, only
// when the window is free), and the application icon the windows carry.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fake_photo_list.h"
#include "kovra_build_config.h"
#include "settings/kovra_settings.h"
#include "ui/kovra_app_icon.h"
#include "ui/kovra_draw_grid.h"
#include "ui/kovra_path_opener.h"
#include "ui/kovra_program_args.h"
#include "ui/main.h"

using kovra::test::TFakePhotoList;
using kovra::ui::ParseProgramArguments;
using kovra::ui::TfrmMain;
using kovra::ui::TPathOpener;

namespace {

void Touch(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    qFatal("cannot create %s", qPrintable(path));
}

std::vector<std::string> Strings(const QStringList& paths) {
  std::vector<std::string> out;
  for (const QString& path : paths)
    out.push_back(path.toStdString());
  return out;
}

}  // namespace

class TestOpenPaths : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  kovra::TKovraSettings settings_{"en"};
  TFakePhotoList* photos_ = nullptr;
  std::unique_ptr<TfrmMain> window_;

  QString Path(const QString& name) const { return dir_.filePath(name); }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    settings_.LoadEmptyItemsFromDefaults();
    Touch(Path("a.jpg"));
    Touch(Path("notes.txt"));
    QVERIFY(QDir(dir_.path()).mkdir("folder"));
    Touch(Path("folder/y.JPG"));
    Touch(Path("folder/x.jpeg"));
    Touch(Path("folder/readme.md"));
  }

  void init() {
    auto list = std::make_unique<TFakePhotoList>();
    photos_ = list.get();
    window_ = std::make_unique<TfrmMain>(settings_, std::move(list));
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }

  void cleanup() { window_.reset(); }

  void argumentsThatArePaths_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("unknown");
    QTest::addColumn<bool>("help");
    QTest::addColumn<bool>("version");
    const QStringList none;
    QTest::newRow("relative and absolute, in order")
        << QStringList{"b.jpg", "/photos/../photos/a.jpg", "sub/./c.jpg"}
        << QStringList{"/work/b.jpg", "/photos/a.jpg", "/work/sub/c.jpg"} << none << false << false;
    QTest::newRow("language switches and their values")
        << QStringList{"-l", "ru", "--LANG", "en", "--Lang=de", "a.jpg"}
        << QStringList{"/work/a.jpg"} << none << false << false;
    QTest::newRow("-l as the last argument")
        << QStringList{"a.jpg", "-l"} << QStringList{"/work/a.jpg"} << none << false << false;
    QTest::newRow("administrator switch in its three forms")
        << QStringList{"-FieldTechView", "/fieldtechview", "\\FIELDTECHVIEW", "a.jpg"}
        << QStringList{"/work/a.jpg"} << none << false << false;
    QTest::newRow("everything after -- is a path")
        << QStringList{"--", "-l", "--help", "-x.jpg"}
        << QStringList{"/work/-l", "/work/--help", "/work/-x.jpg"} << none << false << false;
    QTest::newRow("file address") << QStringList{"file:///photos/a%20b.jpg"}
                                  << QStringList{"/photos/a b.jpg"} << none << false << false;
    QTest::newRow("unknown options are set aside")
        << QStringList{"--frobnicate", "-x", "a.jpg", ""} << QStringList{"/work/a.jpg"}
        << QStringList{"--frobnicate", "-x"} << false << false;
    QTest::newRow("help and version")
        << QStringList{"-h", "--version"} << none << none << true << true;
  }

  void argumentsThatArePaths() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, paths);
    QFETCH(QStringList, unknown);
    QFETCH(bool, help);
    QFETCH(bool, version);
    const kovra::ui::TProgramArguments parsed = ParseProgramArguments(arguments, "/work");
    QCOMPARE(parsed.paths, paths);
    QCOMPARE(parsed.unknown_options, unknown);
    QCOMPARE(parsed.help, help);
    QCOMPARE(parsed.version, version);
  }

  void versionIsTheProjectVersion() {
    QCOMPARE(kovra::ui::ProgramVersionText(), QString("kovra %1\n").arg(kovra::build::kVersion));
    QVERIFY(QString(kovra::build::kVersion).contains(QRegularExpression("^\\d+\\.\\d+")));
  }

  // Files as Add file takes them (JPEG files only), then each folder as Add
  // folder takes it (its JPEG files in name order).
  void pathsAreAddedLikeAddFileAndAddFolder() {
    TPathOpener opener(*window_);
    opener.Open({Path("folder"), Path("notes.txt"), Path("a.jpg")});
    QVERIFY(photos_->added.empty());  // from the event loop, not inside Open
    QTRY_COMPARE(photos_->added,
                 Strings({Path("a.jpg"), Path("folder/x.jpeg"), Path("folder/y.JPG")}));
    QCOMPARE(QString::fromStdString(settings_.LastLoadedFolder()), Path("folder"));
  }

  void pathsWaitWhileTheWindowIsBusy() {
    TPathOpener opener(*window_);
    window_->SetActionsAccess(true);
    opener.Open({Path("a.jpg")});
    QVERIFY(!opener.TryOpenPending());
    QVERIFY(photos_->added.empty());
    window_->SetActionsAccess(false);
    QTRY_COMPARE(photos_->added, Strings({Path("a.jpg")}));
    QVERIFY(opener.TryOpenPending());  // nothing left
    QCOMPARE(photos_->added.size(), std::size_t(1));
  }

  void pathsWaitForAnOpenDialog() {
    TPathOpener opener(*window_);
    QDialog dialog(window_.get());
    dialog.setModal(true);
    dialog.show();
    QTRY_VERIFY(QApplication::activeModalWidget() == &dialog);
    opener.Open({Path("a.jpg")});
    opener.Open({Path("folder")});
    QVERIFY(!opener.TryOpenPending());
    QVERIFY(photos_->added.empty());
    dialog.close();
    QTRY_COMPARE(photos_->added,
                 Strings({Path("a.jpg"), Path("folder/x.jpeg"), Path("folder/y.JPG")}));
  }

  // Paths that arrive while photos are being added (the adding lets the event
  // loop run after every photo) are added after that adding, not inside it.
  void pathsArrivingDuringAddingWaitForIt() {
    TPathOpener opener(*window_);
    bool queued = false;
    photos_->on_add = [&] {
      if (!std::exchange(queued, true))
        opener.Open({Path("a.jpg")});
      // The window is busy while it adds.
      QVERIFY2(window_->IsBusy(), "adding runs in the busy state");
    };
    opener.Open({Path("folder")});
    QTRY_COMPARE(photos_->added,
                 Strings({Path("folder/x.jpeg"), Path("folder/y.JPG"), Path("a.jpg")}));
  }

  // As the Add commands do, adding from outside first commits what the user
  // was typing into the ticked photos.
  void typedTextIsCommittedFirst() {
    window_->AddFiles({"/photos/1.jpg"});
    QApplication::setActiveWindow(window_.get());
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QTest::mouseClick(window_->Grid().viewport(), Qt::LeftButton, Qt::NoModifier,
                      window_->Grid().CellRect(0, 0).center());
    QTRY_COMPARE(photos_->Checked(), std::set<int>{0});
    auto* field = window_->findChild<QPlainTextEdit*>("memHeadLineEng");
    QTRY_VERIFY(field->isEnabled());
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClicks(field, "Fire");
    const int pushes = photos_->pushes;

    TPathOpener opener(*window_);
    opener.Open({Path("a.jpg")});
    QTRY_COMPARE(photos_->added.size(), std::size_t(2));
    QCOMPARE(photos_->added.back(), Path("a.jpg").toStdString());
    QCOMPARE(photos_->pushes, pushes + 1);
  }

  void applicationIconHasTheInstalledSizes() {
    const QIcon icon = kovra::ui::ApplicationIcon();
    QVERIFY(!icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
      QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
      QCOMPARE(icon.pixmap(QSize(size, size)).size(), QSize(size, size));
    }
    // Not a blank square: the picture has transparent corners and an opaque middle.
    const QImage image = icon.pixmap(QSize(256, 256)).toImage();
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(128, 128)), 255);
  }
};

QTEST_MAIN(TestOpenPaths)
#include "tst_open_paths.moc"
