#include "ui/kovra_text_fields.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>

namespace kovra::ui {

namespace {

constexpr int kUseGap = 3;  // between the use text and the frame or the text

// The colour of the marks: the red of spelling checkers, which users read as
// "look at this word".
const QColor kMarkColour(210, 0, 0);

QLabel* NewUseLabel(QWidget* field) {
  auto* label = new QLabel(field);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 0.85);
  label->setFont(font);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->hide();
  return label;
}

// Sets the use label's text and colour; returns whether it is shown.
bool StyleUse(QLabel& label, QWidget& field, const QString& text, TUseLevel level) {
  if (label.objectName().isEmpty())
    label.setObjectName(field.objectName() + "Use");
  if (level == TUseLevel::Hidden) {
    label.hide();
    return false;
  }
  // Over a field's base a label draws with the Text role, not WindowText:
  // both get the colour.
  const QColor colour = level == TUseLevel::Over ? kMarkColour : QColor(160, 90, 0);
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::Text, colour);
  label.setPalette(palette);
  QFont font = label.font();
  font.setBold(level == TUseLevel::Over);
  label.setFont(font);
  label.setProperty("level", level == TUseLevel::Over ? "over" : "near");
  label.setText(text);
  label.resize(label.sizeHint());
  label.show();
  return true;
}

// A wavy line from x1 to x2 along y.
void DrawWave(QPainter& painter, int x1, int x2, int y) {
  QPainterPath wave(QPointF(x1, y));
  bool up = true;
  for (int x = x1 + 2; x <= x2 + 1; x += 2, up = !up)
    wave.lineTo(x, up ? y - 1.5 : y + 0.5);
  painter.drawPath(wave);
}

}  // namespace

TFieldMemo::TFieldMemo(QWidget* parent) : QPlainTextEdit(parent), use_(NewUseLabel(this)) {}

void TFieldMemo::ShowUse(const QString& text, TUseLevel level) {
  const bool shown = StyleUse(*use_, *this, text, level);
  // The strip below the text is the label's own, so the last line stays
  // readable however long the text grows.
  setViewportMargins(0, 0, 0, shown ? use_->height() : 0);
  PlaceUse();
}

void TFieldMemo::MarkCodes(const TTextRanges& ranges) {
  QList<QTextEdit::ExtraSelection> marks;
  const int length = document()->characterCount() - 1;
  for (const auto& [first, second] : ranges) {
    if (first < 0 || second > length || first >= second)
      continue;
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(document());
    mark.cursor.setPosition(first);
    mark.cursor.setPosition(second, QTextCursor::KeepAnchor);
    mark.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    mark.format.setUnderlineColor(kMarkColour);
    marks.append(mark);
  }
  setExtraSelections(marks);
}

void TFieldMemo::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  PlaceUse();
}

void TFieldMemo::PlaceUse() {
  if (use_->isHidden())
    return;
  const QRect inside = contentsRect();
  const int scroll_bar = verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0;
  use_->move(inside.right() + 1 - scroll_bar - kUseGap - use_->width(),
             inside.bottom() + 1 - use_->height());
}

TFieldLine::TFieldLine(QWidget* parent) : QLineEdit(parent), use_(NewUseLabel(this)) {}

void TFieldLine::ShowUse(const QString& text, TUseLevel level) {
  const bool shown = StyleUse(*use_, *this, text, level);
  setTextMargins(0, 0, shown ? use_->width() + kUseGap : 0, 0);
  PlaceUse();
}

void TFieldLine::MarkCodes(const TTextRanges& ranges) {
  if (ranges == marks_)
    return;
  marks_ = ranges;
  update();
}

void TFieldLine::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  PlaceUse();
}

void TFieldLine::PlaceUse() {
  if (use_->isHidden())
    return;
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  use_->move(width() - frame - kUseGap - use_->width(), (height() - use_->height()) / 2);
}

void TFieldLine::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  if (marks_.empty())
    return;
  // The edit tells where its cursor is drawn, not where a character is: the
  // characters lie at their advance from the cursor's place, whatever the
  // edit scrolled.
  const QString shown = text();
  const QFontMetrics metrics(font());
  const QRect cursor = cursorRect();
  const int origin = cursor.center().x() - metrics.horizontalAdvance(shown.left(cursorPosition()));
  const int y = cursor.bottom() - 1;
  const QRect room = rect().adjusted(0, 0, -textMargins().right(), 0);
  QPainter painter(this);
  painter.setClipRect(room);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(kMarkColour, 1));
  for (const auto& [first, second] : marks_) {
    if (first < 0 || second > shown.size() || first >= second)
      continue;
    DrawWave(painter, origin + metrics.horizontalAdvance(shown.left(first)),
             origin + metrics.horizontalAdvance(shown.left(second)), y);
  }
}

}  // namespace kovra::ui
