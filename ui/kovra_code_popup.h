// The quick search's list: the codes that match what follows an opening
// delimiter, each with its text, shown under the text cursor. It never takes
// the keyboard, so typing goes on in the field; the editor moves through it
// with the field's arrow keys and chooses with Return, and a click chooses
// too.
#pragma once

#include <QTreeWidget>

#include <utility>
#include <vector>

namespace kovra::ui {

class TCodePopup : public QTreeWidget {
  Q_OBJECT

 public:
  // A window of its own, shown over parent's window and gone with it.
  explicit TCodePopup(QWidget* parent);

  // Shows the rows (code, text) with the first one current, under the
  // rectangle at (global coordinates) and at least as wide as it; no rows
  // hide the list.
  void ShowRows(const std::vector<std::pair<QString, QString>>& rows, const QRect& at);
  // Moves the current row by delta rows, stopping at the first and the last.
  void Step(int delta);
  // The current row, or -1.
  int CurrentRow() const;

 signals:
  // A row was clicked.
  void RowChosen(int row);
};

}  // namespace kovra::ui
