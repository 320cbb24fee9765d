/*
 * Draws a scrolled grid of equal cells with one focused cell, leaving the cells' content to
 * callbacks. Mouse, keyboard and SetFocusedCell all go through MoveFocus, which clamps the target,
 * repaints the two cells involved, scrolls the new one into view and raises Selection. Between
 * BeginUpdate and EndUpdate, requests made through Repaint and InvalidateCell are gathered into
 * one repaint. Local files dropped on the grid are passed on through FilesDropped.
 */
#include "ui/kovra_draw_grid.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

namespace kovra::ui {

TDrawGrid::TDrawGrid(QWidget* parent) : QAbstractScrollArea(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  // Move events then arrive only while a button is held, so mouseMoveEvent sees drags and not
  // plain hovering.
  viewport()->setMouseTracking(false);
  viewport()->setAutoFillBackground(false);
}

void TDrawGrid::SetColCount(int count) {
  // There is at least one column, because ColWidth and the End key divide by this count.
  col_count_ = std::max(1, count);
  focused_col_ = std::min(focused_col_, col_count_ - 1);
  UpdateScrollBar();
  Repaint();
}

void TDrawGrid::SetRowCount(int count) {
  row_count_ = std::max(0, count);
  // Without rows the upper bound would be -1, so the focus rests on row 0 until rows arrive.
  if (row_count_ > 0)
    focused_row_ = std::min(focused_row_, row_count_ - 1);
  else
    focused_row_ = 0;
  UpdateScrollBar();
  Repaint();
}

void TDrawGrid::SetRowHeight(int height) {
  row_height_ = std::max(1, height);
  UpdateScrollBar();
  Repaint();
}

int TDrawGrid::ColWidth() const {
  // The division drops the remainder: 1000 pixels over 3 columns give 333 each, and CellAt finds
  // no cell in the last pixel.
  return std::max(1, viewport()->width() / col_count_);
}

// No input event is at hand here, so the modifiers are those the application last saw. With
// notify_always, Selection is raised even if the focus stays where it is.
void TDrawGrid::SetFocusedCell(int col, int row, bool notify_always) {
  MoveFocus(col, row, QApplication::keyboardModifiers(), notify_always);
}

QRect TDrawGrid::CellRect(int col, int row) const {
  const int top = row * row_height_ - verticalScrollBar()->value();
  return QRect(col * ColWidth(), top, ColWidth(), row_height_);
}

// Writes col and row only on success. Negative points are refused first because integer division
// rounds towards zero and would place them in the first column or row.
bool TDrawGrid::CellAt(const QPoint& point, int& col, int& row) const {
  if (point.x() < 0 || point.y() < 0)
    return false;
  const int c = point.x() / ColWidth();
  const int r = (point.y() + verticalScrollBar()->value()) / row_height_;
  if (c >= col_count_ || r >= row_count_)
    return false;
  col = c;
  row = r;
  return true;
}

void TDrawGrid::BeginUpdate() {
  ++update_depth_;
}

void TDrawGrid::EndUpdate() {
  // An EndUpdate without a BeginUpdate does nothing, and of nested pairs only the outermost one
  // repaints.
  if (update_depth_ > 0 && --update_depth_ == 0 && repaint_pending_) {
    repaint_pending_ = false;
    viewport()->update();
  }
}

void TDrawGrid::InvalidateCell(int col, int row) {
  if (update_depth_ > 0) {
    // The flag does not remember which cell was meant, so EndUpdate repaints the whole viewport.
    repaint_pending_ = true;
    return;
  }
  viewport()->update(CellRect(col, row));
}

void TDrawGrid::Invalidate() {
  Repaint();
}

void TDrawGrid::Repaint() {
  if (update_depth_ > 0) {
    repaint_pending_ = true;
    return;
  }
  viewport()->update();
}

void TDrawGrid::UpdateScrollBar() {
  const int total = row_count_ * row_height_;
  QScrollBar* bar = verticalScrollBar();
  // Ten rows of 100 pixels in a viewport 450 high give a range of 0 to 550, which stops with the
  // last row at the bottom edge.
  bar->setRange(0, std::max(0, total - viewport()->height()));
  bar->setPageStep(viewport()->height());
  bar->setSingleStep(std::max(1, row_height_ / 4));
}

void TDrawGrid::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect dirty = event->rect();
  painter.fillRect(dirty, palette().color(QPalette::Base));
  if (!cell_painter_ || row_count_ == 0)
    return;
  const int scroll = verticalScrollBar()->value();
  // Only rows that touch the dirty area are painted: scrolled by 250 with rows of 100, a dirty
  // strip from 0 to 99 covers rows 2 and 3.
  const int first_row = std::max(0, (dirty.top() + scroll) / row_height_);
  const int last_row = std::min(row_count_ - 1, (dirty.bottom() + scroll) / row_height_);
  for (int row = first_row; row <= last_row; ++row) {
    for (int col = 0; col < col_count_; ++col) {
      const QRect rect = CellRect(col, row);
      if (!rect.intersects(dirty))
        continue;
      // Saved for each cell so that the clip and whatever the callback changes on the painter do
      // not reach the next one.
      painter.save();
      painter.setClipRect(rect);
      cell_painter_(painter, col, row, rect, col == focused_col_ && row == focused_row_);
      painter.restore();
    }
  }
}

void TDrawGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The range depends on the viewport's height, so it is brought up to date before ViewportResized
  // reaches its handlers.
  UpdateScrollBar();
  emit ViewportResized();
}

void TDrawGrid::scrollContentsBy(int, int) {
  // Columns always fit the width, so only vertical scrolling ever happens.
  viewport()->update();
}

