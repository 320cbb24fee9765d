// The editor panel driven through the real window over a real photo list of
// generated JPEG files.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "base/kovra_dates.h"
#include "base/kovra_process.h"
#include "model/kovra_keywords.h"
#include "model/kovra_photo.h"
#include "settings/kovra_language.h"
#include "settings/kovra_lists.h"
#include "tests/ui/real_window_rig.h"
#include "ui/kovra_date_field.h"
#include "ui/kovra_draw_grid.h"
#include "ui/kovra_tr.h"
#include "ui/main.h"
#include "ui/photos_list_adapter.h"

using kovra::TPhoto;
using kovra::ui::TfrmMain;

using kovra::test::TAdminMode;
using kovra::test::TRig;

const QString kMulti = QStringLiteral("<Multiple values>");

namespace {

// The pixels of one colour inside a rectangle of an image.
QRect ColourBox(const QImage& image, const QRect& area, Qt::GlobalColor colour) {
  QRect box;
  for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y)
    for (int x = area.left(); x <= area.right() && x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      const bool red = pixel.red() > 200 && pixel.green() < 60 && pixel.blue() < 60;
      const bool blue = pixel.blue() > 200 && pixel.red() < 60 && pixel.green() < 60;
      if (colour == Qt::red ? red : blue)
        box |= QRect(x, y, 1, 1);
    }
  return box;
}

}  // namespace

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
      // The editor is enabled a moment after the ticks change, and a disabled
      // field drops the menu request.
      QTRY_VERIFY2(field->isEnabled(), qPrintable(field->objectName()));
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

  // The English keyword list is one line: Return there ends a keyword
  // instead of joining it to the next one.
  void returnInKeywordFields() {
    TRig rig(1);
    rig.Tick({0});
    rig.Type("memKeywordsEng", "storm");
    QWidget* english = rig.field("memKeywordsEng");
    QTest::keyClick(english, Qt::Key_Return);
    QCOMPARE(rig.text("memKeywordsEng"), QString("storm, "));
    QTest::keyClick(english, Qt::Key_Enter);  // no empty keyword
    rig.TypeChar("memKeywordsEng", "r");
    rig.TypeChar("memKeywordsEng", "a");
    rig.TypeChar("memKeywordsEng", "i");
    rig.TypeChar("memKeywordsEng", "n");
    QCOMPARE(rig.text("memKeywordsEng"), QString("storm, rain"));
    // Between two words typed together.
    auto* memo = static_cast<QPlainTextEdit*>(english);
    QTextCursor cursor = memo->textCursor();
    cursor.setPosition(9);  // "storm, ra|in"
    memo->setTextCursor(cursor);
    QTest::keyClick(english, Qt::Key_Return);
    QCOMPARE(rig.text("memKeywordsEng"), QString("storm, ra, in"));
    rig.Leave();
    rig.action("actSelectNone")->trigger();
    QCOMPARE(rig.photo(0).KeywordsEng(), (kovra::TKeywordList{"storm", "ra", "in"}));
    rig.Tick({0});
    rig.Type("memKeywordsNat", "спорт");
    QTest::keyClick(rig.field("memKeywordsNat"), Qt::Key_Return);
    QCOMPARE(rig.text("memKeywordsNat"), QString("спорт\n"));
  }

  // Delete in a text field deletes a character there; it removes photos
  // only in the grid.
  void deleteKeyEditsTheField() {
    TRig rig(2);
    rig.photo(0).SetCityEng("Paris");
    rig.Tick({0});
    rig.Enter("edCityEng");
    QTest::keyClick(rig.field("edCityEng"), Qt::Key_Home);
    QTest::keyClick(rig.field("edCityEng"), Qt::Key_Delete);
    QCOMPARE(rig.text("edCityEng"), QString("aris"));
    QCOMPARE(rig.photos->Count(), 2);
  }

  // Moving the column slider while a field has the focus: the typed text
  // reaches the photo ticked before, and the field keeps showing it.
  void sliderCommitsTheTypedText() {
    TRig rig(6);
    rig.photo(4).SetHeadlineEng("old");
    rig.SaveAll();
    rig.Tick({4});
    rig.Type("memHeadLineEng", "typed");
    QCOMPARE(QApplication::focusWidget(), rig.field("memHeadLineEng"));
    // From three columns to five the fifth photo moves from row 1 to row 0:
    // the focus moved, which counts as a click on it.
    rig.window->findChild<QSlider*>("trbColCount")->setValue(5);
    QTRY_VERIFY(!rig.window->findChild<QTimer*>("tmrProcessSelection")->isActive());
    QCOMPARE(rig.window->Grid().FocusedCol(), 4);
    QCOMPARE(rig.photo(4).HeadlineEng(), std::string("typed"));
    QVERIFY(rig.photo(4).IsModified());
    QCOMPARE(rig.text("memHeadLineEng"), QString("typed"));
  }

  // With nothing ticked after Remove the editor takes no typing, which no
  // photo would receive.
  void editorDisabledWhenRemoveLeavesNothingTicked() {
    TRig rig(3);
    rig.Tick({0});
    rig.action("actSelectAll")->trigger();
    QTRY_VERIFY(rig.field("edCityEng")->isEnabled());
    rig.Enter("edCityEng");
    rig.action("actRemove")->trigger();
    QCOMPARE(rig.photos->Count(), 0);
    for (const char* name : {"edCityEng", "memHeadLineEng", "memKeywordsNat", "cbxCountry"})
      QTRY_VERIFY2(!rig.field(name)->isEnabled(), name);
    QVERIFY(!rig.window->findChild<QCheckBox*>("chkMainPhoto")->isEnabled());
  }

  // The country list opens as a list of about twenty rows, not as a column
  // as high as the screen.
  void countryListShowsTwentyRows() {
    TRig rig(1);
    rig.Tick({0});
    QComboBox* country = rig.combo("cbxCountry");
    QVERIFY(country->count() > 100);
    QTRY_VERIFY(country->isEnabled());
    country->showPopup();
    QWidget* popup = country->view()->window();
    QTRY_VERIFY(popup->isVisible());
    const int row = country->view()->sizeHintForRow(0);
    QVERIFY(row > 0);
    QVERIFY2(popup->height() <= 22 * row,
             qPrintable(QStringLiteral("%1 px for rows of %2").arg(popup->height()).arg(row)));
    QVERIFY(popup->height() >= 15 * row);
    country->hidePopup();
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
    QCOMPARE(rig.action("actSave")->text().remove('&'), QString("Сохранить"));
    QCOMPARE(rig.action("actAddFromFolder")->text().remove('&'), QString("Добавить папку"));
    QCOMPARE(rig.window->menuBar()->actions().value(0)->text(), QString("&Файл"));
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

  // Portrait photos are drawn upright by their Exif orientation; the file's
  // thumbnail stays as the camera stored it.
  void photosUpright() {
    TRig rig(0);
    // A scene whose left half is red and right half blue, stored landscape.
    kovra::test::WriteFile(rig.dir / "a.jpg", kovra::test::MakeTestJpeg(96, 64));
    kovra::test::WriteFile(rig.dir / "b.jpg", kovra::test::HalvesJpeg(1));
    kovra::test::WriteFile(rig.dir / "c.jpg",
                           kovra::test::HalvesJpeg(6));  // camera turned clockwise
    kovra::test::WriteFile(rig.dir / "d.jpg", kovra::test::HalvesJpeg(8));  // ... anticlockwise
    rig.window->AddFolder(QString::fromStdString(rig.dir.Path().string()));
    QCOMPARE(rig.photos->Count(), 4);
    QTRY_VERIFY(rig.ThumbnailsMade());
    QCOMPARE(rig.photo(2).ExifData().GetOrientation(), 6);
    const kovra::TJpegImage& stored = rig.photo(2).ExifData().GetThumbnail();
    QVERIFY(stored.Width() > stored.Height());
    kovra::ui::TDrawGrid& grid = rig.window->Grid();
    const QImage shot = grid.viewport()->grab().toImage();
    struct TExpected {
      int index;
      QPoint red_to_blue;  // the direction from the red half to the blue one
    };
    for (const TExpected& e : {TExpected{1, {1, 0}}, TExpected{2, {0, 1}}, TExpected{3, {0, -1}}}) {
      const QRect cell = grid.CellRect(e.index % 3, e.index / 3);
      const QRect red = ColourBox(shot, cell, Qt::red);
      const QRect blue = ColourBox(shot, cell, Qt::blue);
      QVERIFY2(!red.isEmpty() && !blue.isEmpty(), qPrintable(QString::number(e.index)));
      const QRect picture = red | blue;
      // Portrait pictures are higher than wide.
      QCOMPARE(picture.height() > picture.width(), e.red_to_blue.x() == 0);
      const QPoint step = blue.center() - red.center();
      QVERIFY2(step.x() * e.red_to_blue.x() + step.y() * e.red_to_blue.y() > 10,
               qPrintable(QStringLiteral("photo %1: red at %2,%3, blue at %4,%5")
                              .arg(e.index)
                              .arg(red.center().x())
                              .arg(red.center().y())
                              .arg(blue.center().x())
                              .arg(blue.center().y())));
    }
  }

  // At the default size every label and the check box show their whole
  // text, in English and in Russian.
  void textsFitAtTheDefaultSize_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("Russian") << "ru";
  }

  void textsFitAtTheDefaultSize() {
    QFETCH(QString, language);
    kovra::test::TLanguage applied(language.toStdString());
    TRig rig(2);
    QCOMPARE(rig.window->size(), QSize(900, 610));
    rig.Tick({0, 1});
    QTRY_VERIFY(rig.field("edCityEng")->isEnabled());
    int checked = 0;
    for (QLabel* label : rig.window->findChildren<QLabel*>()) {
      if (!label->isVisible() || label->text().isEmpty() || label->objectName().startsWith("sbr"))
        continue;
      ++checked;
      const QString name = label->objectName() + ": " + label->text();
      if (label->wordWrap()) {
        QVERIFY2(label->heightForWidth(label->width()) <= label->height(), qPrintable(name));
      } else {
        QVERIFY2(
            label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
            qPrintable(name));
      }
      QVERIFY2(label->parentWidget()->rect().contains(label->geometry()), qPrintable(name));
    }
    QVERIFY(checked >= 12);  // the column titles and the ten field labels
    auto* main_photo = rig.window->findChild<QCheckBox*>("chkMainPhoto");
    QVERIFY(main_photo->width() >= main_photo->sizeHint().width());
    // The toolbar shows every caption whole beside its picture.
    for (QToolButton* button :
         rig.window->findChild<QWidget*>("panToolbar")->findChildren<QToolButton*>()) {
      QVERIFY2(button->toolButtonStyle() != Qt::ToolButtonIconOnly,
               qPrintable(button->objectName()));
      QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->objectName()));
      QVERIFY(button->height() >= button->sizeHint().height());
    }
    QCOMPARE(rig.window->windowTitle(), QString("Kovra 1.5"));
  }

  // The editor's grid: the label column as wide as the widest field label
  // and 5 px more, then the English and the national column equally wide
  // with 5 px between them and at most 6 px to the right edge, at every
  // window width; the keyword lists take every change of the height.
  void editorColumnsAtEveryWidth_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("Russian") << "ru";
  }

  void editorColumnsAtEveryWidth() {
    QFETCH(QString, language);
    kovra::test::TLanguage applied(language.toStdString());
    TRig rig(1);
    QWidget* client = rig.field("panDataClient");
    int label_width = 0;
    for (const char* name :
         {"lblHeadLine", "lblCaption", "lblKeywords", "lblState", "lblCity", "lblInstructions",
          "lblCopyright", "lblCountry", "lblDateCreated", "lblCategory"}) {
      QLabel* label = rig.label(name);
      label_width = std::max(label_width, label->fontMetrics().horizontalAdvance(label->text()));
    }
    int keywords_before = -1;
    int client_before = -1;
    for (int width = 800; width < 806; ++width) {
      for (int height : {600, 657}) {
        rig.window->resize(width, height);
        QTRY_COMPARE(rig.window->size(), QSize(width, height));
        QTRY_COMPARE(rig.field("memKeywordsEng")->height(),
                     client->height() - 50 - rig.field("memInstructionsEng")->height() -
                         3 * rig.field("edStateEng")->height() -
                         2 * rig.field("cbxCountry")->height() -
                         rig.field("dtDateCreated")->height());
        const QString where = QStringLiteral("%1 x %2").arg(width).arg(height);
        for (const auto& [eng, nat] : {std::pair{"memHeadLineEng", "memHeadLineNat"},
                                       std::pair{"memCaptionEng", "memCaptionNat"},
                                       std::pair{"memKeywordsEng", "memKeywordsNat"},
                                       std::pair{"edCopyrightEng", "edCopyrightNat"}}) {
          const QRect e = rig.field(eng)->geometry();
          const QRect n = rig.field(nat)->geometry();
          QVERIFY2(e.x() == label_width + 10, qPrintable(where + " " + eng));
          QVERIFY2(e.width() == n.width(), qPrintable(where + " " + eng));
          QVERIFY2(n.x() == e.x() + e.width() + 5, qPrintable(where + " " + nat));
          const int right = rig.field(nat)->parentWidget()->width() - (n.x() + n.width());
          QVERIFY2(right == 5 || right == 6, qPrintable(where + " " + nat));
          QVERIFY2(e.top() == n.top() && e.height() == n.height(), qPrintable(where + " " + eng));
        }
        QCOMPARE(rig.field("memHeadLineEng")->height(), 46);
        QCOMPARE(rig.field("memInstructionsEng")->height(), 46);
        QCOMPARE(rig.field("cbxCountry")->width(), rig.field("edCityEng")->width());
        QCOMPARE(rig.field("dtDateCreated")->width(), 100);
        // Each label ends 5 px before the English column.
        QLabel* city = rig.label("lblCity");
        QCOMPARE(city->x() + city->width() - city->contentsMargins().right(), label_width + 5);
        if (client_before >= 0 && height != 600) {
          QCOMPARE(rig.field("memKeywordsEng")->height() - keywords_before,
                   client->height() - client_before);
        }
        keywords_before = rig.field("memKeywordsEng")->height();
        client_before = client->height();
      }
    }
  }

  // The toolkit's own texts (file dialog, standard buttons) follow a Russian
  // interface.
  void toolkitDialogsInRussian() {
    kovra::test::TLanguage applied("ru");
    TRig rig(0);
    QString cancel_text;
    QString look_in;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr)
        return;
      if (auto* box = dialog->findChild<QDialogButtonBox*>())
        if (QPushButton* button = box->button(QDialogButtonBox::Cancel))
          cancel_text = button->text();
      look_in = dialog->labelText(QFileDialog::LookIn);
      dialog->reject();
    });
    poll.start(20);
    rig.action("actAddFromFile")->trigger();
    poll.stop();
    QCOMPARE(cancel_text, QString("Отмена"));
    QCOMPARE(look_in, QString("Перейти к:"));
    QCOMPARE(rig.photos->Count(), 0);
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
