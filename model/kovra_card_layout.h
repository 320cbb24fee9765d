// The geometry of one card of the thumbnail grid, in pixels: the boxes the
// painter fills and frames, the place of the thumbnail and of the caption,
// and where each of the four marks goes. Neighbouring cards are 20 px apart
// and 20 px from the grid's edges.
#pragma once

namespace kovra {

// A rectangle by its edges, right and bottom exclusive.
struct TEdges {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  TEdges Grown(int by) const { return {Left - by, Top - by, Right + by, Bottom + by}; }
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const TEdges&) const = default;
};

struct TPixel {
  int X = 0;
  int Y = 0;
  bool operator==(const TPixel&) const = default;
};

// Where the cell sits in the grid, and the height of one caption line.
struct TCardPlace {
  int Col = 0;
  int Row = 0;
  int Cols = 1;
  int Rows = 1;
  int CaptionHeight = 0;
};

struct TCardLayout {
  TEdges Inner;    // the card: 20 px in from the grid's edges, 10 px from a neighbour's
  TEdges Frame;    // the focus frame: Inner grown by 10
  TEdges Marks;    // the ticked background, with a mark 1 px inside each corner: Inner grown by 5
  TEdges Picture;  // the room of the thumbnail: Inner above the caption and 3 px of space
  TEdges Caption;  // the caption line at the bottom of Inner
};

TCardLayout LayOutCard(const TEdges& cell, const TCardPlace& place);

// The thumbnail's rectangle inside picture: a landscape thumbnail takes the
// full width and a portrait or square one the full height, the other extent
// scaled from the picture's own extent in that direction (truncated) and
// centred. A thumbnail without pixels (a side of 0 or less) gets nothing.
TEdges FitThumbnail(const TEdges& picture, int width, int height);

// The top-left pixels of the four marks' icons (all of one size): the
// missing-data mark top left, the uploaded mark bottom left, the modified
// mark top right, the main-photo mark bottom right; the bottom ones sit 4 px
// above the caption.
struct TMarkPlaces {
  TPixel Error;
  TPixel Uploaded;
  TPixel Modified;
  TPixel MainPhoto;
};
TMarkPlaces PlaceMarks(const TCardLayout& card, int icon_width, int icon_height);

// The width a caption may take so that every card can show it: the
// narrowest card (the ones at the grid's edges keep 20 px from it, the others
// 10 px from their neighbours) less the text's margin of 3 px on either side.
// Negative when even that does not fit.
int CaptionRoom(int col_width, int cols);

}  // namespace kovra
