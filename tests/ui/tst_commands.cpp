// The selection, metadata clipboard, text clipboard and save commands, driven
// through the real window; the end-to-end test reads the saved files back
// with exiftool.
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPaintEvent>
#include <QProgressBar>

#include <filesystem>
#include <set>

#include "base/kovra_dates.h"
#include "metadata/kovra_exif.h"
#include "tests/support/kovra_test_peers.h"
#include "tests/ui/real_window_rig.h"
#include "ui/kovra_toolkit.h"

using kovra::test::TAdminMode;
using kovra::test::TRig;

namespace {

// Answers error messages with OK and keeps their texts.
struct TErrors {
  QStringList texts;
  kovra::ui::TQuestionHandler previous;
  TErrors() {
    previous =
        kovra::ui::SetQuestionHandler([this](QWidget*, const kovra::ui::TQuestion& question) {
          texts << question.text;
          return kovra::ui::TDialogButton::Ok;
        });
  }
  ~TErrors() { kovra::ui::SetQuestionHandler(previous); }
};

// The photo as a fresh read of its file gives it.
kovra::TPhoto Reread(TRig& rig, int index) {
  return kovra::TPhoto(rig.photo(index).FileName(), rig.settings);
}

// Collects what a widget paints from now on.
struct TPaintSpy : QObject {
  QRegion region;
  explicit TPaintSpy(QWidget* widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint)
      region += static_cast<QPaintEvent*>(event)->region();
    return false;
  }
};

std::set<int> Ticked(TRig& rig) {
  std::set<int> ticked;
  for (int i = 0; i < rig.photos->Count(); ++i)
    if (rig.photos->Facts(i).IsChecked)
      ticked.insert(i);
  return ticked;
}

}  // namespace

Q_DECLARE_METATYPE(std::set<int>)

