/*
 * Converts between list positions and grid cells by division and remainder on the column count,
 * with -1 for no photo.
 */
#include "model/kovra_grid_shape.h"

#include <algorithm>

namespace kovra {

int ClampColCount(int cols) {
  return std::clamp(cols, kMinColCount, kMaxColCount);
}

int GridRowCount(int photos, int cols) {
  if (photos <= 0)
    return 0;
  cols = std::max(cols, 1);
  // A remainder adds a part-empty row: 10 photos in 4 columns give 2 + 1 = 3.
  return photos / cols + (photos % cols != 0 ? 1 : 0);
}

int PhotoIndexAt(TGridCell cell, int cols, int photos) {
  if (cell.Col < 0 || cell.Row < 0 || cols < 1 || cell.Col >= cols)
    return -1;
  // Rows far below the last photo are empty, whatever the product gives.
  if (cell.Row > photos / cols)
    return -1;
  const int index = cell.Row * cols + cell.Col;
  return index < photos ? index : -1;
}

TGridCell CellOfPhoto(int index, int cols) {
  cols = std::max(cols, 1);
  return {index % cols, index / cols};
}

int FocusAfterRemoval(int focused, int remaining) {
  if (focused < 0 || remaining <= 0)
    return -1;
  // With focus at 4 and 3 photos left, the result is 2.
  return std::min(focused, remaining - 1);
}

}  // namespace kovra
