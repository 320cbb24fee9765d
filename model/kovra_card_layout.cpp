/*
 * Computes the boxes of one card from its cell and its place in the grid. The result feeds the
 * later steps: PlaceMarks reads its Marks and Caption boxes. All of it is whole-pixel arithmetic
 * without shared state.
 */
#include "model/kovra_card_layout.h"

namespace kovra {

namespace {

constexpr int kOuterGap = 20;   // card to the grid's edge
constexpr int kInnerGap = 10;   // card to the cell's edge between two cards
constexpr int kFrameGrow = 10;  // focus frame around the card
constexpr int kMarksGrow = 5;   // ticked background around the card
constexpr int kCaptionGap = 3;  // between the picture and the caption
constexpr int kMarkAboveCaption = 4;
constexpr int kTextMargin = 3;

// The product is formed in long long so that a large extent times a large side cannot overflow int
// before the division.
int Scaled(int extent, int numerator, int denominator) {
  return static_cast<int>(static_cast<long long>(extent) * numerator / denominator);
}

}  // namespace

TCardLayout LayOutCard(const TEdges& cell, const TCardPlace& place) {
  TCardLayout card;
  // Two neighbours each keep 10 px, which makes 20 between them: with cells 200 wide in three
  // columns, the first card spans 20 to 190 and the second 210 to 390.
  card.Inner = {cell.Left + (place.Col == 0 ? kOuterGap : kInnerGap),
                cell.Top + (place.Row == 0 ? kOuterGap : kInnerGap),
                cell.Right - (place.Col == place.Cols - 1 ? kOuterGap : kInnerGap),
                cell.Bottom - (place.Row == place.Rows - 1 ? kOuterGap : kInnerGap)};
  card.Frame = card.Inner.Grown(kFrameGrow);
  card.Marks = card.Inner.Grown(kMarksGrow);
  card.Picture = {card.Inner.Left, card.Inner.Top, card.Inner.Right,
                  card.Inner.Bottom - place.CaptionHeight - kCaptionGap};
  card.Caption = {card.Inner.Left, card.Inner.Bottom - place.CaptionHeight, card.Inner.Right,
                  card.Inner.Bottom};
  return card;
}

TEdges FitThumbnail(const TEdges& picture, int width, int height) {
  if (width <= 0 || height <= 0)
    return {};
  TEdges fitted = picture;
  if (width > height) {
    const int n = Scaled(fitted.Height(), height, width);
    // Top moves before Bottom is derived from it: for a height of 180 and a 6000 x 4000 photo, n
    // is 120, Top moves down 30 and Bottom lands at 150.
    fitted.Top += (fitted.Height() - n) / 2;
    fitted.Bottom = fitted.Top + n;
  } else {
    const int n = Scaled(fitted.Width(), width, height);
    fitted.Left += (fitted.Width() - n) / 2;
    fitted.Right = fitted.Left + n;
  }
  return fitted;
}

TMarkPlaces PlaceMarks(const TCardLayout& card, int icon_width, int icon_height) {
  const TEdges& k = card.Marks;
  const int bottom_y = card.Caption.Top - kMarkAboveCaption - icon_height;
  // The values follow the member order of TMarkPlaces: top left, bottom left, top right, bottom
  // right.
  return {{k.Left + 1, k.Top + 1},
          {k.Left + 1, bottom_y},
          {k.Right - 1 - icon_width, k.Top + 1},
          {k.Right - 1 - icon_width, bottom_y}};
}

int CaptionRoom(int col_width, int cols) {
  // A single column has the grid's edge on both sides.
  const int gaps = cols == 1 ? 2 * kOuterGap : kOuterGap + kInnerGap;
  return col_width - gaps - 2 * kTextMargin;
}

}  // namespace kovra
