/*
 * Keeps a date behind a line edit and converts between the two. date_ holds the value and the text
 * only shows it: Show writes the text from date_, and Commit reads typed text back when editing
 * finishes. Commit raises DateEdited only after a real change; otherwise it restores the text of
 * date_.
 */
#include "ui/kovra_date_field.h"

#include <QFocusEvent>
#include <QRegularExpression>
#include <QTimer>

namespace kovra::ui {

namespace {

constexpr int kTwoDigitYearStart = 1941;  // 41 is 1941, 40 is 2040

}  // namespace

std::optional<TDateTime> ParseDayMonthYear(const QString& text) {
  static const QRegularExpression pattern(
      QStringLiteral("^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{1,4})\\s*$"));
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch())
    return std::nullopt;
  const int day = match.captured(1).toInt();
  const int month = match.captured(2).toInt();
  int year = match.captured(3).toInt();
  // The number of digits decides, not the value: "41" becomes 1941, but "041" stays the year 41.
  if (match.captured(3).size() <= 2) {
    // The century is 1900, so 40 first gives 1940, falls below 1941 and moves on to 2040.
    const int century = kTwoDigitYearStart / 100 * 100;
    year += century;
    if (year < kTwoDigitYearStart)
      year += 100;
  }
  if (!IsValidDate(year, month, day))
    return std::nullopt;
  return EncodeDate(year, month, day);
}

bool IsEmptyDate(TDateTime date) {
  // Outside the years 1..9999 there is no day to show (the null date among them).
  return date == 0 || !IsInDateRange(date);
}

QString FormatDayMonthYear(TDateTime date) {
  const TDateParts parts = DecodeDateTime(date);
  return QStringLiteral("%1.%2.%3")
      .arg(parts.day, 2, 10, QLatin1Char('0'))
      .arg(parts.month, 2, 10, QLatin1Char('0'))
      .arg(parts.year, 4, 10, QLatin1Char('0'));
}

TDateField::TDateField(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::editingFinished, this, [this] { Commit(); });
  Show();
}

void TDateField::SetEmptyText(const QString& text) {
  empty_text_ = text;
  Show();
}

void TDateField::SetDate(TDateTime date) {
  date_ = date;
  Show();
}

// setText also clears the line edit's modified flag, so Commit does not take a shown value for a
// typed one.
void TDateField::Show() {
  setText(IsEmptyDate(date_) ? empty_text_ : FormatDayMonthYear(date_));
}

// The selection waits for the event loop, since the mouse press that brings the focus would
// otherwise clear it again.
void TDateField::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // Typing replaces "Not set" rather than appending to it.
  if (IsEmptyDate(date_) && event->reason() != Qt::PopupFocusReason)
    QTimer::singleShot(0, this, [this] { selectAll(); });
}

void TDateField::Commit() {
  if (!isModified())
    return;
  // Return followed by leaving the field finishes editing twice; the cleared flag makes the second
  // call do nothing.
  setModified(false);
  const QString typed = text().trimmed();
  std::optional<TDateTime> date;
  if (typed.isEmpty() || typed == empty_text_)
    date = 0;
  else
    date = ParseDayMonthYear(typed);
  // A text that is no date brings back the date shown before.
  if (!date || *date == date_ || (IsEmptyDate(*date) && IsEmptyDate(date_))) {
    Show();
    return;
  }
  // Stored before the signal, so a handler that calls Date() gets the new value.
  date_ = *date;
  Show();
  emit DateEdited(date_);
}

}  // namespace kovra::ui
