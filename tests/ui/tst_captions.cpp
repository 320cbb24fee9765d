// Typing help in the real editor over real photos: codes replaced as the
// closing delimiter is typed (one undo step takes the replacement back),
// unknown codes kept and underlined, the quick search, the code files'
// problems listed when they load, the questions of Save and Upload about
// codes left and texts over their IPTC limit, and each field's use in bytes.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/kovra_dates.h"
#include "base/kovra_scope_exit.h"
#include "model/kovra_code_table.h"
#include "model/kovra_photo_fields.h"
#include "settings/kovra_settings.h"
#include "tests/support/kovra_test_files.h"
#include "tests/support/kovra_test_peers.h"
#include "tests/ui/real_window_rig.h"
#include "ui/kovra_toolkit.h"
#include "ui/settings.h"

using kovra::test::TAnswers;
using kovra::test::TRig;
using kovra::ui::TDialogButton;
using kovra::ui::TQuestion;

namespace {

namespace fs = std::filesystem;

// The event's codes, with an English and a Russian text each, and a file
// without header whose texts serve both languages and are picked by number.
const char* const kEventCodes =
    "#code\ten\tru\n"
    "// players\n"
    "23\tIvan Petrov (23), Spartak\tИван Петров (23), Спартак\n"
    "lz\tLuzhniki\tЛужники\n"
    "лж\tLuzhniki\tЛужники\n"
    "sp\tSpartak Moscow\tСпартак Москва\n"
    "spb\tSaint Petersburg\tСанкт-Петербург\n"
    "cafe\tCafé Pushkin\tКафе «Пушкин»\n";
const char* const kPickCodes = "pl\tPlayer one\tPlayer two\n";

fs::path WriteCodes(TRig& rig, const std::string& name, const std::string& text) {
  kovra::test::WriteText(rig.dir / name, text);
  return rig.dir / name;
}

void LoadCodes(TRig& rig) {
  kovra::TCodeOptions options;
  options.files = {WriteCodes(rig, "event.txt", kEventCodes),
                   WriteCodes(rig, "picks.txt", kPickCodes)};
  rig.window->LoadCodeFiles(options);
}

void TypeText(TRig& rig, const char* name, const QString& text) {
  for (QChar c : text)
    rig.TypeChar(name, QString(c));
}

// The strongly red pixels of a widget's picture: the marks of unknown codes.
int RedPixels(QWidget* widget) {
  const QImage image = widget->grab().toImage();
  int red = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      red += pixel.red() > 150 && pixel.green() < 90 && pixel.blue() < 90 ? 1 : 0;
    }
  return red;
}

std::string FieldValue(TRig& rig, int photo, const QString& field) {
  return kovra::FindPhotoField(field.toStdString())->GetText(rig.photo(photo));
}

}  // namespace

class TestCaptions : public QObject {
  Q_OBJECT

