// The editor's text fields: a memo and a one-line edit that can show, inside
// their frame, how much of its IPTC limit the field's text uses, and
// underline the parts of their text that are codes the code files do not
// know. Both keep the toolkit's own editing (and its undo) untouched.
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>

#include <utility>
#include <vector>

class QLabel;

namespace kovra::ui {

// How the use of a field's limit is shown.
enum class TUseLevel {
  Hidden,  // far from the limit: nothing
  Near,    // a warning
  Over,    // an error
};

// Character ranges [first, second) of a field's text (positions as QString
// counts them).
using TTextRanges = std::vector<std::pair<int, int>>;

// A memo whose use text sits at its bottom right, under the last line, in a
// strip of its own, so it never hides text.
class TFieldMemo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TFieldMemo(QWidget* parent = nullptr);

  // Shows text as level says (Hidden hides it).
  void ShowUse(const QString& text, TUseLevel level);
  // Underlines the ranges (the previous marks go); positions past the text
  // are ignored.
  void MarkCodes(const TTextRanges& ranges);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlaceUse();

  QLabel* use_;
};

// A one-line edit whose use text sits at its right end; the text stops
// before it.
class TFieldLine : public QLineEdit {
  Q_OBJECT

 public:
  explicit TFieldLine(QWidget* parent = nullptr);

  void ShowUse(const QString& text, TUseLevel level);
  void MarkCodes(const TTextRanges& ranges);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void PlaceUse();

  QLabel* use_;
  TTextRanges marks_;
};

}  // namespace kovra::ui
