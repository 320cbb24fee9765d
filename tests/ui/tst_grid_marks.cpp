// Renders the window with a few photos and checks the cards pixel by pixel:
// the four marks at their corners, the tick background and the focus frame.
#include <QtTest>

#include <memory>

#include "fake_photo_list.h"
#include "ui/kovra_draw_grid.h"
#include "ui/kovra_toolkit.h"
#include "ui/main.h"

using kovra::test::TFakePhotoList;
using kovra::ui::TfrmMain;

namespace {

// Shows a real window fed by a fake photo list, grabs the grid's viewport as an image and compares
// chosen pixels with positions worked out from the grid's cell rectangles. Each test builds its
// own settings and window, then waits for exposure and adds its files before it reads any
// geometry. CardGeometry turns a cell into the places where marks and background belong,
// IconDrawnAt looks for an icon there, and FromToolkit converts a toolkit colour, with red in the
// low byte, for the comparison.
QColor FromToolkit(kovra::TColor color) {
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// Whether every fully opaque pixel of icon appears unchanged at top_left.
bool IconDrawnAt(const QImage& shot, const QImage& icon, const QPoint& top_left) {
  int opaque = 0;
  for (int y = 0; y < icon.height(); ++y) {
    for (int x = 0; x < icon.width(); ++x) {
      const QColor expected = icon.pixelColor(x, y);
      // Translucent edge pixels blend with whatever lies beneath, so only opaque ones have a
      // predictable colour in the shot.
      if (expected.alpha() != 255)
        continue;
      ++opaque;
      if (shot.pixelColor(top_left + QPoint(x, y)).rgb() != expected.rgb())
        return false;
    }
  }
  // An icon with no opaque pixel, such as a null image, must not count as drawn.
  return opaque > 0;
}

struct TCardGeometry {
  QRect marks_box;  // the ticked background; marks sit 1 px inside its corners
  int caption_top;
};

TCardGeometry CardGeometry(kovra::ui::TDrawGrid& grid, int col, int row) {
  const QRect cell = grid.CellRect(col, row);
  // The margin is 20 on the grid's outer edge and 10 between cards, so these numbers must follow
  // the grid's own layout.
  const int left = cell.left() + (col == 0 ? 20 : 10);
  const int top = cell.top() + (row == 0 ? 20 : 10);
  const int right = cell.left() + cell.width() - (col == grid.ColCount() - 1 ? 20 : 10);
  const int bottom = cell.top() + cell.height() - (row == grid.RowCount() - 1 ? 20 : 10);
  const int h = kovra::ui::GetLabelHeight(grid.fontMetrics());
  // QRect built from two points includes both, hence the -1. With two columns, a cell at x 0 and
  // 300 wide in column 0 has left 20 and right 290, so the box covers x 15 to 294.
  return {QRect(QPoint(left - 5, top - 5), QPoint(right + 5 - 1, bottom + 5 - 1)), bottom - h};
}

}  // namespace

class TestGridMarks : public QObject {
  Q_OBJECT

