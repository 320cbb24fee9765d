// The editor panel driven through the real window over a real photo list of
// generated JPEG files.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "base/kovra_dates.h"
#include "base/kovra_process.h"
#include "model/kovra_photo.h"
#include "settings/kovra_language.h"
#include "settings/kovra_lists.h"
#include "tests/ui/real_window_rig.h"
#include "ui/kovra_date_field.h"
#include "ui/kovra_draw_grid.h"
#include "ui/main.h"
#include "ui/photos_list_adapter.h"

using kovra::TPhoto;
using kovra::ui::TfrmMain;

using kovra::test::TAdminMode;
using kovra::test::TRig;

const QString kMulti = QStringLiteral("<Multiple values>");

class TestEditor : public QObject {
  Q_OBJECT

 private slots:
  void multiValuedFieldEnteredAndLeft() {
    TRig rig(3);
    rig.photo(0).SetHeadlineEng("A");
    rig.photo(1).SetHeadlineEng("B");
    rig.photo(0).SetHeadlineNat("А");
    rig.photo(1).SetHeadlineNat("Б");
    rig.SaveAll();
    rig.Tick({0, 1});
    QCOMPARE(rig.text("memHeadLineEng"), kMulti);
    QCOMPARE(rig.text("memHeadLineNat"), kMulti);

    // Entering empties the field; leaving it empty restores the marker and
    // changes no photo.
    rig.Enter("memHeadLineEng");
    QCOMPARE(rig.text("memHeadLineEng"), QString());
    rig.Leave();
    QCOMPARE(rig.text("memHeadLineEng"), kMulti);
    rig.action("actSelectNone")->trigger();
    QCOMPARE(rig.photo(0).HeadlineEng(), std::string("A"));
    QCOMPARE(rig.photo(1).HeadlineEng(), std::string("B"));
    QVERIFY(!rig.photo(0).IsModified());
    QVERIFY(!rig.photo(1).IsModified());

    // A typed value reaches both photos at the next commit.
    rig.Tick({0, 1});
    rig.Type("memHeadLineEng", "C");
    rig.Leave();
    QVERIFY(!rig.photo(0).IsModified());  // not before the commit
    rig.action("actSelectNone")->trigger();
    QCOMPARE(rig.photo(0).HeadlineEng(), std::string("C"));
    QCOMPARE(rig.photo(1).HeadlineEng(), std::string("C"));
    QCOMPARE(rig.photo(0).HeadlineNat(), std::string("А"));
    QVERIFY(rig.photo(0).IsModified());
    QVERIFY(!rig.photo(2).IsModified());
  }

  void showingValuesIsNoEdit() {
    TRig rig(2);
    // A value the field cannot hold byte for byte is not rewritten by
    // entering and leaving.
    rig.photo(0).SetCaptionEng("line one\r\nline two");
    rig.SaveAll();
    rig.Tick({0});
    QCOMPARE(rig.text("memCaptionEng"), QString("line one\nline two"));
    rig.Enter("memCaptionEng");
    rig.Leave();
    rig.Enter("cbxCountry");
    rig.Leave();
    QVERIFY(!rig.window->IsSomethingChanged());
    rig.action("actSelectNone")->trigger();
    QVERIFY(!rig.photo(0).IsModified());
    QCOMPARE(rig.photo(0).CaptionEng(), std::string("line one\r\nline two"));
  }

  void nothingTickedShowsEmptyDisabledEditor() {
    TRig rig(2);
    rig.photo(0).SetCityEng("Paris");
    rig.photo(0).SetCategory("SPO");
    rig.Tick({0});
    QCOMPARE(rig.text("edCityEng"), QString("Paris"));
    rig.action("actSelectNone")->trigger();
    for (const char* name :
         {"memHeadLineEng", "memCaptionNat", "memKeywordsEng", "edCityEng", "edCopyrightNat"}) {
      QCOMPARE(rig.text(name), QString());
      QTRY_VERIFY2(!rig.field(name)->isEnabled(), name);
    }
    QCOMPARE(rig.combo("cbxCountry")->currentIndex(), 0);
    QCOMPARE(rig.combo("cbxCountry")->currentText(), QString());
    QCOMPARE(rig.combo("cbxCategory")->currentText(), QString("Not set"));
    QCOMPARE(rig.text("dtDateCreated"), QString("Not set"));
    QVERIFY(!rig.combo("cbxCategory")->isEnabled());
    QVERIFY(!rig.field("dtDateCreated")->isEnabled());
  }

