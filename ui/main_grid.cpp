// The thumbnail grid: card painting, cell hints, turning clicks and focus
// moves into ticks, and the column-count slider.
#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>

#include "model/kovra_tick_rule.h"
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

  const QString size_text =
      QStringLiteral("%1x%2 (").arg(FPhotos->Width(index)).arg(FPhotos->Height(index)) +
      ToQString(GetImageSizeText(FPhotos->Height(index), FPhotos->Width(index))) + ")";
  painter.setPen(dgrImages->palette().color(QPalette::WindowText));
  DrawTextRect(painter, size_text, caption.ToRect(), 0.5, 0.5, 3, false);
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

void TfrmMain::dgrImagesKeyUp(int key, Qt::KeyboardModifiers modifiers) {
  // Qt reports the Command key of macOS as Control.
  if (!(modifiers & Qt::ControlModifier))
    return;
  QAction* action = nullptr;
  if (key == Qt::Key_A)
    action = actSelectAll;
  else if (key == Qt::Key_C)
    action = actCopy;
  else if (key == Qt::Key_V)
    action = actPaste;
  if (action != nullptr && action->isEnabled())
    action->trigger();
}

void TfrmMain::ProcessSelection() {
  const int index = FocusedPhotoIndex();
  if (index < 0 || FSettings.UseTriggerSelection())
    return;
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
    if (focused >= 0) {
      const int col = focused % position;
      const int row = focused / position;
      dgrImages->SetFocusedCell(col, row, col != old_col || row != old_row);
    }
    ResizeGridCells();
    dgrImages->EndUpdate();
  } else {
    ResizeGridCells();
  }
  QCoreApplication::processEvents();
}

}  // namespace kovra::ui
