// The thumbnail grid: card painting, cell hints, turning clicks and focus
// moves into ticks, and the column-count slider.
#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QTransform>

#include <algorithm>
#include <string>
#include <vector>

#include "model/kovra_card_caption.h"
#include "model/kovra_tick_rule.h"
#include "model/kovra_upright.h"
#include "model/kovra_utils.h"
#include "ui/kovra_draw_grid.h"
#include "ui/kovra_toolkit.h"
#include "ui/main.h"

namespace kovra::ui {

namespace {

// A rectangle by its edges, right and bottom exclusive, as the card layout
// is reckoned.
struct TEdges {
  int left, top, right, bottom;
  TEdges Grown(int by) const { return {left - by, top - by, right + by, bottom + by}; }
  QRect ToRect() const { return QRect(left, top, right - left, bottom - top); }
};

int CeilDiv(int a, int b) {
  return (a + b - 1) / b;
}

}  // namespace

int TfrmMain::GetCellPhotoIndex(int col, int row) const {
  if (!FPhotos || col < 0 || row < 0 || col >= dgrImages->ColCount())
    return -1;
  const int index = row * dgrImages->ColCount() + col;
  return index < FPhotos->Count() ? index : -1;
}

int TfrmMain::FocusedPhotoIndex() const {
  return GetCellPhotoIndex(dgrImages->FocusedCol(), dgrImages->FocusedRow());
}

void TfrmMain::SetGridShape() {
  const int cols = std::max(1, FSettings.ColCount());
  dgrImages->SetColCount(cols);
  dgrImages->SetRowCount(CeilDiv(FPhotos->Count(), cols));
}

void TfrmMain::ResizeGridCells() {
  if (dgrImages->ColCount() < 1)
    return;
  dgrImages->BeginUpdate();
  dgrImages->SetRowHeight(dgrImages->ColWidth() + GetLabelHeight(dgrImages->fontMetrics()));
  dgrImages->EndUpdate();
}

const QImage& TfrmMain::CachedThumbnail(int index) {
  // Decoding is the costly part of painting: each thumbnail is decoded once.
  if (FThumbCache.size() < static_cast<std::size_t>(FPhotos->Count()))
    FThumbCache.resize(static_cast<std::size_t>(FPhotos->Count()));
  TThumbCacheEntry& entry = FThumbCache[static_cast<std::size_t>(index)];
  if (!entry.decoded) {
    const std::vector<std::uint8_t> bytes = FPhotos->Thumbnail(index);
    if (!bytes.empty())
      entry.image.loadFromData(bytes.data(), static_cast<int>(bytes.size()));
    // Shown upright as the camera was held; the file keeps the thumbnail as
    // the camera stored it.
    if (!entry.image.isNull()) {
      const TUprightTurn turn = UprightTurnFor(FPhotos->Orientation(index));
      if (turn.Mirror)
        entry.image = entry.image.mirrored(true, false);
      if (turn.QuarterTurns != 0)
        entry.image = entry.image.transformed(QTransform().rotate(90.0 * turn.QuarterTurns));
    }
    entry.decoded = true;
  }
  return entry.image;
}

void TfrmMain::dgrImagesDrawCell(QPainter& painter, int col, int row, const QRect& rect,
                                 bool focused) {
  const QColor background = dgrImages->palette().color(QPalette::Base);
  painter.fillRect(rect, background);
  const int index = GetCellPhotoIndex(col, row);
  if (index < 0)
    return;

  const TEdges cell{rect.left(), rect.top(), rect.left() + rect.width(),
                    rect.top() + rect.height()};
  const int h = GetLabelHeight(painter.fontMetrics());
  const TEdges inner{cell.left + (col == 0 ? 20 : 10), cell.top + (row == 0 ? 20 : 10),
                     cell.right - (col == dgrImages->ColCount() - 1 ? 20 : 10),
                     cell.bottom - (row == dgrImages->RowCount() - 1 ? 20 : 10)};

  if (focused) {
    painter.save();
    painter.setPen(QPen(ToQColor(FSettings.FocusedColor()), 1));
    painter.setBrush(background);
    const QRect frame = inner.Grown(10).ToRect();
    painter.drawRoundedRect(frame.adjusted(0, 0, -1, -1), 5, 5);
    painter.restore();
  }

  const TEdges marks_box = inner.Grown(5);
  if (FPhotos->IsChecked(index))
    painter.fillRect(marks_box.ToRect(), ToQColor(FSettings.CheckedColor()));

  TEdges picture{inner.left, inner.top, inner.right, inner.bottom - h - 3};
  const QImage& thumbnail = CachedThumbnail(index);
  if (!thumbnail.isNull()) {
    const int w = thumbnail.width();
    const int t = thumbnail.height();
    if (w > t) {
      const int n = static_cast<int>(static_cast<long long>(picture.bottom - picture.top) * t / w);
      picture.top += ((picture.bottom - picture.top) - n) / 2;
      picture.bottom = picture.top + n;
    } else {
      const int n = static_cast<int>(static_cast<long long>(picture.right - picture.left) * w / t);
      picture.left += ((picture.right - picture.left) - n) / 2;
      picture.right = picture.left + n;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(picture.ToRect(), thumbnail);
    painter.restore();
  }

  const TEdges caption{inner.left, inner.bottom - h, inner.right, inner.bottom};
  std::string messages;
  if (!FPhotos->CheckRequiredData(index, messages))
    painter.drawImage(QPoint(marks_box.left + 1, marks_box.top + 1), FIconError);
  if (FPhotos->IsUploaded(index))
    painter.drawImage(QPoint(marks_box.left + 1, caption.top - 4 - FIconUploaded.height()),
                      FIconUploaded);
  if (FPhotos->IsModified(index))
    painter.drawImage(QPoint(marks_box.right - 1 - FIconModified.width(), marks_box.top + 1),
                      FIconModified);
  if (FPhotos->IsZAdvisory(index))
    painter.drawImage(QPoint(marks_box.right - 1 - FIconMainPhoto.width(),
                             caption.top - 4 - FIconMainPhoto.height()),
                      FIconMainPhoto);

  painter.setPen(dgrImages->palette().color(QPalette::WindowText));
  DrawTextRect(painter, CardCaption(index), caption.ToRect(), 0.5, 0.5, 3, false);
}

QString TfrmMain::CardCaption(int index) const {
  // Every card shows the same form of caption: the longest that fits the
  // narrowest card (the cards at the grid's edges keep 20 px from it, the
  // others 10 px from their neighbours) within the text's margin of 3 px;
  // the shortest elided when none does.
  const int cols = dgrImages->ColCount();
  const int width = dgrImages->ColWidth() - (cols == 1 ? 40 : 30) - 2 * 3;
  const QFontMetrics metrics = dgrImages->fontMetrics();
  const std::vector<std::string> captions =
      CardCaptions(FPhotos->Width(index), FPhotos->Height(index));
  for (const std::string& caption : captions) {
    const QString text = ToQString(caption);
    if (metrics.horizontalAdvance(text) <= width)
      return text;
  }
  return metrics.elidedText(ToQString(captions.back()), Qt::ElideRight, std::max(0, width));
}

QString TfrmMain::dgrImagesGetCellHint(int col, int row) const {
  const int index = GetCellPhotoIndex(col, row);
  if (index < 0)
    return QString();
  std::string messages;
  FPhotos->CheckRequiredData(index, messages);
  FPhotos->CheckRestrictions(index, messages);
  return ToQString(messages);
}

void TfrmMain::dgrImagesSelection() {
  // Ticks change out of the grid's own event; a second event before the
  // timer fires is folded into the same run.
  if (!tmrProcessSelection.isActive())
    tmrProcessSelection.start();
}

void TfrmMain::ProcessSelection() {
  const int index = FocusedPhotoIndex();
  if (index < 0 || FSettings.UseTriggerSelection())
    return;
  // Whatever moved the focus (a click, a key, the column slider, Remove), the
  // text typed into the focused field belongs to the photos ticked so far.
  SaveControlsEdits();
  FPhotos->UpdateCheckedPhotosFromProperties();
  const Qt::KeyboardModifiers modifiers = dgrImages->SelectionModifiers();
  ApplyTickStep(*FPhotos, TickStepFor(index, FRangeAnchor,
                                      modifiers & (Qt::ControlModifier | Qt::MetaModifier),
                                      modifiers & Qt::ShiftModifier));
  FRangeAnchor = index;
  FPhotos->FillPropertiesFromCheckedPhotos();
  FillControls();
  SetActionsAccess(false);
  ShowCheckedCount();
  ShowFocusedPhoto(true);
  {
    const QSignalBlocker blocker(chkMainPhoto);
    chkMainPhoto->setChecked(FPhotos->IsZAdvisory(index));
  }
  if (!tmrInvalidation.isActive())
    tmrInvalidation.start();
  SetControlsEnabled(FPhotos->CheckedCount() > 0);
}

void TfrmMain::trbColCountChange(int position) {
  // The focused photo is found in the old shape, so that it stays focused.
  const int focused = FocusedPhotoIndex();
  const int old_col = dgrImages->FocusedCol();
  const int old_row = dgrImages->FocusedRow();
  FSettings.SetColCount(position);
  dgrImages->SetColCount(position);
  if (FPhotos->Count() > 0) {
    dgrImages->BeginUpdate();
    dgrImages->SetRowCount(CeilDiv(FPhotos->Count(), position));
    // The cells take their new height before the focused photo is scrolled
    // into view, which is reckoned in rows of that height.
    ResizeGridCells();
    if (focused >= 0) {
      const int col = focused % position;
      const int row = focused / position;
      dgrImages->SetFocusedCell(col, row, col != old_col || row != old_row);
    }
    dgrImages->EnsureFocusedVisible();
    dgrImages->EndUpdate();
  } else {
    ResizeGridCells();
  }
  QCoreApplication::processEvents();
  // The scroll bar may have come or gone with the new row count, changing the
  // cells' width and height once more.
  dgrImages->EnsureFocusedVisible();
}

}  // namespace kovra::ui