  // Every text field offers Copy, Cut and Paste; opening the menu is not
  // leaving the field, so half-typed text stays where it is.
  void textFieldsShareTheDataMenu() {
    TRig rig(1);
    rig.photo(0).SetCaptionEng("old");
    rig.Tick({0});
    auto* menu = rig.window->findChild<QMenu*>("pumData");
    QStringList names;
    for (QAction* action : menu->actions())
      names << action->objectName();
    QCOMPARE(names, (QStringList{"actDataCopy", "actDataCut", "actDataPaste"}));
    int fields = 0;
    for (QWidget* field : rig.window->findChildren<QWidget*>()) {
      const int tag = field->property("tag").toInt();
      if (tag < 1 || tag > 14)
        continue;
      ++fields;
      auto* memo = qobject_cast<QPlainTextEdit*>(field);
      QWidget* target = memo != nullptr ? memo->viewport() : field;
      rig.Activate();
      QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                              target->mapToGlobal(QPoint(5, 5)));
      QApplication::sendEvent(target, &event);
      QTRY_VERIFY2(menu->isVisible(), qPrintable(field->objectName()));
      menu->hide();
      QTRY_VERIFY(!menu->isVisible());
    }
    QCOMPARE(fields, 14);

    rig.Type("memCaptionEng", "new");
    auto* memo = static_cast<QPlainTextEdit*>(rig.field("memCaptionEng"));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            memo->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(memo->viewport(), &event);
    QTRY_VERIFY(menu->isVisible());
    menu->hide();
    QVERIFY(!rig.window->IsSomethingChanged());
    QCOMPARE(rig.text("memCaptionEng"), QString("new"));
    rig.Enter("memCaptionEng");
    rig.Leave();
    QCOMPARE(rig.photos->Properties().CaptionEng.NewValue, std::string("new"));
  }

  void englishKeyFilter_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Cyrillic into English") << "edCityEng"
                                           << "Жa"
                                           << "a";
    QTest::newRow("accent into English") << "memCaptionEng"
                                         << "éx"
                                         << "x";
    QTest::newRow("typographic dash into English") << "memHeadLineEng"
                                                   << "—-"
                                                   << "-";
    QTest::newRow("Cyrillic into national") << "edCityNat"
                                            << "Жa"
                                            << "Жa";
    QTest::newRow("accent into national") << "memCaptionNat"
                                          << "éx"
                                          << "éx";
  }

  void englishKeyFilter() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    TRig rig(1);
    rig.Tick({0});
    const QByteArray name = field.toLatin1();
    rig.Enter(name.constData());
    for (QChar c : typed)
      rig.TypeChar(name.constData(), QString(c));
    QCOMPARE(rig.text(name.constData()), shown);
  }

  void returnInKeywordFields() {
    TRig rig(1);
    rig.Tick({0});
    rig.Type("memKeywordsEng", "sport");
    QTest::keyClick(rig.field("memKeywordsEng"), Qt::Key_Return);
    QTest::keyClick(rig.field("memKeywordsEng"), Qt::Key_Enter);
    QCOMPARE(rig.text("memKeywordsEng"), QString("sport"));
    rig.Type("memKeywordsNat", "спорт");
    QTest::keyClick(rig.field("memKeywordsNat"), Qt::Key_Return);
    QCOMPARE(rig.text("memKeywordsNat"), QString("спорт\n"));
  }

  void controlASelectsTheField() {
    TRig rig(1);
    rig.photo(0).SetCityEng("Paris");
    rig.Tick({0});
    rig.Enter("edCityEng");
    auto* edit = static_cast<QLineEdit*>(rig.field("edCityEng"));
    edit->deselect();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(edit->selectedText(), QString("Paris"));
  }

  void countryChosenForPhotosThatDiffer() {
    TRig rig(3);
    rig.photo(0).SetCountry("France");
    rig.photo(1).SetCountry("Germany");
    const std::string untouched = rig.photo(2).Country();
    rig.Tick({0, 1});
    QComboBox* country = rig.combo("cbxCountry");
    QVERIFY(rig.label("lblCountryMulti")->isVisible());
    QCOMPARE(rig.label("lblCountryMulti")->text(), kMulti);
    QCOMPARE(country->currentIndex(), -1);
    const int italy = country->findText("Italy");
    QVERIFY(italy > 0);
    country->setCurrentIndex(italy);
    emit country->activated(italy);
    QVERIFY(!rig.label("lblCountryMulti")->isVisible());
    QCOMPARE(rig.photo(0).Country(), std::string("France"));  // not before the commit
    rig.action("actSelectNone")->trigger();
    QCOMPARE(rig.photo(0).Country(), std::string("Italy"));
    QCOMPARE(rig.photo(1).Country(), std::string("Italy"));
    QCOMPARE(rig.photo(2).Country(), untouched);
  }

  void categoryShownByCode_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("index");
    QTest::newRow("known") << "SPO" << kovra::FindCategorieByCode("SPO");
    QTest::newRow("unknown code shows no item") << "ZZZ" << -1;
    QTest::newRow("empty code is Not set") << "" << 0;
  }

  void categoryShownByCode() {
    QFETCH(QString, code);
    QFETCH(int, index);
    TRig rig(1);
    rig.photo(0).SetCategory(code.toStdString());
    rig.Tick({0});
    QCOMPARE(rig.combo("cbxCategory")->currentIndex(), index);
    QVERIFY(!rig.label("lblCategoryMulti")->isVisible());
  }

  void categoryChoiceStoresTheCode() {
    TRig rig(3);
    rig.photo(0).SetCategory("ZZZ");
    rig.photo(1).SetCategory("NEW");
    rig.Tick({0, 1});
    QVERIFY(rig.label("lblCategoryMulti")->isVisible());
    QComboBox* category = rig.combo("cbxCategory");
    const int sport = kovra::FindCategorieByCode("SPO");
    category->setCurrentIndex(sport);
    emit category->activated(sport);
    QVERIFY(!rig.label("lblCategoryMulti")->isVisible());
    rig.action("actSelectAll")->trigger();
    QCOMPARE(rig.photo(0).Category(), std::string("SPO"));
    QCOMPARE(rig.photo(1).Category(), std::string("SPO"));
  }

  void mainPhotoActsOnTheFocusedPhoto() {
    TRig rig(4);
    rig.photo(0).SetIsZAdvisory(true);
    rig.SaveAll();
    // Photos 1 and 2 ticked, photo 3 focused but not ticked.
    rig.Tick({1, 2, 3});
    rig.Click(3, Qt::ControlModifier);
    QCOMPARE(rig.window->Grid().FocusedCol(), 0);
    QCOMPARE(rig.window->Grid().FocusedRow(), 1);
    QVERIFY(!rig.photo(3).IsChecked());
    auto* check = rig.window->findChild<QCheckBox*>("chkMainPhoto");
    QTRY_VERIFY(check->isEnabled());
    QVERIFY(!check->isChecked());
    QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, QPoint(8, check->height() / 2));
    QVERIFY(check->isChecked());
    QVERIFY(rig.photo(3).IsZAdvisory());
    QVERIFY(rig.photo(3).IsModified());
    QVERIFY(!rig.photo(0).IsZAdvisory());
    QVERIFY(rig.photo(0).IsModified());  // it lost the flag
    QVERIFY(!rig.photo(1).IsModified());
    QVERIFY(!rig.photo(2).IsModified());
    QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, QPoint(8, check->height() / 2));
    QVERIFY(!rig.photo(3).IsZAdvisory());
  }

  void datePickerOnlyInAdministratorMode_data() {
    QTest::addColumn<bool>("admin");
    QTest::newRow("ordinary user") << false;
    QTest::newRow("administrator") << true;
  }

  void datePickerOnlyInAdministratorMode() {
    QFETCH(bool, admin);
    TAdminMode mode(admin);
    TRig rig(1);
    rig.photo(0).SetDateCreated(kovra::EncodeDate(2024, 3, 5));
    rig.Tick({0});
    QTRY_VERIFY(rig.field("edCityEng")->isEnabled());
    QCOMPARE(rig.field("dtDateCreated")->isEnabled(), admin);
    QCOMPARE(rig.text("dtDateCreated"), QString("05.03.2024"));
    if (!admin)
      return;
    // Typed with a two-digit year, committed by Return.
    auto* date = static_cast<QLineEdit*>(rig.field("dtDateCreated"));
    date->setFocus(Qt::TabFocusReason);
    date->selectAll();
    QTest::keyClicks(date, "7.8.41");
    QTest::keyClick(date, Qt::Key_Return);
    QCOMPARE(date->text(), QString("07.08.1941"));
    rig.action("actSelectNone")->trigger();
    QCOMPARE(rig.photo(0).DateCreated(), kovra::EncodeDate(1941, 8, 7));
  }

  void dayMonthYearParsing_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("year");  // 0: not a date
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::newRow("full") << "05.03.2024" << 2024 << 3 << 5;
    QTest::newRow("no leading zeros") << "5.3.2024" << 2024 << 3 << 5;
    QTest::newRow("two-digit year, first of the window") << "1.1.41" << 1941 << 1 << 1;
    QTest::newRow("two-digit year, last of the window") << "31.12.40" << 2040 << 12 << 31;
    QTest::newRow("two-digit year 00") << "29.2.00" << 2000 << 2 << 29;
    QTest::newRow("four-digit year outside the window") << "1.1.1900" << 1900 << 1 << 1;
    QTest::newRow("impossible day") << "29.02.2023" << 0 << 0 << 0;
    QTest::newRow("month 13") << "1.13.2024" << 0 << 0 << 0;
    QTest::newRow("other separator") << "1/2/2024" << 0 << 0 << 0;
    QTest::newRow("trailing separator") << "1.2.2024." << 0 << 0 << 0;
    QTest::newRow("words") << "Not set" << 0 << 0 << 0;
  }

  void dayMonthYearParsing() {
    QFETCH(QString, text);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    const std::optional<kovra::TDateTime> date = kovra::ui::ParseDayMonthYear(text);
    QCOMPARE(date.has_value(), year != 0);
    if (date)
      QCOMPARE(*date, kovra::EncodeDate(year, month, day));
  }

  // The window under the Russian interface, rendered for a look by eye.
  void russianRendering() {
    const kovra::TCatalogueSearch search{KOVRA_SOURCE_DIR, "kovra", "/nonexistent"};
    QCOMPARE(kovra::ApplyInterfaceLanguage("ru", search).code, std::string("ru"));
    struct TBackToEnglish {
      kovra::TCatalogueSearch search;
      ~TBackToEnglish() { kovra::ApplyInterfaceLanguage("en", search); }
    } back{search};
    TRig rig(3);
    rig.settings.SetLanguage("ru");
    rig.photo(0).SetHeadlineEng("Derby day");
    rig.photo(0).SetHeadlineNat("День дерби");
    rig.photo(1).SetHeadlineEng("Flood");
    rig.photo(0).SetCountry("Russia");
    rig.photo(1).SetCountry("France");
    rig.Tick({0, 1});
    QCOMPARE(rig.action("actSave")->text(), QString("Сохранить"));
    QCOMPARE(rig.action("actAddFromFolder")->text(), QString("Добавить папку"));
    QCOMPARE(rig.window->menuBar()->actions().value(0)->text(), QString("Файл"));
    QCOMPARE(rig.label("lblHeadLine")->text(), QString("Заголовок"));
    QCOMPARE(rig.label("lblInNat")->text(), QString("На национальном языке"));
    QCOMPARE(rig.text("memHeadLineEng"), QString("<Разные значения>"));
    QCOMPARE(rig.label("lblCountryMulti")->text(), QString("<Разные значения>"));
    QCOMPARE(rig.window->findChild<QCheckBox*>("chkMainPhoto")->text(), QString("Главное фото"));
    // Category and country names stay English.
    QCOMPARE(rig.combo("cbxCategory")->itemText(0), QString("Not set"));
    rig.window->Grid().setFocus();
    QTRY_VERIFY(rig.field("edCityNat")->isEnabled());
    const QString folder = QString(KOVRA_BINARY_DIR) + "/screenshots";
    QDir().mkpath(folder);
    QVERIFY(rig.window->grab().save(folder + "/main_ru.png"));
  }

  void dateFieldShowsDatesAndTheEmptyDate() {
    kovra::ui::TDateField field;
    field.SetEmptyText("Not set");
    int edits = 0;
    QObject::connect(&field, &kovra::ui::TDateField::DateEdited, [&edits] { ++edits; });
    field.SetDate(kovra::EncodeDate(2009, 1, 2));
    QCOMPARE(field.text(), QString("02.01.2009"));
    field.SetDate(kovra::kNullDate);
    QCOMPARE(field.text(), QString("Not set"));
    field.SetDate(0);
    QCOMPARE(field.text(), QString("Not set"));
    QCOMPARE(edits, 0);  // showing is no edit
    // A text that is no date brings the shown date back.
    field.SetDate(kovra::EncodeDate(2009, 1, 2));
    field.setFocus();
    field.selectAll();
    QTest::keyClicks(&field, "32.1.2009");
    QTest::keyClick(&field, Qt::Key_Return);
    QCOMPARE(field.text(), QString("02.01.2009"));
    QCOMPARE(edits, 0);
  }
};

QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
