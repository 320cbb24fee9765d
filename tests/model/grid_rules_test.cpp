// The thumbnail grid's rules, tested without a window: where each photo
// sits, where the focus goes, the geometry of a card and how a toolbar
// button's caption is shown when room runs short.
#include <gtest/gtest.h>

#include <string>

#include "model/kovra_button_caption.h"
#include "model/kovra_card_layout.h"
#include "model/kovra_grid_shape.h"

namespace kovra {
namespace {

TEST(GridShape, RowsAndCells) {
  struct TCase {
    int photos, cols, rows;
  };
  const TCase cases[] = {
      {0, 3, 0},  {1, 3, 1},  {3, 3, 1}, {4, 3, 2},  {10, 4, 3}, {12, 5, 3},
      {13, 5, 3}, {16, 5, 4}, {7, 1, 7}, {5, 10, 1}, {5, 0, 5},  // a count below 1 is taken as one
                                                                 // column
  };
  for (const TCase& c : cases)
    EXPECT_EQ(GridRowCount(c.photos, c.cols), c.rows) << c.photos << " in " << c.cols;

  struct TCell {
    TGridCell cell;
    int cols, photos, index;
  };
  const TCell cells[] = {
      {{0, 0}, 4, 10, 0},        {{3, 0}, 4, 10, 3},   {{1, 2}, 4, 10, 9},
      {{2, 2}, 4, 10, -1},                             // the last row's empty cells
      {{3, 2}, 4, 10, -1},       {{4, 0}, 4, 10, -1},  // past the last column
      {{-1, 0}, 4, 10, -1},      {{0, -1}, 4, 10, -1}, {{0, 3}, 4, 10, -1},
      {{0, 1000000}, 4, 10, -1}, {{0, 0}, 4, 0, -1},   {{0, 0}, 0, 5, -1},
  };
  for (const TCell& c : cells) {
    EXPECT_EQ(PhotoIndexAt(c.cell, c.cols, c.photos), c.index)
        << c.cell.Col << "," << c.cell.Row << " of " << c.cols << " columns";
    if (c.index >= 0) {
      EXPECT_EQ(CellOfPhoto(c.index, c.cols), c.cell);
    }
  }
  // The twelfth photo with five columns sits in row 2, column 1.
  EXPECT_EQ(CellOfPhoto(11, 5), (TGridCell{1, 2}));
  EXPECT_EQ(CellOfPhoto(11, 3), (TGridCell{2, 3}));
}

TEST(GridShape, ColumnCountAndFocusAfterRemoval) {
  EXPECT_EQ(ClampColCount(0), 1);
  EXPECT_EQ(ClampColCount(-3), 1);
  EXPECT_EQ(ClampColCount(7), 7);
  EXPECT_EQ(ClampColCount(25), 10);

  struct TCase {
    int focused, remaining, after;
  };
  const TCase cases[] = {
      {9, 7, 6},    // the tenth of ten focused, the last three removed: the seventh
      {4, 7, 4},    // the first three removed: the same cell, now another photo
      {0, 0, -1},   // nothing left
      {-1, 5, -1},  // an empty cell was focused
      {6, 7, 6},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FocusAfterRemoval(c.focused, c.remaining), c.after)
        << c.focused << " with " << c.remaining << " left";
}

TEST(CardLayout, InsetsByPlaceInTheGrid) {
  struct TCase {
    const char* name;
    TCardPlace place;
    TEdges inner;
  };
  const TEdges cell{100, 200, 300, 420};
  const TCase cases[] = {
      {"alone", {0, 0, 1, 1, 15}, {120, 220, 280, 400}},
      {"top left of many", {0, 0, 3, 4, 15}, {120, 220, 290, 410}},
      {"middle", {1, 1, 3, 4, 15}, {110, 210, 290, 410}},
      {"bottom right", {2, 3, 3, 4, 15}, {110, 210, 280, 400}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TCardLayout card = LayOutCard(cell, c.place);
    EXPECT_EQ(card.Inner, c.inner);
    EXPECT_EQ(card.Frame, c.inner.Grown(10));
    EXPECT_EQ(card.Marks, c.inner.Grown(5));
    EXPECT_EQ(card.Caption,
              (TEdges{c.inner.Left, c.inner.Bottom - 15, c.inner.Right, c.inner.Bottom}));
    EXPECT_EQ(card.Picture,
              (TEdges{c.inner.Left, c.inner.Top, c.inner.Right, c.inner.Bottom - 15 - 3}));
  }
}

TEST(CardLayout, ThumbnailFitsThePicture) {
  const TEdges picture{10, 20, 170, 140};  // 160 x 120
  struct TCase {
    const char* name;
    int width, height;
    TEdges fitted;
  };
  const TCase cases[] = {
      // Landscape: the full width, the height scaled from the picture's height.
      {"landscape 4:3", 160, 120, {10, 35, 170, 125}},
      {"wide", 300, 100, {10, 60, 170, 100}},
      // Portrait and square: the full height, the width from the picture's width.
      {"portrait", 100, 200, {50, 20, 130, 140}},
      // A square one is scaled from the picture's width too: it fills the room.
      {"square", 50, 50, {10, 20, 170, 140}},
      {"one pixel high", 1000, 1, {10, 80, 170, 80}},
      {"no pixels", 0, 0, {}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FitThumbnail(picture, c.width, c.height), c.fitted) << c.name;
}

TEST(CardLayout, MarksInTheCornersAndCaptionRoom) {
  const TCardLayout card = LayOutCard({0, 0, 200, 220}, {0, 0, 2, 2, 15});
  // Marks box (15, 15, 195, 215); caption from 195 to 210.
  const TMarkPlaces marks = PlaceMarks(card, 16, 16);
  EXPECT_EQ(marks.Error, (TPixel{16, 16}));
  EXPECT_EQ(marks.Modified, (TPixel{195 - 1 - 16, 16}));
  EXPECT_EQ(marks.Uploaded, (TPixel{16, 195 - 4 - 16}));
  EXPECT_EQ(marks.MainPhoto, (TPixel{195 - 1 - 16, 195 - 4 - 16}));

  EXPECT_EQ(CaptionRoom(300, 1), 300 - 40 - 6);  // one column: 20 px on both sides
  EXPECT_EQ(CaptionRoom(300, 3), 300 - 30 - 6);  // the edge cards: 20 px and 10 px
  EXPECT_EQ(CaptionRoom(20, 4), 20 - 36);
}

TEST(ButtonCaption, WithoutMnemonicAndOnTwoLines) {
  struct TCase {
    const char* caption;
    const char* plain;
    const char* two_lines;
  };
  const TCase cases[] = {
      {"&Add folder", "Add folder", "Add\nfolder"},
      {"Invert &selection", "Invert selection", "Invert\nselection"},
      {"Save", "Save", "Save"},
      {"Fish && &Chips", "Fish & Chips", "Fish &\nChips"},
      {"Trailing &", "Trailing &", "Trailing\n&"},
      {"&Добавить папку", "Добавить папку", "Добавить\nпапку"},
      {"a b c d", "a b c d", "a b\nc d"},
      {"aa bb c", "aa bb c", "aa\nbb c"},  // two equally near: the first
      // Counted in characters: in bytes the second blank would be nearer.
      {"Save a ЖЖЖ", "Save a ЖЖЖ", "Save\na ЖЖЖ"},
  };
  for (const TCase& c : cases) {
    const std::string plain = CaptionWithoutMnemonic(c.caption);
    EXPECT_EQ(plain, c.plain) << c.caption;
    EXPECT_EQ(CaptionOnTwoLines(plain), c.two_lines) << c.caption;
  }
}

}  // namespace
}  // namespace kovra
