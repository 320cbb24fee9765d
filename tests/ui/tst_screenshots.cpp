// The main window rendered for a look by eye into the build's screenshots
// folder. The test runs on a large offscreen screen, so that maximised means
// a desktop's size.
#include <QCheckBox>
#include <QDir>
#include <QtTest>

#include <string>

#include "base/kovra_dates.h"
#include "tests/ui/real_window_rig.h"

using kovra::test::HalvesJpeg;
using kovra::test::TLanguage;
using kovra::test::TRig;

class TestScreenshots : public QObject {
  Q_OBJECT

 private slots:
  // The main window as the user sees it, for a look by eye: photos (some of
  // them portrait), two ticked with the editor filled, at the default size
  // and maximised, in English and in Russian.
  void screenshots_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("maximised");
    QTest::newRow("English") << "en" << false;
    QTest::newRow("English maximised") << "en" << true;
    QTest::newRow("Russian") << "ru" << false;
    QTest::newRow("Russian maximised") << "ru" << true;
  }

  void screenshots() {
    QFETCH(QString, language);
    QFETCH(bool, maximised);
    TLanguage applied(language.toStdString());
    TRig rig(0);
    rig.settings.SetLanguage(language.toStdString());
    for (int i = 1; i <= 14; ++i) {
      const std::string name = (i < 10 ? "0" : "") + std::to_string(i) + ".jpg";
      kovra::test::WriteFile(rig.dir / name,
                             i % 4 == 2 ? HalvesJpeg(i % 8 == 2 ? 6 : 8) : HalvesJpeg(1));
    }
    rig.window->AddFolder(QString::fromStdString(rig.dir.Path().string()));
    for (int i : {0, 1}) {
      kovra::TPhoto& photo = rig.photo(i);
      photo.SetHeadlineEng("Flood in the old town");
      photo.SetHeadlineNat("Наводнение в старом городе");
      photo.SetCaptionEng("Rescuers carry residents out of a flooded street on 5 March.");
      photo.SetCaptionNat("Спасатели выносят жителей с затопленной улицы 5 марта.");
      photo.SetKeywordsEng("flood, rescue, weather");
      photo.SetKeywordsNat("наводнение, спасатели, погода");
      photo.SetCityEng("Yaroslavl");
      photo.SetCityNat("Ярославль");
      photo.SetCountry("Russia");
      photo.SetCategory("NEW");
      photo.SetDateCreated(kovra::EncodeDate(2024, 3, 5));
    }
    rig.photo(1).SetStateEng("Yaroslavl Oblast");
    rig.photo(2).SetIsZAdvisory(true);
    rig.Tick({0, 1});
    if (maximised)
      rig.window->showMaximized();
    QTRY_VERIFY(rig.field("edCityNat")->isEnabled());
    QTRY_VERIFY(!maximised || rig.window->width() > 900);
    rig.window->Grid().setFocus();
    QCoreApplication::processEvents();
    const QString folder = QString(KOVRA_BINARY_DIR) + "/screenshots";
    QDir().mkpath(folder);
    const QString file =
        QStringLiteral("%1/window_%2%3.png").arg(folder, language, maximised ? "_maximised" : "");
    QVERIFY(rig.window->grab().save(file));
  }
};

QTEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
