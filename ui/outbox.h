// The outbox window: every item of the outbox with its photo, target, name
// on the server and state (a percentage while it is sent, the reason when it
// failed or waits for the user), and the user's commands on them: Retry,
// Cancel, Clear finished. It stays open beside the main window, which goes
// on meanwhile.
#pragma once

#include <QDialog>

#include <cstdint>
#include <map>
#include <vector>

#include "upload/kovra_outbox_journal.h"
#include "upload/kovra_outbox_sender.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace kovra::ui {

class TOutboxJob;

class TfrmOutbox : public QDialog {
  Q_OBJECT

 public:
  // Follows job, which must outlive the window.
  explicit TfrmOutbox(TOutboxJob& job, QWidget* parent = nullptr);
  ~TfrmOutbox() override;

  // Reads the items again.
  void Refresh();

 private:
  void ShowProgress(const TOutboxProgress& progress);
  void UpdateButtons();
  std::vector<std::int64_t> SelectedItems() const;
  void RetrySelected();
  void CancelSelected();
  void ClearFinished();

  TOutboxJob& job_;
  std::vector<TOutboxItem> items_;
  // The percentage of the items under way, by item.
  std::map<std::int64_t, int> percent_;
  QTableWidget* grdItems_ = nullptr;
  QPushButton* btnRetry_ = nullptr;
  QPushButton* btnCancel_ = nullptr;
  QPushButton* btnClearFinished_ = nullptr;
  QPushButton* btnClose_ = nullptr;
};

// The state of an item in words, as the outbox window shows it: "Waiting",
// "Sending 45%", "Sent", "Failed", "Waiting for you", "Cancelled".
QString OutboxStateText(const TOutboxItem& item, int percent);

// The outbox's state in a few words for the status bar: "Sending 3 of 20"
// while items wait or are sent (the third of twenty counting those ended),
// "Sent 20 of 20" once nothing waits, and " · 2 failed" after either when
// items failed or wait for the user; empty when the outbox is empty.
// Cancelled items do not count.
QString OutboxSummaryText(const std::vector<TOutboxItem>& items);

}  // namespace kovra::ui