 private slots:
  void marksAtTheirCorners() {
    kovra::TKovraSettings settings;
    settings.LoadEmptyItemsFromDefaults();
    settings.SetColCount(2);
    auto list = std::make_unique<TFakePhotoList>();
    // The window takes ownership of the list, so this raw pointer is kept to edit the photos
    // afterwards.
    TFakePhotoList* photos = list.get();
    TfrmMain window(settings, std::move(list));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.AddFiles({"/p/plain.jpg", "/p/incomplete-modified.jpg", "/p/uploaded-main.jpg",
                     "/p/everything.jpg"});
    photos->photos[1].complete = false;
    photos->photos[1].modified = true;
    photos->photos[2].uploaded = true;
    photos->photos[2].main_photo = true;
    photos->photos[3] = {
        "/p/everything.jpg",          1, 6000, 4000, true, true, true, true, false, true,
        kovra::test::MakeThumbnail(), ""};

    const QImage pencil(":/pencil");
    const QImage accept(":/accept");
    const QImage error(":/error");
    const QImage lightning(":/lightning");
    // The corner offsets below rely on 16 px icons; a resource that failed to load would have size
    // 0 x 0 and stop here.
    for (const QImage* icon : {&pencil, &accept, &error, &lightning})
      QCOMPARE(icon->size(), QSize(16, 16));

    auto& grid = window.Grid();
    // The photos were changed directly in the fake list, so a repaint is requested before the
    // grab.
    grid.Invalidate();
    const QImage shot = grid.viewport()->grab().toImage();
    QVERIFY(!shot.isNull());
    window.grab().save(QStringLiteral(KOVRA_BINARY_DIR "/grid_marks.png"));

    struct TExpected {
      bool error, uploaded, modified, main_photo;
    };
    const TExpected expected[] = {{false, false, false, false},
                                  {true, false, true, false},
                                  {false, true, false, true},
                                  {true, true, true, true}};
    for (int index = 0; index < 4; ++index) {
      // With two columns, index 3 lands in column 1, row 1.
      const TCardGeometry card = CardGeometry(grid, index % 2, index / 2);
      const QRect& k = card.marks_box;
      const QPoint error_at(k.left() + 1, k.top() + 1);
      const QPoint accept_at(k.left() + 1, card.caption_top - 4 - 16);
      // k.right() + 1 is the edge just past the box. For a box ending at x 294 the icon starts at
      // 278 and ends at 293, leaving one pixel free.
      const QPoint pencil_at(k.right() + 1 - 1 - 16, k.top() + 1);
      const QPoint lightning_at(k.right() + 1 - 1 - 16, card.caption_top - 4 - 16);
      const TExpected& marks = expected[index];
      QVERIFY2(IconDrawnAt(shot, error, error_at) == marks.error,
               qPrintable(QString::number(index)));
      QVERIFY2(IconDrawnAt(shot, accept, accept_at) == marks.uploaded,
               qPrintable(QString::number(index)));
      QVERIFY2(IconDrawnAt(shot, pencil, pencil_at) == marks.modified,
               qPrintable(QString::number(index)));
      QVERIFY2(IconDrawnAt(shot, lightning, lightning_at) == marks.main_photo,
               qPrintable(QString::number(index)));
    }

    // The ticked card's background is the ticked colour right inside its box,
    // an unticked card's is the grid's background.
    const TCardGeometry ticked = CardGeometry(grid, 1, 1);
    // Halfway down the box this column is clear of the marks, which start at the same x but sit in
    // the corners.
    QCOMPARE(shot.pixelColor(ticked.marks_box.left() + 1, ticked.marks_box.center().y()).rgb(),
             FromToolkit(settings.CheckedColor()).rgb());
    const TCardGeometry plain = CardGeometry(grid, 0, 0);
    QCOMPARE(shot.pixelColor(plain.marks_box.left() + 1, plain.marks_box.center().y()).rgb(),
             grid.palette().color(QPalette::Base).rgb());
  }

  void focusFrameAroundFocusedCard() {
    kovra::TKovraSettings settings;
    settings.LoadEmptyItemsFromDefaults();
    settings.SetColCount(3);
    // Set explicitly so that the expected pixel is pure red, whatever the default.
    settings.SetFocusedColor(0x0000FF);  // red in the toolkit's byte order
    TfrmMain window(settings, std::make_unique<TFakePhotoList>());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.AddFiles({"/p/1.jpg", "/p/2.jpg"});
    auto& grid = window.Grid();
    grid.SetFocusedCell(1, 0);
    const QImage shot = grid.viewport()->grab().toImage();
    const QRect cell = grid.CellRect(1, 0);
    // Inner box of a middle card in the first (and last) row, grown by 10.
    const QRect frame(
        QPoint(cell.left() + 10 - 10, cell.top() + 20 - 10),
        QPoint(cell.left() + cell.width() - 10 + 10 - 1, cell.top() + cell.height() - 20 + 10 - 1));
    const QColor red(255, 0, 0);
    QCOMPARE(shot.pixelColor(frame.center().x(), frame.top()).rgb(), red.rgb());
    QCOMPARE(shot.pixelColor(frame.left(), frame.center().y()).rgb(), red.rgb());
    const QRect other = grid.CellRect(0, 0);
    // Sampled at the height where this card's own frame would run, so a frame drawn around the
    // unfocused card would be caught.
    QVERIFY(shot.pixelColor(other.center().x(), other.top() + 10).rgb() != red.rgb());
  }
};

QTEST_MAIN(TestGridMarks)
#include "tst_grid_marks.moc"