void TDrawGrid::RaiseSelection(Qt::KeyboardModifiers modifiers) {
  if (!selection_attached_)
    return;
  // The signal carries only the cell, so the modifiers are stored before it is raised.
  selection_modifiers_ = modifiers;
  emit Selection(focused_col_, focused_row_);
}

void TDrawGrid::MoveFocus(int col, int row, Qt::KeyboardModifiers modifiers, bool always_notify) {
  if (row_count_ == 0)
    return;
  // Clamping comes before the comparison: Left in column 0 asks for -1, ends at 0 and counts as no
  // move.
  col = std::clamp(col, 0, col_count_ - 1);
  row = std::clamp(row, 0, row_count_ - 1);
  const bool moved = col != focused_col_ || row != focused_row_;
  if (moved) {
    // The old cell must be invalidated before the focus fields change, or its focus mark would
    // stay on screen.
    InvalidateCell(focused_col_, focused_row_);
    focused_col_ = col;
    focused_row_ = row;
    InvalidateCell(col, row);
    EnsureVisible(row);
  }
  if (moved || always_notify)
    RaiseSelection(modifiers);
}

// Scrolls no further than needed: with rows of 100, a viewport of 450 and the bar at 0, row 6 ends
// at 700 and moves the bar to 250. A row taller than the viewport is aligned at its top.
void TDrawGrid::EnsureVisible(int row) {
  QScrollBar* bar = verticalScrollBar();
  const int top = row * row_height_;
  if (top < bar->value() || row_height_ > viewport()->height())
    bar->setValue(top);
  else if (top + row_height_ > bar->value() + viewport()->height())
    bar->setValue(top + row_height_ - viewport()->height());
}

void TDrawGrid::EnsureFocusedVisible() {
  EnsureVisible(focused_row_);
}

void TDrawGrid::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  int col = 0;
  int row = 0;
  // A press raises Selection even on the focused cell, so a repeated click with Control still gets
  // through; a drag reports only when it enters another cell.
  if (event->button() == Qt::LeftButton && CellAt(event->position().toPoint(), col, row))
    MoveFocus(col, row, event->modifiers(), true);
}

void TDrawGrid::mouseMoveEvent(QMouseEvent* event) {
  int col = 0;
  int row = 0;
  if ((event->buttons() & Qt::LeftButton) && CellAt(event->position().toPoint(), col, row))
    MoveFocus(col, row, event->modifiers(), false);
}

void TDrawGrid::keyPressEvent(QKeyEvent* event) {
  const int rows_per_page = std::max(1, viewport()->height() / row_height_);
  int col = focused_col_;
  int row = focused_row_;
  const bool to_end = (event->key() == Qt::Key_Home || event->key() == Qt::Key_End) &&
                      (event->modifiers() & Qt::ControlModifier);
  switch (event->key()) {
    case Qt::Key_Left:
      --col;
      break;
    case Qt::Key_Right:
      ++col;
      break;
    case Qt::Key_Up:
      --row;
      break;
    case Qt::Key_Down:
      ++row;
      break;
    case Qt::Key_PageUp:
      row -= rows_per_page;
      break;
    case Qt::Key_PageDown:
      row += rows_per_page;
      break;
    case Qt::Key_Home:
      col = 0;
      if (to_end)
        row = 0;
      break;
    case Qt::Key_End:
      col = col_count_ - 1;
      if (to_end) {
        // The last row may be partly filled: 10 used cells in 4 columns make 9 the last index,
        // which is column 1 of row 2.
        const int last = (used_cells_ ? used_cells_() : row_count_ * col_count_) - 1;
        col = last < 0 ? 0 : last % col_count_;
        row = last < 0 ? 0 : last / col_count_;
      }
      break;
    default:
      // Other keys go to the base class and return before the event is accepted here.
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  event->accept();
  // Control there says where to go, it does not ask for a toggle as with a
  // click.
  Qt::KeyboardModifiers modifiers = event->modifiers();
  // Only Control is removed, and only for Home and End; Shift and the other modifiers still reach
  // Selection.
  modifiers.setFlag(Qt::ControlModifier, modifiers.testFlag(Qt::ControlModifier) && !to_end);
  MoveFocus(col, row, modifiers, false);
}

bool TDrawGrid::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    int col = 0;
    int row = 0;
    // No callback, no cell under the mouse and an empty hint all end the same way, by hiding the
    // tip. A shown tip is tied to its cell's rectangle and goes away when the mouse leaves it.
    const QString hint =
        cell_hint_ && CellAt(help->pos(), col, row) ? cell_hint_(col, row) : QString();
    if (hint.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), hint, viewport(), CellRect(col, row));
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

namespace {

// Web links and other addresses that are not local files are left out, so a drag made only of
// those gives an empty list and is not accepted.
QStringList LocalPaths(const QMimeData* data) {
  QStringList paths;
  if (data == nullptr)
    return paths;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile())
      paths << url.toLocalFile();
  return paths;
}

}  // namespace

void TDrawGrid::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalPaths(event->mimeData()).isEmpty())
    event->acceptProposedAction();
}

// Qt asks again while the drag moves, so the same test is repeated here.
void TDrawGrid::dragMoveEvent(QDragMoveEvent* event) {
  if (!LocalPaths(event->mimeData()).isEmpty())
    event->acceptProposedAction();
}

void TDrawGrid::dropEvent(QDropEvent* event) {
  const QStringList paths = LocalPaths(event->mimeData());
  if (paths.isEmpty())
    return;
  event->acceptProposedAction();
  emit FilesDropped(paths);
}

}  // namespace kovra::ui