 private slots:
  void codeExpandsAsTheClosingDelimiterIsTyped_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expanded");
    QTest::addColumn<QString>("undone");
    QTest::newRow("English memo") << "memCaptionEng"
                                  << "CaptionEng"
                                  << "At \\lz\\"
                                  << "At Luzhniki"
                                  << "At \\lz\\";
    QTest::newRow("national memo") << "memCaptionNat"
                                   << "CaptionNat"
                                   << "На \\lz\\"
                                   << "На Лужники"
                                   << "На \\lz\\";
    QTest::newRow("English one-line edit") << "edCityEng"
                                           << "CityEng"
                                           << "\\lz\\"
                                           << "Luzhniki"
                                           << "\\lz\\";
    QTest::newRow("national one-line edit") << "edCityNat"
                                            << "CityNat"
                                            << "\\lz\\"
                                            << "Лужники"
                                            << "\\lz\\";
    QTest::newRow("national keywords") << "memKeywordsNat"
                                       << "KeywordsNat"
                                       << "футбол, \\lz\\"
                                       << "футбол, Лужники"
                                       << "футбол, \\lz\\";
    QTest::newRow("Cyrillic code in an English field") << "edCityEng"
                                                       << "CityEng"
                                                       << "\\лж\\"
                                                       << "Luzhniki"
                                                       << "\\лж\\";
    QTest::newRow("second text picked with the Russian keyboard's №") << "memCaptionNat"
                                                                      << "CaptionNat"
                                                                      << "\\pl№2\\"
                                                                      << "Player two"
                                                                      << "\\pl№2\\";
    // The English field keeps ASCII: the pick stays a pick as "#".
    QTest::newRow("№ in an English field") << "memCaptionEng"
                                           << "CaptionEng"
                                           << "\\pl№2\\"
                                           << "Player two"
                                           << "\\pl#2\\";
    QTest::newRow("English field takes the English text without accents") << "memHeadLineEng"
                                                                          << "HeadlineEng"
                                                                          << "\\cafe\\"
                                                                          << "Caf Pushkin"
                                                                          << "\\cafe\\";
  }

  void codeExpandsAsTheClosingDelimiterIsTyped() {
    QFETCH(QString, control);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, expanded);
    QFETCH(QString, undone);
    TRig rig(2);
    LoadCodes(rig);
    rig.Tick({0});
    const QByteArray name = control.toLatin1();
    rig.Type(name.constData(), typed);
    QCOMPARE(rig.text(name.constData()), expanded);

    // One undo step takes the replacement back and leaves what was typed;
    // redo brings it again.
    QTest::keySequence(rig.field(name.constData()), QKeySequence::Undo);
    QCOMPARE(rig.text(name.constData()), undone);
    QTest::keySequence(rig.field(name.constData()), QKeySequence::Redo);
    QCOMPARE(rig.text(name.constData()), expanded);

    rig.Leave();
    rig.action("actSelectNone")->trigger();
    QCOMPARE(FieldValue(rig, 0, field), expanded.toStdString());
    QVERIFY(!rig.photo(1).IsModified());
  }

  // Without code files a delimiter is a character like any other.
  void withoutCodeFilesNothingIsReplaced() {
    TRig rig(1);
    rig.Tick({0});
    rig.Type("edCityEng", "\\lz\\");
    QCOMPARE(rig.text("edCityEng"), QString("\\lz\\"));
    QCOMPARE(RedPixels(rig.field("edCityEng")), 0);
    TAnswers answers;
    rig.action("actSave")->trigger();
    QVERIFY(answers.asked.empty());
    QCOMPARE(rig.photo(0).CityEng(), std::string("\\lz\\"));
  }

  void unknownCodeStaysAsTypedAndIsMarked_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("memo") << "memCaptionEng";
    QTest::newRow("one-line edit") << "edCityNat";
  }

  void unknownCodeStaysAsTypedAndIsMarked() {
    QFETCH(QString, control);
    const QByteArray name = control.toLatin1();
    TRig rig(1);
    LoadCodes(rig);
    rig.Tick({0});
    rig.Type(name.constData(), "At \\zz\\");
    QCOMPARE(rig.text(name.constData()), QString("At \\zz\\"));
    QTRY_VERIFY(RedPixels(rig.field(name.constData())) > 0);
    // A known code typed after it is replaced; the unknown one stays marked.
    TypeText(rig, name.constData(), " \\lz\\");
    QVERIFY(rig.text(name.constData()).startsWith("At \\zz\\ "));
    QVERIFY(!rig.text(name.constData()).contains("\\lz\\"));
    QVERIFY(RedPixels(rig.field(name.constData())) > 0);
    // Text without a code has no mark.
    rig.Type(name.constData(), "At home");
    QTRY_COMPARE(RedPixels(rig.field(name.constData())), 0);
  }

  // Values the photos already hold are marked when shown, and a code file
  // loaded later marks what it does not know.
  void codesInShownValuesAreMarked() {
    TRig rig(1);
    rig.photo(0).SetCityEng("\\zz\\");
    rig.Tick({0});
    QCOMPARE(RedPixels(rig.field("edCityEng")), 0);
    LoadCodes(rig);
    QTRY_VERIFY(RedPixels(rig.field("edCityEng")) > 0);
    rig.window->LoadCodeFiles({});
    QTRY_COMPARE(RedPixels(rig.field("edCityEng")), 0);
  }

  void quickSearchListsMatchingCodesAndInsertsTheChosenText() {
    TRig rig(1);
    LoadCodes(rig);
    rig.Tick({0});
    auto* list = rig.window->findChild<QTreeWidget*>("lstCodeSearch");
    QVERIFY(list != nullptr);
    QVERIFY(!list->isVisible());

    // The codes that begin with the letters, then those whose texts hold them.
    rig.Type("memCaptionEng", "Fans of \\sp");
    QTRY_VERIFY(list->isVisible());
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      rows << list->topLevelItem(i)->text(0) + "=" + list->topLevelItem(i)->text(1);
    QCOMPARE(rows, (QStringList{"sp=Spartak Moscow", "spb=Saint Petersburg",
                                "23=Ivan Petrov (23), Spartak"}));
    // The field keeps the keyboard: the arrows move in the list, Return takes it.
    QCOMPARE(QApplication::focusWidget(), rig.field("memCaptionEng"));
    QTest::keyClick(rig.field("memCaptionEng"), Qt::Key_Down);
    QTest::keyClick(rig.field("memCaptionEng"), Qt::Key_Return);
    QCOMPARE(rig.text("memCaptionEng"), QString("Fans of Saint Petersburg"));
    QVERIFY(!list->isVisible());
    // One undo step gives back the letters typed.
    QTest::keySequence(rig.field("memCaptionEng"), QKeySequence::Undo);
    QCOMPARE(rig.text("memCaptionEng"), QString("Fans of \\sp"));

    // In a national field the national texts, searched in Cyrillic too; a
    // click chooses.
    rig.Type("edCityNat", "\\сп");
    QTRY_VERIFY(list->isVisible());
    rows.clear();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      rows << list->topLevelItem(i)->text(0) + "=" + list->topLevelItem(i)->text(1);
    QCOMPARE(rows, (QStringList{"23=Иван Петров (23), Спартак", "sp=Спартак Москва"}));
    const QRect row = list->visualItemRect(list->topLevelItem(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QCOMPARE(rig.text("edCityNat"), QString("Иван Петров (23), Спартак"));
    QVERIFY(!list->isVisible());

    // A blank ends the search; Escape closes the list and keeps the text.
    rig.Type("edCityEng", "\\sp");
    QTRY_VERIFY(list->isVisible());
    rig.TypeChar("edCityEng", " ");
    QVERIFY(!list->isVisible());
    TypeText(rig, "edCityEng", "\\sp");
    QTRY_VERIFY(list->isVisible());
    QTest::keyClick(rig.field("edCityEng"), Qt::Key_Escape);
    QVERIFY(!list->isVisible());
    QCOMPARE(rig.text("edCityEng"), QString("\\sp \\sp"));
  }

  // Several files are searched in the order given; the codes defined twice
  // are listed when they load.
  void codeFilesLoadInOrderAndListTheirProblems() {
    TRig rig(1);
    const fs::path event = WriteCodes(rig, "event.txt", "lz\tLuzhniki\n");
    const fs::path team = WriteCodes(rig, "team.txt", "23\tIvan Petrov\nlz\tLenin Stadium\n");
    kovra::TCodeOptions options;
    options.files = {event, team};
    {
      TAnswers answers;
      rig.window->LoadCodeFiles(options);
      QCOMPARE(answers.asked.size(), std::size_t{1});
      QCOMPARE(answers.asked[0].text,
               "The code files have problems:\n" + QString::fromStdString(team.string()) +
                   ", line 2: the code \"lz\" is defined before, in " +
                   QString::fromStdString(event.string()) + ", line 1, which is used");
    }
    rig.Tick({0});
    rig.Type("edCityEng", "\\lz\\");
    QCOMPARE(rig.text("edCityEng"), QString("Luzhniki"));

    options.files = {team, event};
    TAnswers answers;
    rig.window->LoadCodeFiles(options);
    rig.Type("edCityEng", "\\lz\\");
    QCOMPARE(rig.text("edCityEng"), QString("Lenin Stadium"));
  }

  // The window starts with the code files, delimiter and letter case its
  // settings name: a path with a blank and a comma, another delimiter, and
  // codes that ignore letter case.
  void codeFilesOfTheSettingsLoadAtStart() {
    TRig rig(1, [](TRig& r) {
      const fs::path codes = r.dir / "match day, team.txt";
      kovra::test::WriteText(codes, "#code\ten\tru\nlz\tLuzhniki\tЛужники\n");
      r.settings.SetCodeFiles({codes.string()});
      r.settings.SetCodeDelimiter("/");
      r.settings.SetCodesCaseSensitive(false);
    });
    rig.Tick({0});
    rig.Type("edCityEng", "/LZ/");
    QCOMPARE(rig.text("edCityEng"), QString("Luzhniki"));
    rig.Type("edCityNat", "/lz/");
    QCOMPARE(rig.text("edCityNat"), QString("Лужники"));
    // The old delimiter is a character like any other now.
    rig.Type("edStateEng", "\\lz\\");
    QCOMPARE(rig.text("edStateEng"), QString("\\lz\\"));
  }

  // The settings dialog chooses the files and their order; OK loads them.
  void settingsDialogChoosesTheCodeFiles() {
    TRig rig(1);
    kovra::SetKovraConfigFileFullName(rig.dir / "kovra.cfg");
    const kovra::TScopeExit restore(
        [] { kovra::SetKovraConfigFileFullName(kovra::ConfigFileFullNameFor("kovra")); });
    const fs::path event = WriteCodes(rig, "event, 1.txt", "lz\tLuzhniki\n");
    const fs::path team = WriteCodes(rig, "team 2.txt", "lz\tLenin Stadium\n");
    const fs::path spare = WriteCodes(rig, "spare.txt", "sp\tSpartak\n");
    kovra::test::TOnModal<kovra::ui::TfrmSettings> drive([&](kovra::ui::TfrmSettings& dialog) {
      const kovra::TScopeExit close([&dialog] {
        if (dialog.isVisible())
          dialog.done(QDialog::Rejected);
      });
      dialog.ChooseCodeFiles = [&] {
        return QStringList{QString::fromStdString(event.string()),
                           QString::fromStdString(spare.string()),
                           QString::fromStdString(team.string())};
      };
      auto* list = dialog.findChild<QListWidget*>("lbxCodeFiles");
      QCOMPARE(list->count(), 0);
      QVERIFY(!dialog.findChild<QToolButton*>("btnDeleteCodeFile")->isEnabled());
      dialog.findChild<QToolButton*>("btnAddCodeFile")->click();
      QCOMPARE(list->count(), 3);
      // The last one added is chosen: up to the top, past the others.
      QVERIFY(!dialog.findChild<QToolButton*>("btnCodeFileDown")->isEnabled());
      dialog.findChild<QToolButton*>("btnCodeFileUp")->click();
      dialog.findChild<QToolButton*>("btnCodeFileUp")->click();
      QVERIFY(!dialog.findChild<QToolButton*>("btnCodeFileUp")->isEnabled());
      list->setCurrentRow(2);
      dialog.findChild<QToolButton*>("btnDeleteCodeFile")->click();
      QCOMPARE(list->count(), 2);
      QCOMPARE(list->item(0)->text(), QString::fromStdString(team.string()));
      QCOMPARE(list->item(1)->text(), QString::fromStdString(event.string()));
      // A refused delimiter keeps the dialog open and stores nothing.
      auto* delimiter = dialog.findChild<QLineEdit*>("edCodeDelimiter");
      QCOMPARE(delimiter->text(), QString("\\"));
      QString refused;
      dialog.ShowError = [&refused](const QString&, const QString& text) { refused = text; };
      delimiter->setText("#");
      dialog.findChild<QPushButton*>("btnOK")->click();
      QVERIFY(refused.contains("punctuation"));
      QVERIFY(dialog.isVisible());
      delimiter->setText("/");
      dialog.findChild<QPushButton*>("btnOK")->click();
    });
    TAnswers answers;
    rig.action("actSettings")->trigger();
    QVERIFY(drive.Seen());
    // The files were read as OK closed the dialog: the code both define is
    // listed, and the file moved up is the one used.
    QCOMPARE(answers.asked.size(), std::size_t{1});
    QVERIFY(answers.asked[0].text.contains("the code \"lz\" is defined before, in " +
                                           QString::fromStdString(team.string())));
    QCOMPARE(rig.settings.CodeFiles(), (std::vector<std::string>{team.string(), event.string()}));
    rig.Tick({0});
    rig.Type("edCityEng", "/lz/");
    QCOMPARE(rig.text("edCityEng"), QString("Lenin Stadium"));
    // What OK wrote is what the next start reads.
    kovra::TKovraSettings stored("en");
    kovra::LoadSettings(stored, rig.dir / "kovra.cfg", {});
    QCOMPARE(stored.CodeFiles(), rig.settings.CodeFiles());
    QCOMPARE(stored.CodeDelimiter(), std::string("/"));
  }

  // Save names the photos that still hold a code; Cancel writes nothing.
  void saveAsksAboutCodesLeft() {
    TRig rig(2);
    LoadCodes(rig);
    rig.photo(1).SetCityEng("\\lz\\");  // known, but set from outside: never replaced
    rig.Tick({0});
    rig.Type("memCaptionEng", "At \\zz\\");
    rig.Leave();
    {
      TAnswers answers({TDialogButton::Cancel});
      rig.action("actSave")->trigger();
      QCOMPARE(answers.asked.size(), std::size_t{1});
      QCOMPARE(answers.asked[0].title, QString("Codes left in the texts"));
      QCOMPARE(answers.asked[0].text,
               QString("These photos still hold codes that were not replaced:\n"
                       "01.jpg, Caption in English: \"\\zz\\\" is not a known code\n"
                       "02.jpg, City in English: the code \"\\lz\\\" was not replaced\n\n"
                       "Save them as they are?"));
      QCOMPARE(answers.asked[0].buttons,
               (std::vector<TDialogButton>{TDialogButton::Continue, TDialogButton::Cancel}));
    }
    QVERIFY(rig.photo(0).IsModified());
    QVERIFY(rig.photo(1).IsModified());

    TAnswers answers({TDialogButton::Continue});
    rig.action("actSave")->trigger();
    QCOMPARE(answers.asked.size(), std::size_t{1});
    QVERIFY(!rig.photo(0).IsModified());
    QVERIFY(!rig.photo(1).IsModified());
    QCOMPARE(rig.photo(0).CaptionEng(), std::string("At \\zz\\"));
  }

  void fieldShowsItsUseNearAndOverItsLimit() {
    TRig rig(1);
    rig.photo(0).SetCityNat("Петропавловск-Камчатский");  // 24 letters, 47 bytes
    rig.photo(0).SetCityEng("Moscow");
    rig.Tick({0});
    auto* over = rig.window->findChild<QLabel*>("edCityNatUse");
    QVERIFY(over != nullptr);
    QVERIFY(over->isVisible());
    QCOMPARE(over->text(), QString("47 of 32 bytes"));
    QCOMPARE(over->property("level").toString(), QString("over"));
    // In red, as the marks of unknown codes.
    QVERIFY(RedPixels(over) > 0);
    auto* far = rig.window->findChild<QLabel*>("edCityEngUse");
    QVERIFY(far == nullptr || !far->isVisible());

    // From four fifths of the limit on, as the user types.
    rig.Type("edCityEng", QString(25, 'a'));
    far = rig.window->findChild<QLabel*>("edCityEngUse");
    QVERIFY(far == nullptr || !far->isVisible());
    rig.TypeChar("edCityEng", "a");
    far = rig.window->findChild<QLabel*>("edCityEngUse");
    QVERIFY(far != nullptr && far->isVisible());
    QCOMPARE(far->text(), QString("26 of 32 bytes"));
    QCOMPARE(far->property("level").toString(), QString("near"));

    // A keyword list counts its longest keyword; the headline's limit is
    // Headline's 256 bytes, so a long headline is fine.
    rig.Type("memKeywordsNat", "мир, " + QString(33, QChar(0x044F)));
    auto* keyword = rig.window->findChild<QLabel*>("memKeywordsNatUse");
    QVERIFY(keyword != nullptr && keyword->isVisible());
    QCOMPARE(keyword->text(), QString("66 of 64 bytes"));
    rig.Type("memHeadLineEng", QString(120, 'h'));
    auto* headline = rig.window->findChild<QLabel*>("memHeadLineEngUse");
    QVERIFY(headline == nullptr || !headline->isVisible());
    TypeText(rig, "memHeadLineEng", QString(100, 'h'));
    headline = rig.window->findChild<QLabel*>("memHeadLineEngUse");
    QVERIFY(headline != nullptr && headline->isVisible());
    QCOMPARE(headline->text(), QString("220 of 256 bytes"));
  }

  // Before anything is sent, the upload asks about codes left and about texts
  // an agency would cut; the file still holds the whole text.
  void uploadAsksAboutCodesAndLengthsBeforeSending() {
    TRig rig(2);
    LoadCodes(rig);
    kovra::TKovraAuthorSettings& author = rig.settings.AuthorSettingsList().Items(0);
    author.AuthorNameEng = "Ivan";
    author.AuthorFamilyEng = "Petrov";
    author.Photocode = "IPE";
    const std::string city_nat = "Петропавловск-Камчатский";
    std::string caption;
    for (int i = 0; i < 150; ++i)
      caption += "A long caption. ";
    caption += "End";  // 2403 bytes
    for (int i = 0; i < 2; ++i) {
      rig.photo(i).SetHeadlineEng("Fire");
      rig.photo(i).SetKeywordsEng("fire");
      rig.photo(i).SetDateCreated(kovra::EncodeDate(2026, 12, 14));
    }
    rig.photos->List().SetZAdvisory(rig.photo(0));
    rig.photo(0).SetCityNat(city_nat);
    rig.photo(1).SetCaptionEng(caption);
    rig.photo(1).SetStateEng("\\zz\\");
    rig.Tick({0, 1});
    {
      TAnswers answers({TDialogButton::Continue, TDialogButton::Cancel});
      rig.action("actUpload")->trigger();
      QCOMPARE(answers.asked.size(), std::size_t{2});
      QCOMPARE(answers.asked[0].title, QString("Codes left in the texts"));
      QCOMPARE(answers.asked[0].text,
               QString("These photos still hold codes that were not replaced:\n"
                       "02.jpg, State in English: \"\\zz\\\" is not a known code\n\n"
                       "Upload them as they are?"));
      QCOMPARE(answers.asked[1].title, QString("Texts longer than agencies keep"));
      QCOMPARE(answers.asked[1].text,
               QString("Agencies that read IPTC cut these texts (the files hold them whole):\n"
                       "01.jpg, City in the national language: 47 bytes, City (2:90) keeps 32\n"
                       "02.jpg, Caption in English: 2403 bytes, Caption/Abstract (2:120) keeps "
                       "2000\n\n"
                       "Upload them as they are?"));
      QCOMPARE(answers.asked[1].buttons,
               (std::vector<TDialogButton>{TDialogButton::Continue, TDialogButton::Cancel}));
    }
    QVERIFY(!rig.photo(0).IsUploaded());
    QVERIFY(rig.action("actUpload")->isEnabled());

    // The upload saved the photos first: whole, in XMP and in IPTC alike.
    QVERIFY(!rig.photo(0).IsModified());
    if (!kovra::test::UsePeer("exiftool"))
      return;
    const auto city = kovra::test::Values(kovra::test::ExiftoolTags(rig.photo(0).FileName()),
                                          "XMP-photoshop:City");
    QVERIFY(std::find(city.begin(), city.end(), city_nat) != city.end());
    const auto captioned = kovra::test::ExiftoolTags(rig.photo(1).FileName());
    QCOMPARE(kovra::test::Values(captioned, "XMP-dc:Description"),
             std::vector<std::string>{caption});
    QCOMPARE(kovra::test::Values(captioned, "IPTC:Caption-Abstract"),
             std::vector<std::string>{caption});
  }
};

QTEST_MAIN(TestCaptions)
#include "tst_captions.moc"
