// Where the photos sit in the thumbnail grid: row by row in list order, as
// many columns as the setting ColCount holds, and where the grid's focus goes
// when the shape or the list changes.
#pragma once

namespace kovra {

// The column slider's range; the grid always has the setting's count.
constexpr int kMinColCount = 1;
constexpr int kMaxColCount = 10;

// A stored count brought into the slider's range.
int ClampColCount(int cols);

struct TGridCell {
  int Col = 0;
  int Row = 0;
  bool operator==(const TGridCell&) const = default;
};

// Rows for photos photos in cols columns (cols of at least 1): the last row
// may be part empty; no photo gives no row.
int GridRowCount(int photos, int cols);

// The list position shown in a cell, or -1 for a cell past the last photo or
// outside the grid (a negative position, a column at or past cols).
int PhotoIndexAt(TGridCell cell, int cols, int photos);

// The cell that shows the photo at index (0 or more) in cols columns.
TGridCell CellOfPhoto(int index, int cols);

// The photo that keeps the focus once a removal left remaining photos: the
// photo now at the focused position, or the last one when that position is
// gone; -1 when no photo is left or none was focused.
int FocusAfterRemoval(int focused, int remaining);

}  // namespace kovra
