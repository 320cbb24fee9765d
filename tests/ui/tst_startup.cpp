// Start and stop as the program does them, against a real configuration file
// in a temporary XDG_CONFIG_HOME: first start, geometry stored and restored,
// and a maximised window keeping its normal geometry.
#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <memory>

#include "base/kovra_process.h"
#include "fake_photo_list.h"
#include "settings/kovra_language.h"
#include "settings/kovra_settings.h"
#include "ui/kovra_draw_grid.h"
#include "ui/kovra_startup.h"
#include "ui/main.h"

using kovra::GlobalSettings;
using kovra::ui::TfrmMain;

namespace {

// Names both the folder and the file, so the configuration ends up in
// kovra-startup-test/kovra-startup-test.cfg under XDG_CONFIG_HOME.
constexpr const char* kAppName = "kovra-startup-test";

// One run of the program: settings up, the window shown, then torn down in
// the program's order when the run goes out of scope.
struct TRun {
  // Built from *GlobalSettings, so the settings must be up before it is made, and it must be gone
  // before they are torn down.
  std::unique_ptr<TfrmMain> window;
  // with_language: the interface language is chosen as the program does it,
  // from the arguments, the environment and the stored setting.
  explicit TRun(bool with_language = false) {
    // The settings are initialised inside the callback, because the stored language is needed to
    // make the choice. GlobalSettings must be set by the time this call returns, since the window
    // below dereferences it.
    if (with_language)
      kovra::InitInterfaceLanguage(
          [] {
            kovra::ui::InitializeProgramSettings(kAppName);
            return GlobalSettings->Language();
          },
          kovra::TCatalogueSearch{KOVRA_SOURCE_DIR, "kovra", "/nonexistent"});
    else
      kovra::ui::InitializeProgramSettings(kAppName);
    window = std::make_unique<TfrmMain>(*GlobalSettings,
                                        std::make_unique<kovra::test::TFakePhotoList>());
  }
  void Show(bool maximized = false) {
    if (maximized)
      window->showMaximized();
    else
      window->show();
    // QVERIFY here would return from Show() alone and let the test run on with no window, so a
    // failure aborts the whole program.
    if (!QTest::qWaitForWindowExposed(window.get()))
      qFatal("window not exposed");
  }
  ~TRun() {
    // A run that was never shown skips close() and still goes through the settings teardown, which
    // lets a test use a TRun just to change or read settings.
    if (window && window->isVisible())
      window->close();
    window.reset();
    kovra::ui::FinalizeProgramSettings();
  }
  QSplitter* Splitter() { return window->findChild<QSplitter*>("splMain"); }
};

}  // namespace

class TestStartup : public QObject {
  Q_OBJECT

  QTemporaryDir config_home_;

 private slots:
  // Qt Test calls this before each test function and each data row. The directory is shared by the
  // whole class, so it is emptied here to make every one begin as a first start. Validity is
  // checked first, as the path of a failed QTemporaryDir is empty.
  void init() {
    QVERIFY(config_home_.isValid());
    std::filesystem::remove_all(config_home_.path().toStdString());
    std::filesystem::create_directories(config_home_.path().toStdString());
    qputenv("XDG_CONFIG_HOME", config_home_.path().toUtf8());
  }

  // Arguments, environment overrides and language belong to the process, not to a TRun, so they
  // are reset here, also after a failed test.
  void cleanup() {
    kovra::process::SetArguments({});
    kovra::process::ClearEnvOverrides();
    kovra::ApplyInterfaceLanguage(
        "en", kovra::TCatalogueSearch{KOVRA_SOURCE_DIR, "kovra", "/nonexistent"});
  }

  // The rows set the precedence: the stored language, then the last language argument, then LANG.
  // Where LANG should have no say it is "C".
  void interfaceLanguageAtStart_data() {
    QTest::addColumn<QString>("stored");  // empty: first start
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("save");
    QTest::newRow("--lang=ru on first start") << "" << QStringList{"--lang=ru"} << "C"
                                              << "Сохранить";
    QTest::newRow("LANG on first start") << "" << QStringList{} << "ru_RU.UTF-8"
                                         << "Сохранить";
    QTest::newRow("the last argument wins") << "" << QStringList{"-l", "ru", "--lang", "en"} << "C"
                                            << "Save";
    QTest::newRow("stored Russian wins over -l en") << "ru" << QStringList{"-l", "en"} << "C"
                                                    << "Сохранить";
    QTest::newRow("stored English wins over LANG") << "en" << QStringList{} << "ru_RU.UTF-8"
                                                   << "Save";
  }

  void interfaceLanguageAtStart() {
    QFETCH(QString, stored);
    QFETCH(QStringList, arguments);
    QFETCH(QString, lang);
    QFETCH(QString, save);
    // By gettext convention these three outrank LANG, so values from the machine running the test
    // must not leak in.
    kovra::process::OverrideEnv("LC_ALL", std::nullopt);
    kovra::process::OverrideEnv("LC_MESSAGES", std::nullopt);
    kovra::process::OverrideEnv("LANGUAGE", std::nullopt);
    kovra::process::OverrideEnv("LANG", lang.toStdString());
    // A complete earlier run leaves the language in the file. It has to end before the run under
    // test starts, hence the block.
    if (!stored.isEmpty()) {
      TRun first;
      GlobalSettings->SetLanguage(stored.toStdString());
    }
    // The program name takes the first place, as in argv. The arguments must be set before
    // TRun(true), which reads them while it is constructed.
    std::vector<std::string> args{"kovra"};
    for (const QString& argument : arguments)
      args.push_back(argument.toStdString());
    kovra::process::SetArguments(args);
    TRun run(true);
    run.Show();
    QCOMPARE(run.window->findChild<QAction*>("actSave")->text().remove('&'), save);
    // The expected caption doubles as the row's language, so the label check needs no column of
    // its own.
    const bool russian = save != "Save";
    QCOMPARE(run.window->findChild<QLabel*>("lblHeadLine")->text(),
             QString(russian ? "Заголовок" : "Headline"));
    // The metadata's national language does not follow the interface.
    QCOMPARE(GlobalSettings->NationalLanguage(), std::string("ru"));
  }

