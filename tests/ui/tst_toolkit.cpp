// The toolkit helpers: text placement in a rectangle, the nesting wait
// cursor, the real question dialog, and the combo boxes filled from the
// reference lists.
#include <QComboBox>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "settings/kovra_settings_items.h"
#include "ui/kovra_combo_fill.h"
#include "ui/kovra_toolkit.h"

using kovra::ui::TDialogButton;

namespace {

// The columns and rows holding dark pixels.
QRect InkBox(const QImage& image) {
  // A default QRect is null, and uniting it with a rectangle yields that rectangle, so the box
  // grows from the first dark pixel. An image without one returns an empty box. Pale antialiased
  // edges with a grey of 128 or more do not count as ink.
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128)
        box |= QRect(x, y, 1, 1);
  return box;
}

}  // namespace

class TestToolkit : public QObject {
  Q_OBJECT

 private slots:
  void drawTextRectPlacesText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("horizontal");
    QTest::addColumn<double>("vertical");
    QTest::addColumn<bool>("fits");
    // The two fractions share out the free space left by the text: 0.0 puts all of it after the
    // text, 0.5 splits it, 1.0 puts all of it before.
    QTest::newRow("left top") << "6000x4000" << 0.0 << 0.0 << true;
    QTest::newRow("centred") << "6000x4000" << 0.5 << 0.5 << true;
    QTest::newRow("right bottom") << "6000x4000" << 1.0 << 1.0 << true;
    // There is no free space to share here, so the horizontal 0.5 must be ignored, while the
    // vertical 0.5 still applies.
    QTest::newRow("too wide starts at the margin")
        << "6000x4000 (24.0MP) 6000x4000 (24.0MP) 6000x4000" << 0.5 << 0.5 << false;
  }

  void drawTextRectPlacesText() {
    QFETCH(QString, text);
    QFETCH(double, horizontal);
    QFETCH(double, vertical);
    QFETCH(bool, fits);
    // The image is larger than this rectangle on all four sides, so ink drawn outside it is caught
    // by the contains check. Less the margins, 154 x 34 pixels remain for the text.
    const QRect rect(20, 10, 160, 40);
    const int margin = 3;
    QImage image(220, 70, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    // Taken from the painter, so the expected positions are measured in the same font that draws
    // the text.
    const QFontMetrics metrics = painter.fontMetrics();
    kovra::ui::DrawTextRect(painter, text, rect, horizontal, vertical, margin, false);
    painter.end();

    const QRect ink = InkBox(image);
    QVERIFY(!ink.isEmpty());
    QVERIFY(rect.contains(ink));  // clipped, never outside
    const int width = metrics.horizontalAdvance(text);
    // For example, a text 60 pixels wide at 0.5 gets dx = (160 - 6 - 60) * 0.5 = 47, so the pen
    // starts at 20 + 3 + 47 = 70.
    const int dx = fits ? qRound((rect.width() - 2 * margin - width) * horizontal) : 0;
    const int dy = qRound((rect.height() - 2 * margin - metrics.height()) * vertical);
    const int pen_x = rect.left() + margin + dx;
    const int line_top = rect.top() + margin + dy;
    // Glyph bearings leave a pixel or two between the pen and the ink.
    QVERIFY2(qAbs(ink.left() - pen_x) <= 2, qPrintable(QString::number(ink.left() - pen_x)));
    QVERIFY(ink.top() >= line_top && ink.bottom() < line_top + metrics.height());
    // QRect::right() is the last column inside the box, so 1 is added before comparing it with the
    // pen position after the text.
    if (fits)
      QVERIFY(qAbs(ink.right() + 1 - (pen_x + width)) <= 2);
    else
      QVERIFY(ink.right() >= rect.right() - 2);  // runs on to the edge, where it is cut
  }

  void labelHeightHoldsAscentsAndDescents() {
    const QFontMetrics metrics(QFont("DejaVu Sans", 12));
    const int height = kovra::ui::GetLabelHeight(metrics);
    QVERIFY(height >= metrics.ascent() + metrics.descent());
  }

  void waitCursorNests() {
    // Override cursors form one stack for the whole application, and null means it is empty. The
    // test has to start and end that way, or a leftover cursor would affect the tests after it.
    QVERIFY(QApplication::overrideCursor() == nullptr);
    kovra::ui::SetWaitCursor();
    {
      kovra::ui::TWaitCursor inner;
      QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    // The end of the inner guard may undo its own cursor only; the outer SetWaitCursor still holds
    // until RestoreCursor.
    QVERIFY(QApplication::overrideCursor() != nullptr);
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    kovra::ui::RestoreCursor();
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  void waitCursorRestoredOnError() {
    try {
      // Unwinding destroys the guard before the handler is entered, so the cursor must be back
      // without a call to RestoreCursor.
      kovra::ui::TWaitCursor wait;
      throw std::runtime_error("failure");
    } catch (const std::runtime_error&) {
    }
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  void questionDialogButtonsAndDefault() {
    QStringList shown;
    QString default_text;
    QString title;
    // AskQuestion blocks until the dialog is answered, so the inspection is queued beforehand and
    // runs inside the dialog's own event loop. The texts are copied out before the click, because
    // the box is not available to the test afterwards.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box != nullptr);
      title = box->windowTitle();
      for (QAbstractButton* button : box->buttons())
        shown << button->text();
      default_text = box->defaultButton() ? box->defaultButton()->text() : QString();
      for (QAbstractButton* button : box->buttons())
        if (button->text() == "No")
          button->click();
    });
    const TDialogButton answer = kovra::ui::AskQuestion(nullptr, kovra::ui::SaveChangesQuestion());
    QCOMPARE(answer, TDialogButton::No);
    QCOMPARE(title, QString("Some metadata changed"));
    QCOMPARE(default_text, QString("Yes"));
    // Button order varies with the platform's layout, so the test checks the number and the
    // presence of each text.
    QCOMPARE(shown.size(), 3);
    QVERIFY(shown.contains("Yes") && shown.contains("No") && shown.contains("Cancel"));
  }

  void comboFills_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("preset");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("second_item");
    // The 198 entries include the empty one at index 0, which leaves 197 countries. The lower-case
    // preset still selects "Russia" at index 1.
    QTest::newRow("countries, Russian first") << "country"
                                              << "ru"
                                              << "russia" << 198 << 1 << "Russia";
    QTest::newRow("countries, English order") << "country"
                                              << "en"
                                              << "" << 198 << 0 << "Afghanistan";
    // An unknown country leaves nothing selected (-1), unlike an empty preset, which selects the
    // empty entry at 0.
    QTest::newRow("countries, unknown default") << "country"
                                                << "en"
                                                << "Atlantis" << 198 << -1 << "Afghanistan";
    QTest::newRow("category by exact code") << "category"
                                            << "en"
                                            << "NEW" << 25 << 14 << "Animals";
    QTest::newRow("category code case counts") << "category"
                                               << "en"
                                               << "new" << 25 << -1 << "Animals";
    QTest::newRow("thumb sizes, height first") << "thumb"
                                               << "en"
                                               << "240x320" << 5 << 1 << "240 x 320";
    // The two numbers are compared as an ordered pair, so 160 and 120 select nothing.
    QTest::newRow("thumb sizes swapped") << "thumb"
                                         << "en"
                                         << "160x120" << 5 << -1 << "240 x 320";
  }

  void comboFills() {
    QFETCH(QString, which);
    QFETCH(QString, language);
    QFETCH(QString, preset);
    QFETCH(int, count);
    QFETCH(int, selected);
    QFETCH(QString, second_item);
    kovra::TKovraSettings settings;
    settings.LoadEmptyItemsFromDefaults();
    settings.SetLanguage(language.toStdString());
    QComboBox combo;
    // Filling must replace this item: if it stayed, the countries would count 199. Adding it to an
    // empty combo also makes index 0 current, so the spy is created afterwards and does not record
    // that change.
    combo.addItem("stale");
    QSignalSpy changes(&combo, &QComboBox::currentIndexChanged);
    if (which == "country") {
      settings.SetDefaultCountry(preset.toStdString());
      kovra::ui::FillCountryList(settings, combo);
      QCOMPARE(combo.itemText(0), QString());
    } else if (which == "category") {
      settings.SetDefaultCategory(preset.toStdString());
      kovra::ui::FillCategoryList(settings, combo);
    } else {
      const QStringList size = preset.split('x');
      kovra::ui::FillThumbSizesList(combo, size[0].toInt(), size[1].toInt());
    }
    QCOMPARE(combo.count(), count);
    QCOMPARE(combo.currentIndex(), selected);
    QCOMPARE(combo.itemText(1), second_item);
    QCOMPARE(changes.count(), 0);  // filling is not a choice of the user
  }
};

// Creates the QApplication that the cursors, the message box and the combo boxes need, then runs
// the slots.
QTEST_MAIN(TestToolkit)
#include "tst_toolkit.moc"
