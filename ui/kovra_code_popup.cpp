/*
 * Lists code and text pairs in a two-column tree and places it beside a given rectangle. ShowRows
 * rebuilds the list on each call and makes the first row current; Step and CurrentRow then work on
 * the tree's own current item, so there is no second index to keep in step.
 */
#include "ui/kovra_code_popup.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>

#include <algorithm>

namespace kovra::ui {

namespace {

constexpr int kMinWidth = 320;

}  // namespace

TCodePopup::TCodePopup(QWidget* parent) : QTreeWidget(parent) {
  setObjectName("lstCodeSearch");
  // A tool tip window is never activated: the field keeps the focus and the
  // keys while the list is up.
  setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  viewport()->setFocusPolicy(Qt::NoFocus);
  setColumnCount(2);
  header()->hide();
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(this, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { emit RowChosen(indexOfTopLevelItem(item)); });
}

void TCodePopup::ShowRows(const std::vector<std::pair<QString, QString>>& rows, const QRect& at) {
  clear();
  if (rows.empty()) {
    hide();
    return;
  }
  for (const auto& [code, text] : rows) {
    auto* item = new QTreeWidgetItem(this, {code, text});
    // The column may cut a long text and there is no horizontal scroll bar, so the tip shows it
    // whole.
    item->setToolTip(1, text);
  }
  setCurrentItem(topLevelItem(0));
  resizeColumnToContents(0);
  const int width = std::max(at.width(), kMinWidth);
  // The codes get at most half the list: at a width of 320, codes 200 pixels wide are held to 160.
  setColumnWidth(0, std::min(columnWidth(0) + 8, width / 2));
  // All rows are as high as row 0, which exists because an empty list has returned above.
  const int height = sizeHintForRow(0) * static_cast<int>(rows.size()) + 2 * frameWidth();
  QPoint place = at.bottomLeft() + QPoint(0, 1);
  // Above the cursor when the list would leave the screen below it.
  if (const QScreen* screen = QGuiApplication::screenAt(at.center())) {
    const QRect room = screen->availableGeometry();
    // For a field from y 1000 to 1019, a list 200 high and a screen ending at 1079, 1020 + 200 is
    // too low, so the list starts at 799.
    if (place.y() + height > room.bottom())
      place.setY(at.top() - height - 1);
    place.setX(std::min(place.x(), room.right() - width));
  }
  setGeometry(QRect(place, QSize(width, height)));
  show();
  raise();
}

void TCodePopup::Step(int delta) {
  const int count = topLevelItemCount();
  if (count == 0)
    return;
  // With no current row CurrentRow gives -1, so a step of 1 lands on row 0.
  const int row = std::clamp(CurrentRow() + delta, 0, count - 1);
  setCurrentItem(topLevelItem(row));
  scrollToItem(currentItem());
}

int TCodePopup::CurrentRow() const {
  return currentItem() ? indexOfTopLevelItem(currentItem()) : -1;
}

}  // namespace kovra::ui
