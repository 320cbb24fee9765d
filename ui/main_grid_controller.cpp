/*
 * Joins a photo list to a grid widget: the grid calls back for painting and hints, and its signals
 * report focus moves, scrolling and resizing. Cells hold no data of their own; a photo is looked
 * up by its position, row by row, at the time of the call. The decoded thumbnails lie in a vector
 * parallel to the list, so code that changes the list has to report it through PhotoAdded,
 * PhotoRemoved or ThumbnailChanged. A focus move arms a short timer, whose run emits
 * TicksChanging, changes the ticks and emits TicksChanged, in that order.
 */
#include "ui/main_grid_controller.h"

#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>
#include <QTransform>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "model/kovra_card_caption.h"
#include "model/kovra_card_layout.h"
#include "model/kovra_grid_shape.h"
#include "model/kovra_tick_rule.h"
#include "model/kovra_upright.h"
#include "ui/kovra_draw_grid.h"
#include "ui/kovra_toolkit.h"

namespace kovra::ui {

namespace {

// Passes width and height instead of the far edges, because these edges are exclusive while
// QRect's right() and bottom() are the last pixel inside: left 10 and width 20 give right() 29.
QRect ToRect(const TEdges& edges) {
  return QRect(edges.Left, edges.Top, edges.Width(), edges.Height());
}

QPoint ToPoint(const TPixel& pixel) {
  return QPoint(pixel.X, pixel.Y);
}

}  // namespace

TGridController::TGridController(TKovraSettings& settings, IPhotoList& photos, TDrawGrid& grid,
                                 QObject* parent)
    : QObject(parent), settings_(settings), photos_(photos), grid_(grid) {
  setObjectName("grid");
  icon_modified_.load(":/pencil");
  icon_uploaded_.load(":/accept");
  icon_error_.load(":/error");
  icon_main_photo_.load(":/lightning");
  // One empty entry for each photo already listed; decoding waits until a cell is painted.
  thumb_cache_.resize(static_cast<std::size_t>(photos_.Count()));

  // The slider edits the count and the grid always equals it: a stored value
  // outside the slider's range is brought into it.
  settings_.SetColCount(ClampColCount(settings_.ColCount()));
  grid_.SetColCount(settings_.ColCount());
  // A single row to start from; PhotoAdded or ShapeForList adds the rest.
  grid_.SetRowCount(1);

  grid_.SetCellPainter([this](QPainter& painter, int col, int row, const QRect& rect,
                              bool focused) { DrawCell(painter, col, row, rect, focused); });
  grid_.SetCellHint([this](int col, int row) { return CellHint(col, row); });
  // Asked for at the time of the call, so additions and removals need no separate notice here.
  grid_.SetUsedCells([this] { return photos_.Count(); });
  // Cell height depends on column width, so a resize has to set it again. ViewMoved follows so
  // that a listener calling PhotosInView reckons with the new row height.
  connect(&grid_, &TDrawGrid::ViewportResized, this, [this] {
    ResizeCells();
    emit ViewMoved();
  });
  connect(grid_.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { emit ViewMoved(); });
  // Ticks change out of the grid's own event; a second event before the
  // timer fires is folded into the same run.
  connect(&grid_, &TDrawGrid::Selection, this, [this] {
    // Starting a running timer would restart it, and a quick series of focus moves would keep
    // putting the run off.
    if (!tmrProcessSelection_.isActive())
      tmrProcessSelection_.start();
  });

  const std::tuple<QTimer*, const char*, int> timers[] = {
      {&tmrProcessSelection_, "tmrProcessSelection", 10},
      {&tmrInvalidation_, "tmrInvalidation", 50},
  };
  for (const auto& [timer, name, interval] : timers) {
    timer->setObjectName(name);
    timer->setInterval(interval);
    // Each arming gives exactly one run.
    timer->setSingleShot(true);
  }
  // The repaint also happens when ProcessSelection returns early, since the focus frame may still
  // have moved.
  connect(&tmrProcessSelection_, &QTimer::timeout, this, [this] {
    ProcessSelection();
    grid_.Invalidate();
  });
  connect(&tmrInvalidation_, &QTimer::timeout, this, [this] { grid_.Invalidate(); });
}

// The kovra:: qualifier is needed: inside this class the plain name finds the member and hides the
// model's function.
int TGridController::PhotoIndexAt(int col, int row) const {
  return kovra::PhotoIndexAt({col, row}, grid_.ColCount(), photos_.Count());
}

int TGridController::FocusedPhotoIndex() const {
  return PhotoIndexAt(grid_.FocusedCol(), grid_.FocusedRow());
}

// Needed after removals, as PhotoRemoved leaves the row count alone. The count is held at 1 or
// more because the rows are reckoned from it: 7 photos in 3 columns take 3 rows.
void TGridController::ShapeForList() {
  const int cols = std::max(1, settings_.ColCount());
  grid_.SetColCount(cols);
  grid_.SetRowCount(GridRowCount(photos_.Count(), cols));
}

void TGridController::ResizeCells() {
  if (grid_.ColCount() < 1)
    return;
  grid_.BeginUpdate();
  grid_.SetRowHeight(grid_.ColWidth() + GetLabelHeight(grid_.fontMetrics()));
  grid_.EndUpdate();
}

void TGridController::Repaint() {
  grid_.Invalidate();
}

// The cache grows at its end, so earlier entries keep matching their photos only because index is
// the last position. With repaint_cell false a photo in an existing row stays unpainted until the
// caller repaints, as AddPhotos does when it finishes.
void TGridController::PhotoAdded(int index, bool repaint_cell) {
  thumb_cache_.resize(static_cast<std::size_t>(photos_.Count()));
  const TGridCell cell = CellOfPhoto(index, grid_.ColCount());
  // With 4 columns and one row, photo 3 falls in row 0 and needs nothing, while photo 4 falls in
  // row 1 and makes the row count 2.
  if (cell.Row >= grid_.RowCount())
    grid_.SetRowCount(cell.Row + 1);
  else if (repaint_cell)
    grid_.InvalidateCell(cell.Col, cell.Row);
}

// Erasing moves the later entries down by one, just as the list's own positions move. One call is
// needed per removed photo, with the position it had when it was removed.
void TGridController::PhotoRemoved(int index) {
  if (index >= 0 && index < static_cast<int>(thumb_cache_.size()))
    thumb_cache_.erase(thumb_cache_.begin() + index);
}

void TGridController::ThumbnailChanged(int index) {
  if (index < 0 || index >= static_cast<int>(thumb_cache_.size()))
    return;
  // A fresh entry has decoded false, so the next painting of the cell fetches and decodes the new
  // bytes.
  thumb_cache_[static_cast<std::size_t>(index)] = TThumbCacheEntry();
  const TGridCell cell = CellOfPhoto(index, grid_.ColCount());
  grid_.InvalidateCell(cell.Col, cell.Row);
}

// Works in scroll bar pixels and counts partly visible rows. With rows of 100, 4 columns, a scroll
// value of 250 and a viewport 500 high, rows 2 to 7 give photos 8 to 31, cut to the last photo. An
// empty list gives 0 and -1, the reversed pair that means none.
std::pair<int, int> TGridController::PhotosInView() const {
  const int cols = std::max(1, grid_.ColCount());
  const int row_height = std::max(1, grid_.RowHeight());
  const int top = grid_.verticalScrollBar()->value();
  const int first_row = top / row_height;
  const int last_row = (top + grid_.viewport()->height()) / row_height;
  const int first = first_row * cols;
  const int last = std::min(photos_.Count() - 1, (last_row + 1) * cols - 1);
  return {first, last};
}

// The cell is reckoned from the grid's present columns, so a new shape has to be set before this
// call.
void TGridController::FocusPhoto(int index) {
  if (index < 0)
    return;
  const TGridCell cell = CellOfPhoto(index, grid_.ColCount());
  grid_.SetFocusedCell(cell.Col, cell.Row);
}

// The reference points into thumb_cache_ and holds until the vector is resized or erased from, so
// use it at once, as DrawCell does.
const QImage& TGridController::CachedThumbnail(int index) {
  if (thumb_cache_.size() < static_cast<std::size_t>(photos_.Count()))
    thumb_cache_.resize(static_cast<std::size_t>(photos_.Count()));
  TThumbCacheEntry& entry = thumb_cache_[static_cast<std::size_t>(index)];
  if (!entry.decoded) {
    const std::vector<std::uint8_t> bytes = photos_.Thumbnail(index);
    if (!bytes.empty())
      entry.image.loadFromData(bytes.data(), static_cast<int>(bytes.size()));
    // Shown upright as the camera was held; the file keeps the thumbnail as
    // the camera stored it.
    if (!entry.image.isNull()) {
      // The mirroring comes before the turn, and the two cannot be swapped for odd quarter turns.
      // One quarter turn makes a 160 x 120 thumbnail 120 x 160.
      const TUprightTurn turn = UprightTurnFor(photos_.Facts(index).Orientation);
      if (turn.Mirror)
        entry.image = entry.image.mirrored(true, false);
      if (turn.QuarterTurns != 0)
        entry.image = entry.image.transformed(QTransform().rotate(90.0 * turn.QuarterTurns));
    }
    // Set even when there were no bytes or they could not be decoded, so a failing thumbnail is
    // not tried again at each painting; ThumbnailChanged clears it.
    entry.decoded = true;
  }
  return entry.image;
}

void TGridController::DrawCell(QPainter& painter, int col, int row, const QRect& rect,
                               bool focused) {
  const QColor background = grid_.palette().color(QPalette::Base);
  // Filled before the index is tested, so that an unused cell in the last row is wiped clean too.
  painter.fillRect(rect, background);
  const int index = PhotoIndexAt(col, row);
  if (index < 0)
    return;
  const TPhotoFacts photo = photos_.Facts(index);

  // The far edges are left plus width and top plus height, since QRect::right() would fall one
  // pixel short.
  const TEdges cell_edges{rect.left(), rect.top(), rect.left() + rect.width(),
                          rect.top() + rect.height()};
  const TCardLayout card = LayOutCard(cell_edges, {col, row, grid_.ColCount(), grid_.RowCount(),
                                                   GetLabelHeight(painter.fontMetrics())});

  if (focused) {
    painter.save();
    painter.setPen(QPen(ToQColor(settings_.FocusedColor()), 1));
    painter.setBrush(background);
    // A 1 px pen draws the outline one pixel past the rectangle's width and height, hence the -1.
    painter.drawRoundedRect(ToRect(card.Frame).adjusted(0, 0, -1, -1), 5, 5);
    painter.restore();
  }
  // Comes after the focus frame, whose brush fills its inside and would cover the tick's colour.
  if (photo.IsChecked)
    painter.fillRect(ToRect(card.Marks), ToQColor(settings_.CheckedColor()));

  const QImage& thumbnail = CachedThumbnail(index);
  if (thumbnail.isNull()) {
    DrawPlaceholder(painter, ToRect(card.Picture), photo.FileName);
  } else {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A null image has taken the other branch, so width and height are above zero here.
    painter.drawImage(ToRect(FitThumbnail(card.Picture, thumbnail.width(), thumbnail.height())),
                      thumbnail);
    painter.restore();
  }

  // The four icons are of one size.
  const TMarkPlaces marks = PlaceMarks(card, icon_error_.width(), icon_error_.height());
  // The text doubles as the flag: the error icon shows exactly when CellHint has missing data to
  // tell.
  if (!photo.MissingData.empty())
    painter.drawImage(ToPoint(marks.Error), icon_error_);
  if (photo.IsUploaded)
    painter.drawImage(ToPoint(marks.Uploaded), icon_uploaded_);
  if (photo.IsModified)
    painter.drawImage(ToPoint(marks.Modified), icon_modified_);
  if (photo.IsZAdvisory)
    painter.drawImage(ToPoint(marks.MainPhoto), icon_main_photo_);

  painter.setPen(grid_.palette().color(QPalette::WindowText));
  DrawTextRect(painter, CardCaption(index), ToRect(card.Caption), 0.5, 0.5, 3, false);
}

void TGridController::DrawPlaceholder(QPainter& painter, const QRect& picture,
                                      const std::string& file_name) {
  painter.save();
  QColor frame = grid_.palette().color(QPalette::WindowText);
  frame.setAlpha(60);
  painter.setPen(QPen(frame, 1, Qt::DashLine));
  painter.setBrush(Qt::NoBrush);
  // The uneven margins leave 2 px free on all sides: in a picture 100 wide the rectangle starts at
  // 2 with width 95, and the pen's last pixel is 97.
  painter.drawRect(picture.adjusted(2, 2, -3, -3));
  painter.setPen(grid_.palette().color(QPalette::PlaceholderText));
  const QString name = ToQString(std::filesystem::path(file_name).filename().string());
  DrawTextRect(painter, name, picture.adjusted(4, 4, -4, -4), 0.5, 0.5, 3, false);
  painter.restore();
}

QString TGridController::CardCaption(int index) const {
  // Every card shows the same form of caption: the longest that fits the
  // narrowest card, the shortest elided when none does.
  const int room = CaptionRoom(grid_.ColWidth(), grid_.ColCount());
  const QFontMetrics metrics = grid_.fontMetrics();
  const TPhotoFacts photo = photos_.Facts(index);
  const std::vector<std::string> captions = CardCaptions(photo.Width, photo.Height);
  // The captions come longest first, so the first that fits wins. The list must not be empty, as
  // the fallback takes its last entry.
  for (const std::string& caption : captions) {
    const QString text = ToQString(caption);
    if (metrics.horizontalAdvance(text) <= room)
      return text;
  }
  return metrics.elidedText(ToQString(captions.back()), Qt::ElideRight, std::max(0, room));
}

QString TGridController::CellHint(int col, int row) const {
  const int index = PhotoIndexAt(col, row);
  if (index < 0)
    return QString();
  const TPhotoFacts photo = photos_.Facts(index);
  std::string messages = photo.MissingData;
  // The line break goes in only between two texts, so a hint with restrictions alone has no blank
  // first line.
  if (!photo.Restrictions.empty())
    messages += (messages.empty() ? "" : "\n") + photo.Restrictions;
  return ToQString(messages);
}

// TicksChanging has to come before Tick: its listeners still see the old ticks and can store the
// typed text in those photos. With UseTriggerSelection set, a focus move changes no ticks.
void TGridController::ProcessSelection() {
  const int index = FocusedPhotoIndex();
  if (index < 0 || settings_.UseTriggerSelection())
    return;
  // Whatever moved the focus (a click, a key, the column slider, Remove), the
  // text typed into the focused field belongs to the photos ticked so far.
  emit TicksChanging();
  const Qt::KeyboardModifiers modifiers = grid_.SelectionModifiers();
  photos_.Tick(TickStepFor(index, range_anchor_,
                           modifiers & (Qt::ControlModifier | Qt::MetaModifier),
                           modifiers & Qt::ShiftModifier));
  // Moved only after TickStepFor has used the previous anchor as the far end of a Shift range.
  range_anchor_ = index;
  emit TicksChanged(index);
  if (!tmrInvalidation_.isActive())
    tmrInvalidation_.start();
}

// Expects cols to be at least 1; unlike the constructor it does not clamp.
void TGridController::SetColCount(int cols) {
  // The focused photo is found in the old shape, so that it stays focused.
  const int focused = FocusedPhotoIndex();
  const int old_col = grid_.FocusedCol();
  const int old_row = grid_.FocusedRow();
  settings_.SetColCount(cols);
  grid_.SetColCount(cols);
  if (photos_.Count() > 0) {
    grid_.BeginUpdate();
    grid_.SetRowCount(GridRowCount(photos_.Count(), cols));
    // The cells take their new height before the focused photo is scrolled
    // into view, which is reckoned in rows of that height.
    ResizeCells();
    if (focused >= 0) {
      const TGridCell cell = CellOfPhoto(focused, cols);
      // The last argument tells whether the cell changed. Going from 4 to 3 columns, photo 7 moves
      // from column 3, row 1 to column 1, row 2, so it is true; photo 2 stays at column 2, row 0,
      // so it is false.
      grid_.SetFocusedCell(cell.Col, cell.Row, cell.Col != old_col || cell.Row != old_row);
    }
    grid_.EnsureFocusedVisible();
    grid_.EndUpdate();
  } else {
    // Without photos the row count stays, but the columns have a new width and the height must
    // follow it.
    ResizeCells();
  }
  // The scroll bar comes or goes with the new row count once the grid has
  // laid out its scroll bars (a queued step of the toolkit), changing the
  // cells' width and height once more: the focused cell is brought into view
  // again after that.
  QMetaObject::invokeMethod(
      this, [this] { grid_.EnsureFocusedVisible(); }, Qt::QueuedConnection);
}

}  // namespace kovra::ui