class TestCommands : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QGuiApplication::clipboard()->clear(); }

  void tickCommandsCommitTypedTextFirst_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<std::set<int>>("ticked");
    QTest::newRow("Select all") << "actSelectAll" << std::set<int>{0, 1, 2};
    QTest::newRow("Select none") << "actSelectNone" << std::set<int>{};
    QTest::newRow("Invert selection") << "actInvertSelection" << std::set<int>{0, 2};
  }

  void tickCommandsCommitTypedTextFirst() {
    QFETCH(QString, command);
    QFETCH(std::set<int>, ticked);
    TRig rig(3);
    for (int i = 0; i < 3; ++i)
      rig.photo(i).SetHeadlineEng("old");
    rig.SaveAll();
    rig.Click(1);
    // Typed without leaving the field: the command itself commits it, into
    // the photo ticked before, and into no other.
    rig.Type("memHeadLineEng", "new");
    QCOMPARE(QApplication::focusWidget(), rig.field("memHeadLineEng"));
    rig.action(command.toLatin1().constData())->trigger();
    QCOMPARE(Ticked(rig), ticked);
    QCOMPARE(rig.photo(1).HeadlineEng(), std::string("new"));
    QCOMPARE(rig.photo(0).HeadlineEng(), std::string("old"));
    QCOMPARE(rig.photo(2).HeadlineEng(), std::string("old"));
    QVERIFY(rig.photo(1).IsModified());
    QVERIFY(!rig.photo(0).IsModified());
    QCOMPARE(rig.window->StatusText(0), QStringLiteral("%1/3").arg(ticked.size()));
    // The editor shows the new ticks; the focused field of photos that now
    // differ stays empty for typing and shows the marker once left.
    const kovra::TStringProperty& headline = rig.photos->Properties().HeadlineEng;
    if (command == "actSelectAll") {
      QVERIFY(headline.IsNull && headline.IsMulti);
      QCOMPARE(rig.text("memHeadLineEng"), QString());
      rig.Leave();
      QCOMPARE(rig.text("memHeadLineEng"), QString("<Multiple values>"));
    } else if (command == "actInvertSelection") {
      QCOMPARE(rig.text("memHeadLineEng"), QString("old"));
    } else {
      QCOMPARE(rig.text("memHeadLineEng"), QString());
    }
    // The grid's focus and range anchor stay.
    QCOMPARE(rig.window->RangeAnchor(), 1);
    QCOMPARE(rig.window->Grid().FocusedCol(), 1);
  }

  void copyThenPasteOntoOtherPhotos() {
    TRig rig(3);
    rig.photo(0).SetCityEng("Paris");
    rig.photo(0).SetCityNat("Париж");
    rig.photo(0).SetCategory("SPO");
    rig.photo(1).SetCityEng("Lyon");
    rig.SaveAll();
    QVERIFY(!rig.action("actPaste")->isEnabled());
    rig.Click(0);
    // A typed caption is committed by Copy and copied with the rest.
    rig.Type("memCaptionEng", "Race");
    QTRY_VERIFY(rig.action("actCopy")->isEnabled());
    rig.action("actCopy")->trigger();
    QCOMPARE(rig.photo(0).CaptionEng(), std::string("Race"));
    QVERIFY(rig.window->CanPaste());

    rig.Tick({1, 2});
    QVERIFY(rig.action("actPaste")->isEnabled());
    rig.action("actPaste")->trigger();
    QCOMPARE(rig.text("edCityEng"), QString("Paris"));
    QCOMPARE(rig.text("edCityNat"), QString("Париж"));
    QCOMPARE(rig.text("memCaptionEng"), QString("Race"));
    QCOMPARE(rig.combo("cbxCategory")->currentText(), QString("Sports"));
    QVERIFY(!rig.label("lblCountryMulti")->isVisible());
    // Pending until the next commit.
    QCOMPARE(rig.photo(1).CityEng(), std::string("Lyon"));
    QVERIFY(!rig.photo(1).IsModified());
    QVERIFY(!rig.photo(2).IsModified());

    rig.action("actSave")->trigger();
    for (int index : {1, 2}) {
      const kovra::TPhoto saved = Reread(rig, index);
      QCOMPARE(saved.CityEng(), std::string("Paris"));
      QCOMPARE(saved.CityNat(), std::string("Париж"));
      QCOMPARE(saved.CaptionEng(), std::string("Race"));
      QCOMPARE(saved.Category(), std::string("SPO"));
    }
  }

  void pasteDateOnlyWithReplaceDateAndAdministrator_data() {
    QTest::addColumn<bool>("replace_date");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<bool>("pasted");
    QTest::newRow("neither") << false << false << false;
    QTest::newRow("setting only") << true << false << false;
    QTest::newRow("administrator only") << false << true << false;
    QTest::newRow("both") << true << true << true;
  }

  void pasteDateOnlyWithReplaceDateAndAdministrator() {
    QFETCH(bool, replace_date);
    QFETCH(bool, admin);
    QFETCH(bool, pasted);
    TAdminMode mode(admin);
    TRig rig(2);
    rig.settings.SetReplaceDate(replace_date);
    const kovra::TDateTime source = kovra::EncodeDate(2020, 5, 1);
    const kovra::TDateTime target = kovra::EncodeDate(2021, 6, 2);
    rig.photo(0).SetDateCreated(source);
    rig.photo(1).SetDateCreated(target);
    rig.SaveAll();
    rig.Click(0);
    rig.action("actCopy")->trigger();
    rig.Click(1);
    rig.action("actPaste")->trigger();
    rig.action("actSelectNone")->trigger();
    QCOMPARE(rig.photo(1).DateCreated(), pasted ? source : target);
  }

  void dataPasteFiltersEnglishFields_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("inserted");
    QTest::newRow("English one-line edit") << "edCityEng"
                                           << "Caf au lait";
    QTest::newRow("English memo") << "memCaptionEng"
                                  << "Caf au lait";
    QTest::newRow("national one-line edit") << "edCityNat"
                                            << "Café au lait";
    QTest::newRow("national memo") << "memCaptionNat"
                                   << "Café au lait";
  }

  void dataPasteFiltersEnglishFields() {
    QFETCH(QString, field);
    QFETCH(QString, inserted);
    TRig rig(1);
    rig.Click(0);
    const QByteArray name = field.toLatin1();
    rig.Enter(name.constData());
    QGuiApplication::clipboard()->setText("Café au lait");
    rig.action("actDataPaste")->trigger();
    QCOMPARE(rig.text(name.constData()), inserted);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("Café au lait"));
    // The keyboard's paste takes the same way.
    QTest::keyClick(rig.field(name.constData()), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(rig.text(name.constData()), inserted + inserted);
    // Pasted text is an edit like typed text.
    rig.Leave();
    rig.action("actSelectNone")->trigger();
    const kovra::TPhoto& photo = rig.photo(0);
    const std::string value = field == "edCityEng"       ? photo.CityEng()
                              : field == "memCaptionEng" ? photo.CaptionEng()
                              : field == "edCityNat"     ? photo.CityNat()
                                                         : photo.CaptionNat();
    QCOMPARE(QString::fromStdString(value), inserted + inserted);
  }

  void dataCopyAndCut() {
    TRig rig(1);
    rig.photo(0).SetCityEng("Saint Petersburg");
    rig.Click(0);
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto* city = static_cast<QLineEdit*>(rig.field("edCityEng"));
    rig.Enter("edCityEng");
    // Nothing selected: the clipboard is emptied.
    clipboard->setText("before");
    city->deselect();
    rig.action("actDataCopy")->trigger();
    QCOMPARE(clipboard->text(), QString());
    city->setSelection(0, 5);
    rig.action("actDataCut")->trigger();
    QCOMPARE(clipboard->text(), QString("Saint"));
    QCOMPARE(city->text(), QString(" Petersburg"));
    // In a memo, line ends come out as line feeds.
    rig.Type("memCaptionNat", "a");
    QTest::keyClick(rig.field("memCaptionNat"), Qt::Key_Return);
    rig.TypeChar("memCaptionNat", "b");
    static_cast<QPlainTextEdit*>(rig.field("memCaptionNat"))->selectAll();
    rig.action("actDataCopy")->trigger();
    QCOMPARE(clipboard->text(), QString("a\nb"));
    // Outside the text fields the commands do nothing.
    rig.window->Grid().setFocus();
    clipboard->setText("kept");
    rig.action("actDataCut")->trigger();
    rig.action("actDataPaste")->trigger();
    QCOMPARE(clipboard->text(), QString("kept"));
  }

  void saveWritesUntickedModifiedPhotos() {
    TRig rig(3);
    rig.photo(0).SetHeadlineEng("ticked");
    rig.photo(2).SetHeadlineEng("unticked");
    rig.Click(0);
    QTRY_VERIFY(rig.action("actSave")->isEnabled());
    rig.action("actSave")->trigger();
    QCOMPARE(Reread(rig, 0).HeadlineEng(), std::string("ticked"));
    QCOMPARE(Reread(rig, 2).HeadlineEng(), std::string("unticked"));
    for (int i = 0; i < 3; ++i)
      QVERIFY(!rig.photo(i).IsModified());
    QCOMPARE(rig.window->StatusText(1), QString("Files saved: 2"));
    QTimer* cleaning = rig.window->findChild<QTimer*>("tmrStatusBarCleaning");
    QVERIFY(cleaning->isActive());
    QVERIFY(!rig.window->findChild<QProgressBar*>("pbrAdding")->isVisible());
    QCOMPARE(rig.text("memHeadLineEng"), QString("ticked"));
  }

  void saveErrorKeepsTheRestModified() {
    TRig rig(3);
    for (int i = 0; i < 3; ++i)
      rig.photo(i).SetHeadlineEng("h" + std::to_string(i));
    rig.Click(0);
    std::filesystem::remove(rig.photo(1).FileName());
    TErrors errors;
    rig.action("actSave")->trigger();
    QCOMPARE(errors.texts.size(), 1);
    QVERIFY2(errors.texts[0].contains(QString::fromStdString(rig.photo(1).FileName())),
             qPrintable(errors.texts[0]));
    QCOMPARE(Reread(rig, 0).HeadlineEng(), std::string("h0"));
    QVERIFY(!rig.photo(0).IsModified());
    QVERIFY(rig.photo(1).IsModified());
    QVERIFY(rig.photo(2).IsModified());
    QVERIFY(rig.window->findChild<QTimer*>("tmrStatusBarCleaning")->isActive());
  }

  // Another program put another picture into a loaded photo's file: the save
  // asks before it writes the texts onto it, and Cancel leaves that file as
  // the other program wrote it, with the texts still in the photo.
  void anotherPictureOnDiskIsWrittenOntoOnlyWhenTheUserSays() {
    for (const auto answer : {kovra::ui::TDialogButton::Cancel, kovra::ui::TDialogButton::Yes}) {
      const bool yes = answer == kovra::ui::TDialogButton::Yes;
      TRig rig(3);
      for (int i = 0; i < 3; ++i)
        rig.photo(i).SetHeadlineEng("h" + std::to_string(i));
      rig.Click(0);
      kovra::test::WriteFile(rig.photo(1).FileName(), kovra::test::MakeTestJpeg(100, 60));
      QStringList asked;
      const auto previous = kovra::ui::SetQuestionHandler(
          [&asked, answer](QWidget*, const kovra::ui::TQuestion& question) {
            asked << question.text;
            return answer;
          });
      rig.action("actSave")->trigger();
      kovra::ui::SetQuestionHandler(previous);
      QCOMPARE(asked.size(), 1);
      QVERIFY2(asked[0].contains(QString::fromStdString(rig.photo(1).FileName())),
               qPrintable(asked[0]));
      QCOMPARE(Reread(rig, 0).HeadlineEng(), std::string("h0"));
      const kovra::TPhoto on_disk = Reread(rig, 1);
      QCOMPARE(int(on_disk.Width()), 100);
      QCOMPARE(on_disk.HeadlineEng(), std::string(yes ? "h1" : ""));
      QCOMPARE(rig.photo(1).HeadlineEng(), std::string("h1"));
      QCOMPARE(rig.photo(1).IsModified(), !yes);
      QCOMPARE(rig.photo(2).IsModified(), !yes);
      QCOMPARE(Reread(rig, 2).HeadlineEng(), std::string(yes ? "h2" : ""));
      if (yes)
        QCOMPARE(int(rig.photo(1).Width()), 100);
    }
  }

  void closingCommitsTypedTextAndSaves() {
    TRig rig(2);
    rig.Click(1);
    rig.Type("edCopyrightEng", "AP");
    // The user turns to another program, then closes Kovra from outside.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(QApplication::focusWidget() != rig.field("edCopyrightEng"));
    QStringList asked;
    const auto previous =
        kovra::ui::SetQuestionHandler([&asked](QWidget*, const kovra::ui::TQuestion& question) {
          asked << question.text;
          return kovra::ui::TDialogButton::Yes;
        });
    QVERIFY(rig.window->close());
    kovra::ui::SetQuestionHandler(previous);
    QCOMPARE(asked, QStringList{"Do you want to save changes?"});
    QCOMPARE(Reread(rig, 1).CopyrightEng(), std::string("AP"));
    QVERIFY(Reread(rig, 0).CopyrightEng().empty());
  }

  // The commit of typed text marks the photo at once, also when the close
  // question that committed it is answered Cancel.
  void pencilShownAfterCancelledClose() {
    TRig rig(2);
    rig.Click(0);
    QTRY_VERIFY(!rig.window->findChild<QTimer*>("tmrInvalidation")->isActive());
    rig.Type("memHeadLineEng", "typed");
    QWidget* view = rig.window->Grid().viewport();
    QCoreApplication::processEvents();
    TPaintSpy painted(view);
    const auto previous = kovra::ui::SetQuestionHandler(
        [](QWidget*, const kovra::ui::TQuestion&) { return kovra::ui::TDialogButton::Cancel; });
    QVERIFY(!rig.window->close());
    kovra::ui::SetQuestionHandler(previous);
    QVERIFY(rig.photo(0).IsModified());
    const QRect card = rig.window->Grid().CellRect(0, 0);
    QTRY_VERIFY(painted.region.contains(card));
  }

  // Generated thumbnails to be kept are in the files once the window has
  // closed, not written unseen when it goes away.
  void closingStoresGeneratedThumbnails() {
    TRig rig(3);
    rig.settings.SetSaveThumb(true);
    QTRY_VERIFY(rig.ThumbnailsMade());
    for (int i = 0; i < 3; ++i) {
      QVERIFY(rig.photo(i).ThumbnailCreated());
      QVERIFY(Reread(rig, i).ExifData().GetThumbnail().Empty());
    }
    QVERIFY(rig.window->close());
    for (int i = 0; i < 3; ++i) {
      QVERIFY(!rig.photo(i).ThumbnailCreated());
      QVERIFY(!Reread(rig, i).ExifData().GetThumbnail().Empty());
      QVERIFY(!rig.photo(i).IsModified());
    }
    QCOMPARE(rig.window->StatusText(1), QString("Thumbnails saved: 3"));
  }

  void captionTwoPhotosSaveAndReadBackWithExiftool() {
    KOVRA_QT_NEED_PEER("exiftool");
    TRig rig(4);
    struct TCaption {
      int index;
      QString headline_eng, headline_nat, caption_eng, caption_nat, keywords_eng;
    };
    const TCaption captions[] = {
        {1, "Flood in Omsk", "Наводнение в Омске", "Water rose overnight.",
         "Вода поднялась за ночь.", "flood, river"},
        {3, "Derby day", "День дерби", "Spartak against CSKA.", "«Спартак» против ЦСКА.",
         "football, derby"},
    };
    for (const TCaption& c : captions) {
      rig.Click(c.index);  // the click also commits the previous photo's fields
      rig.Type("memHeadLineEng", c.headline_eng);
      rig.Type("memHeadLineNat", c.headline_nat);
      rig.Type("memCaptionEng", c.caption_eng);
      rig.Type("memCaptionNat", c.caption_nat);
      rig.Type("memKeywordsEng", c.keywords_eng);
    }
    rig.action("actSave")->trigger();
    QCOMPARE(rig.window->StatusText(1), QString("Files saved: 2"));

    QStringList files;
    for (int i = 0; i < 4; ++i)
      files << QString::fromStdString(kovra::test::ShellQuote(rig.photo(i).FileName()));
    const kovra::test::TToolResult result = kovra::test::RunTool(
        "exiftool -j -charset iptc=UTF8 -IPTC:Headline -IPTC:Caption-Abstract -IPTC:Keywords "
        "-XMP-dc:Title-ru -XMP-dc:Description-ru " +
        files.join(' ').toStdString());
    QCOMPARE(result.status, 0);
    const QJsonArray read =
        QJsonDocument::fromJson(QByteArray::fromStdString(result.output)).array();
    QCOMPARE(read.size(), 4);
    for (int i : {0, 2})
      QVERIFY(!read[i].toObject().contains("Headline"));
    for (const TCaption& c : captions) {
      const QJsonObject tags = read[c.index].toObject();
      QCOMPARE(tags["Headline"].toString(), c.headline_eng);
      QCOMPARE(tags["Caption-Abstract"].toString(), c.caption_eng);
      QCOMPARE(tags["Title-ru"].toString(), c.headline_nat);
      QCOMPARE(tags["Description-ru"].toString(), c.caption_nat);
      QStringList keywords;
      for (const QJsonValue& keyword : tags["Keywords"].toArray())
        keywords << keyword.toString();
      QCOMPARE(keywords.join(", "), c.keywords_eng);
    }
  }
};

QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
