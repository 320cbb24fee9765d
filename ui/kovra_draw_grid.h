// A grid of equal-width columns painted entirely by its owner: the program's
// thumbnail grid. It keeps a focused cell (the grid's cursor, moved by clicks,
// dragging, the cursor keys and the program), scrolls vertically only, shows
// the owner's hint for the cell under the mouse as a tooltip and passes
// dropped files on. The cursor keys move by a cell, Page Up and Page Down by
// a page, Home and End to the ends of the row, Control+Home and Control+End
// to the first and the last used cell.
#pragma once

#include <QAbstractScrollArea>
#include <QStringList>

#include <functional>

namespace kovra::ui {

class TDrawGrid : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // Paints one cell; rect is in viewport coordinates.
  using TCellPainter =
      std::function<void(QPainter& painter, int col, int row, const QRect& rect, bool focused)>;
  using TCellHint = std::function<QString(int col, int row)>;
  // How many cells, in row order, hold something; the rest are empty.
  using TUsedCells = std::function<int()>;

  explicit TDrawGrid(QWidget* parent = nullptr);

  void SetCellPainter(TCellPainter painter) { cell_painter_ = std::move(painter); }
  void SetCellHint(TCellHint hint) { cell_hint_ = std::move(hint); }
  // Without it every cell counts as used.
  void SetUsedCells(TUsedCells used) { used_cells_ = std::move(used); }

  int ColCount() const { return col_count_; }
  // At least one column. The focused cell is clamped into the new shape
  // without a selection event.
  void SetColCount(int count);
  int RowCount() const { return row_count_; }
  void SetRowCount(int count);
  int RowHeight() const { return row_height_; }
  void SetRowHeight(int height);
  // Every column has the same width: the viewport's width shared out.
  int ColWidth() const;

  int FocusedCol() const { return focused_col_; }
  int FocusedRow() const { return focused_row_; }
  // Moves the focused cell; a move to another cell raises Selection, and so
  // does every call with notify_always (a move the caller counts as one).
  void SetFocusedCell(int col, int row, bool notify_always = false);

  // Scrolls as little as needed to show the focused cell's row whole (its
  // top when the row is higher than the view).
  void EnsureFocusedVisible();

  // The cell's rectangle in viewport coordinates (scrolled).
  QRect CellRect(int col, int row) const;
  // The cell at a viewport point; false when there is none.
  bool CellAt(const QPoint& point, int& col, int& row) const;

  // Update brackets: repaints wait until the outermost EndUpdate.
  void BeginUpdate();
  void EndUpdate();
  void InvalidateCell(int col, int row);
  void Invalidate();

  // While detached, moves of the focused cell and clicks raise no Selection.
  void SetSelectionAttached(bool attached) { selection_attached_ = attached; }
  bool SelectionAttached() const { return selection_attached_; }

  // The keyboard modifiers of the input that raised the last Selection
  // (the application's state at that moment for moves made by the program).
  Qt::KeyboardModifiers SelectionModifiers() const { return selection_modifiers_; }

 signals:
  // Every click on a cell (also the focused one) and every move of the focus.
  void Selection(int col, int row);
  void ViewportResized();
  void FilesDropped(const QStringList& paths);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void UpdateScrollBar();
  void MoveFocus(int col, int row, Qt::KeyboardModifiers modifiers, bool always_notify);
  void EnsureVisible(int row);
  void RaiseSelection(Qt::KeyboardModifiers modifiers);
  void Repaint();

  TCellPainter cell_painter_;
  TCellHint cell_hint_;
  TUsedCells used_cells_;
  int col_count_ = 1;
  int row_count_ = 1;
  int row_height_ = 24;
  int focused_col_ = 0;
  int focused_row_ = 0;
  int update_depth_ = 0;
  bool repaint_pending_ = false;
  bool selection_attached_ = true;
  Qt::KeyboardModifiers selection_modifiers_;
};

}  // namespace kovra::ui
