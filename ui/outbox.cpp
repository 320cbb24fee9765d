/*
 * Shows the items of a TOutboxJob in a table and passes the user's commands back to it. items_ is
 * a copy of the job's list, and row n of the table stands for items_[n]. The job's ItemDone,
 * Queued and Idle signals lead to a full Refresh, which reads the list again, while Progress goes
 * to ShowProgress, which normally changes a single cell. Cells carry the id of their item, and
 * SelectedItems turns the selection back into ids for the buttons and commands. Two free functions
 * put the states into words.
 */
#include "ui/outbox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <set>

#include "ui/kovra_toolkit.h"
#include "ui/kovra_tr.h"
#include "ui/main_outbox_job.h"
#include "upload/kovra_outbox_report.h"

namespace kovra::ui {

namespace {

// The order must match the header labels in the constructor and the cells array in Refresh.
// kColumns comes last, so it is the number of columns, 5.
enum TColumn { kPhoto, kTarget, kRemote, kState, kReason, kColumns };

}  // namespace

QString OutboxStateText(const TOutboxItem& item, int percent) {
  switch (item.State) {
    case TOutboxState::Waiting:
      // An item with Attempts at 0 has not been tried yet; from 1 on the same state reads as a
      // retry.
      return item.Attempts > 0 ? TrQ("Waiting to try again") : TrQ("Waiting");
    case TOutboxState::Sending:
      return TrQ("Sending %1%").arg(percent);
    case TOutboxState::Sent:
      return TrQ("Sent");
    case TOutboxState::Failed:
      return TrQ("Failed");
    case TOutboxState::WaitingForUser:
      return TrQ("Waiting for you");
    case TOutboxState::Cancelled:
      return TrQ("Cancelled");
  }
  // Reached only by a value outside the enumerators. With no default label, a compiler can warn
  // when a new state is not handled here.
  return {};
}

QString OutboxSummaryText(const std::vector<TOutboxItem>& items) {
  int total = 0;
  int sent = 0;
  int failed = 0;
  bool open = false;
  for (const TOutboxItem& item : items) {
    // Skipped before total is counted, so 2 sent, 1 failed, 1 waiting and 1 cancelled make a total
    // of 4, not 5.
    if (item.State == TOutboxState::Cancelled)
      continue;
    ++total;
    if (item.State == TOutboxState::Sent)
      ++sent;
    else if (item.State == TOutboxState::Failed || item.State == TOutboxState::WaitingForUser)
      ++failed;
    else
      open = true;
  }
  if (total == 0)
    return {};
  // The +1 names the item now in turn: 2 sent and 1 failed of 4 give "Sending 4 of 4". It cannot
  // pass total, because open means at least one counted item is neither sent nor failed.
  QString text = open ? TrQ("Sending %1 of %2").arg(sent + failed + 1).arg(total)
                      : TrQ("Sent %1 of %2").arg(sent).arg(total);
  if (failed > 0)
    text += QString::fromUtf8(" \u00B7 ") + TrQ("%1 failed").arg(failed);
  return text;
}

TfrmOutbox::TfrmOutbox(TOutboxJob& job, QWidget* parent) : QDialog(parent), job_(job) {
  setObjectName("frmOutbox");
  setWindowTitle(TrQ("Outbox"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->setSpacing(5);

  // Widgets get this window as their Qt parent, which deletes them, so the raw member pointers own
  // nothing.
  grdItems_ = new QTableWidget(0, kColumns, this);
  grdItems_->setObjectName("grdOutboxItems");
  grdItems_->setHorizontalHeaderLabels(
      {TrQ("Photo"), TrQ("Target"), TrQ("Name on the server"), TrQ("Item state"), TrQ("Reason")});
  grdItems_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdItems_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdItems_->verticalHeader()->setVisible(false);
  grdItems_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(grdItems_, 1);

  auto* tools = new QHBoxLayout();
  btnRetry_ = new QPushButton(TrQ("Retry"), this);
  btnRetry_->setObjectName("btnOutboxRetry");
  btnCancel_ = new QPushButton(TrQ("Cancel"), this);
  btnCancel_->setObjectName("btnOutboxCancel");
  btnClearFinished_ = new QPushButton(TrQ("Clear finished"), this);
  btnClearFinished_->setObjectName("btnOutboxClear");
  btnClose_ = new QPushButton(TrQ("Close"), this);
  btnClose_->setObjectName("btnOutboxClose");
  tools->addWidget(btnRetry_);
  tools->addWidget(btnCancel_);
  tools->addWidget(btnClearFinished_);
  tools->addStretch(1);
  tools->addWidget(btnClose_);
  layout->addLayout(tools);

  // Each connection has this window as its receiver or context, so Qt drops it when the window is
  // destroyed and the job no longer calls into it.
  connect(btnRetry_, &QPushButton::clicked, this, &TfrmOutbox::RetrySelected);
  connect(btnCancel_, &QPushButton::clicked, this, &TfrmOutbox::CancelSelected);
  connect(btnClearFinished_, &QPushButton::clicked, this, &TfrmOutbox::ClearFinished);
  connect(btnClose_, &QPushButton::clicked, this, &QDialog::close);
  connect(grdItems_, &QTableWidget::itemSelectionChanged, this, &TfrmOutbox::UpdateButtons);
  connect(&job_, &TOutboxJob::Progress, this, &TfrmOutbox::ShowProgress);
  connect(&job_, &TOutboxJob::ItemDone, this, [this] { Refresh(); });
  connect(&job_, &TOutboxJob::Queued, this, [this] { Refresh(); });
  connect(&job_, &TOutboxJob::Idle, this, [this] { Refresh(); });

  resize(760, 360);
  // Fills the table at once; otherwise it would stay empty until the job's next signal.
  Refresh();
}

TfrmOutbox::~TfrmOutbox() = default;

void TfrmOutbox::Refresh() {
  // Read before the table is rewritten, because the ids come from the cells. Ids are kept rather
  // than row numbers, as an item may move to another row.
  const std::vector<std::int64_t> selected = SelectedItems();
  try {
    // When Items throws, the assignment does not happen: items_ and the table keep their former,
    // matching contents.
    items_ = job_.Items();
  } catch (const std::exception& e) {
    ShowError(this, ToQString(e.what()));
    return;
  }
  // Shrinking deletes the surplus rows with their cells; growing adds rows whose cells are still
  // null.
  grdItems_->setRowCount(static_cast<int>(items_.size()));
  for (int row = 0; row < static_cast<int>(items_.size()); ++row) {
    const TOutboxItem& item = items_[static_cast<std::size_t>(row)];
    // Only the Sending text uses the percentage, so 0 serves for an item that has reported no
    // progress yet, and an old figure does not show in other states.
    const auto percent = percent_.find(item.Id);
    const QString cells[kColumns] = {
        ToQString(std::filesystem::path(item.Photo).filename().string()),
        ToQString(OutboxTargetName(item)), ToQString(item.Remote),
        OutboxStateText(item, percent == percent_.end() ? 0 : percent->second),
        ToQString(OutboxItemReason(item))};
    for (int column = 0; column < kColumns; ++column) {
      QTableWidgetItem* cell = grdItems_->item(row, column);
      // Existing cells are reused, and only new rows need them made. The table owns a cell once
      // setItem has taken it.
      if (cell == nullptr) {
        cell = new QTableWidgetItem();
        grdItems_->setItem(row, column, cell);
      }
      cell->setText(cells[column]);
      cell->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(item.Id));
    }
  }
  // The names on the server are long (the agency's), the states short.
  for (const int column : {kPhoto, kTarget, kRemote, kState})
    grdItems_->resizeColumnToContents(column);
  grdItems_->clearSelection();
  for (int row = 0; row < static_cast<int>(items_.size()); ++row)
    if (std::find(selected.begin(), selected.end(), items_[static_cast<std::size_t>(row)].Id) !=
        selected.end())
      grdItems_->selectRow(row);
  // Called directly because a state can change while the selection stays the same, and then no
  // selection signal would update the buttons.
  UpdateButtons();
}

// Saves reading the whole list for each progress step. The percentage is stored first, so that a
// later Refresh, including the one below for an unknown id, shows it too.
void TfrmOutbox::ShowProgress(const TOutboxProgress& progress) {
  percent_[progress.Item.Id] = progress.Percent;
  for (int row = 0; row < static_cast<int>(items_.size()); ++row) {
    TOutboxItem& item = items_[static_cast<std::size_t>(row)];
    if (item.Id != progress.Item.Id)
      continue;
    // Changes only the window's copy, since OutboxStateText shows a percentage for Sending alone;
    // the next Refresh replaces it with the job's own state.
    item.State = TOutboxState::Sending;
    if (QTableWidgetItem* cell = grdItems_->item(row, kState))
      cell->setText(OutboxStateText(item, progress.Percent));
    return;
  }
  Refresh();  // an item queued since the last look
}

// A selected row yields one entry per cell, so the set reduces them to one id: rows with ids 9 and
// 4 give ten cells and the result {4, 9}, in ascending order.
std::vector<std::int64_t> TfrmOutbox::SelectedItems() const {
  std::set<std::int64_t> ids;
  for (const QTableWidgetItem* cell : grdItems_->selectedItems())
    ids.insert(cell->data(Qt::UserRole).toLongLong());
  return {ids.begin(), ids.end()};
}

// One suitable item in the selection is enough to enable a button. With a Sent and a Failed item
// selected, both Retry and Cancel are enabled, and the command then hands both ids to job_.
void TfrmOutbox::UpdateButtons() {
  bool retry = false;
  bool cancel = false;
  for (const std::int64_t id : SelectedItems())
    for (const TOutboxItem& item : items_)
      if (item.Id == id) {
        retry = retry || item.State == TOutboxState::Failed ||
                item.State == TOutboxState::WaitingForUser;
        cancel =
            cancel || (item.State != TOutboxState::Sent && item.State != TOutboxState::Cancelled);
      }
  btnRetry_->setEnabled(retry);
  btnCancel_->setEnabled(cancel);
  // Looks at the whole list, not the selection, as ClearFinished takes no ids.
  btnClearFinished_->setEnabled(std::any_of(
      items_.begin(), items_.end(), [](const auto& item) { return IsEndedState(item.State); }));
}

void TfrmOutbox::RetrySelected() {
  try {
    // The ids are collected once before the loop, so a Refresh set off by the job meanwhile does
    // not disturb it. The first exception ends the loop; items already handled stay retried, and
    // the Refresh below shows them.
    for (const std::int64_t id : SelectedItems())
      job_.Retry(id);
  } catch (const std::exception& e) {
    ShowError(this, ToQString(e.what()));
  }
  Refresh();
}

void TfrmOutbox::CancelSelected() {
  try {
    // Stops at the first exception like RetrySelected, leaving the later ids untouched.
    for (const std::int64_t id : SelectedItems())
      job_.Cancel(id);
  } catch (const std::exception& e) {
    ShowError(this, ToQString(e.what()));
  }
  Refresh();
}

void TfrmOutbox::ClearFinished() {
  try {
    job_.ClearFinished();
  } catch (const std::exception& e) {
    ShowError(this, ToQString(e.what()));
  }
  // Runs after a failure too, so the table shows what the job really holds.
  Refresh();
}

}  // namespace kovra::ui