  void firstStartWithoutConfigurationFile() {
    const std::filesystem::path file =
        config_home_.path().toStdString() + "/" + kAppName + "/" + kAppName + ".cfg";
    {
      TRun run;
      QCOMPARE(kovra::KovraConfigFileFullName(), file);
      run.Show();
      QCOMPARE(run.window->size(), QSize(900, 610));
      const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
      // Centred to within the rounding of odd and even sizes.
      QVERIFY((run.window->frameGeometry().center() - screen.center()).manhattanLength() <= 4);
      QCOMPARE(run.window->Grid().ColCount(), GlobalSettings->ColCount());
      QCOMPARE(run.window->Grid().RowCount(), 1);
      QCOMPARE(run.Splitter()->sizes().value(0), 472);
      // The file appears when the run ends, so its absence is checked inside the block and its
      // presence after it.
      QVERIFY(!std::filesystem::exists(file));
    }
    QVERIFY(std::filesystem::exists(file));
    QVERIFY(!GlobalSettings);
  }

  void geometryStoredAndRestored() {
    {
      TRun run;
      run.Show();
      run.window->move(40, 30);
      run.window->resize(1000, 700);
      // The resize may arrive later; setting the panes before it would let the splitter rescale
      // them.
      QTRY_COMPARE(run.window->size(), QSize(1000, 700));
      // QSplitter rescales sizes that don't add up to the room it has, so the second pane gets the
      // exact rest: 1000 - 300 - 12 = 688.
      run.Splitter()->setSizes({300, 1000 - 300 - 12});
    }
    TRun again;
    // Checked before Show(), so these values come from the file and not from the new window.
    QCOMPARE(GlobalSettings->MainLeft(), 40);
    QCOMPARE(GlobalSettings->MainTop(), 30);
    QCOMPARE(GlobalSettings->SplitHorz(), 300);
    QCOMPARE(GlobalSettings->WindowState(), kovra::TWindowState::Normal);
    again.Show();
    QCOMPARE(again.window->pos(), QPoint(40, 30));
    QCOMPARE(again.window->size(), QSize(1000, 700));
    QCOMPARE(again.Splitter()->sizes().value(0), 300);
  }

  // kovra-cli changes the configuration while the window is open (a target
  // with its password, the photocode, the author's name, the default
  // instructions, agency numbers handed out): closing the window reverts none
  // of it, and writes what the window changed.
  void closingKeepsWhatOthersWroteMeanwhile() {
    {
      TRun run;
      run.Show();
      const std::filesystem::path file = kovra::KovraConfigFileFullName();
      // Writes to the file behind the open window's back. The author at index 0 is there by
      // default, and so is one upload target, which puts Stock at index 1.
      kovra::UpdateSettingsFile(file, [](kovra::TKovraSettings& s, kovra::TConfigFound) {
        kovra::TKovraSiteSettings stock;
        stock.UploadName = "Stock";
        stock.UploadSource = "shutter";
        stock.UploadPassword = "stock-secret";
        s.UploadSettingsList().Add(stock);
        kovra::TKovraAuthorSettings& author = s.AuthorSettingsList().Items(0);
        author.Photocode = "IPE";
        author.AuthorNameEng = "Ivan";
        s.SetDefaultInstructionsEng("No resale");
      });
      const std::int32_t taken = kovra::TakeDailyNumber(file).Number;
      QCOMPARE(kovra::TakeDailyNumber(file).Number, taken + 1);
      // The window's own change, which has to reach the file alongside the others' changes.
      run.window->findChild<QSlider*>("trbColCount")->setValue(5);
      QTRY_COMPARE(GlobalSettings->ColCount(), 5);
    }
    TRun again;
    QCOMPARE(GlobalSettings->ColCount(), 5);
    QCOMPARE(GlobalSettings->UploadSettingsList().Count(), 2);
    QCOMPARE(GlobalSettings->UploadSettingsList().Items(1).UploadPassword,
             std::string("stock-secret"));
    const kovra::TKovraAuthorSettings& author = GlobalSettings->AuthorSettingsList().Items(0);
    QCOMPARE(author.Photocode, std::string("IPE"));
    QCOMPARE(author.AuthorNameEng, std::string("Ivan"));
    // Two numbers were taken, each moving the counter on by one: 1 to 2 to 3.
    QCOMPARE(author.DailyCounter, 3);
    QCOMPARE(GlobalSettings->DefaultInstructionsEng(), std::string("No resale"));
  }

  void maximisedWindowKeepsNormalGeometry() {
    {
      TRun run;
      run.Show();
      run.window->resize(950, 650);
      QTRY_COMPARE(run.window->size(), QSize(950, 650));
    }
    {
      TRun run;
      run.Show(true);
      // Without this wait the run could end before the window is maximised and store the wrong
      // state.
      QTRY_VERIFY(run.window->windowState() & Qt::WindowMaximized);
    }
    // Not shown, since the stored values are all that matters: the size from the first run, the
    // state from the second.
    TRun last;
    QCOMPARE(GlobalSettings->MainWidth(), 950);
    QCOMPARE(GlobalSettings->MainHeight(), 650);
    QCOMPARE(GlobalSettings->WindowState(), kovra::TWindowState::Maximized);
  }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
