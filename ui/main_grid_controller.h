// The main window's thumbnail grid: it paints every photo as a card, gives
// each cell its hint, keeps the grid's shape to the photo list and the column
// setting, and turns clicks and focus moves into ticks out of the grid's own
// event (10 ms later, as one run however many events came meanwhile).
#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <utility>
#include <vector>

#include "settings/kovra_settings_items.h"
#include "ui/photo_list.h"

class QPainter;

namespace kovra::ui {

class TDrawGrid;

class TGridController : public QObject {
  Q_OBJECT

 public:
  // Drives grid over photos; settings, photos and grid must outlive the
  // controller. The grid takes the setting's column count (brought into the
  // slider's range) and one row.
  TGridController(TKovraSettings& settings, IPhotoList& photos, TDrawGrid& grid,
                  QObject* parent = nullptr);

  // The list position a cell shows, or -1 for an empty cell.
  int PhotoIndexAt(int col, int row) const;
  int FocusedPhotoIndex() const;
  // The photo of the last click: the other end of a Shift-click range.
  int RangeAnchor() const { return range_anchor_; }
  // The caption the card of a photo shows at the grid's present width.
  QString CardCaption(int index) const;

  // The column slider moved: the setting and the grid take the count; the
  // focused photo stays focused (which ticks it when its cell moved) and in
  // view.
  void SetColCount(int cols);
  // Rows as many as the photos need, in the setting's columns.
  void ShapeForList();
  // Cells as high as wide plus a caption line.
  void ResizeCells();

  // A photo was appended at index: a new row when it needs one, else its cell
  // repainted when repaint_cell asks for it.
  void PhotoAdded(int index, bool repaint_cell);
  // The photo at index was taken out of the list: its decoded picture goes.
  void PhotoRemoved(int index);
  // The photo at index shows a new thumbnail (one made for it meanwhile).
  void ThumbnailChanged(int index);
  // The list positions of the photos whose cells are in view, first..last
  // (first > last when none is).
  std::pair<int, int> PhotosInView() const;
  // Moves the focus to the photo's cell (nothing for -1); a move to another
  // cell ticks as a plain click would.
  void FocusPhoto(int index);

  void Repaint();

 signals:
  // A click or a focus move is about to change the ticks: what was typed so
  // far belongs to the photos ticked until now.
  void TicksChanging();
  // The ticks changed by a click or a focus move onto focused.
  void TicksChanged(int focused);
  // The view scrolled or changed its size: other photos are in view.
  void ViewMoved();

 private:
  // A card for a photo whose thumbnail is still being made: a frame with the
  // file's name.
  void DrawPlaceholder(QPainter& painter, const QRect& picture, const std::string& file_name);
  void DrawCell(QPainter& painter, int col, int row, const QRect& rect, bool focused);
  QString CellHint(int col, int row) const;
  void ProcessSelection();
  const QImage& CachedThumbnail(int index);

  TKovraSettings& settings_;
  IPhotoList& photos_;
  TDrawGrid& grid_;
  int range_anchor_ = 0;
  // Decoded thumbnails by list position: decoding is the costly part of
  // painting, so each is decoded once.
  struct TThumbCacheEntry {
    bool decoded = false;
    QImage image;
  };
  std::vector<TThumbCacheEntry> thumb_cache_;
  QImage icon_modified_;
  QImage icon_uploaded_;
  QImage icon_error_;
  QImage icon_main_photo_;
  QTimer tmrProcessSelection_{this};
  QTimer tmrInvalidation_{this};
};

}  // namespace kovra::ui
