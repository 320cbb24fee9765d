// The editor's date-created field: a date only, shown day.month.year with
// leading zeros ("05.03.2024"), or "Not set" for a photo without a date. It
// has no calendar button; the user types the date. Showing a value never
// raises DateEdited; only a typed change does.
#pragma once

#include <QLineEdit>

#include <optional>

#include "base/kovra_dates.h"

namespace kovra::ui {

// Reads "day.month.year" (one or two digits for day and month). A year of one
// or two digits is taken from 1941..2040; three or four digits are taken as
// written. Returns nothing for any other text or an impossible date.
std::optional<TDateTime> ParseDayMonthYear(const QString& text);
// "dd.MM.yyyy" of the date part.
QString FormatDayMonthYear(TDateTime date);
// Dates that have no day to show: the photo model's "no date" (0) and the
// property set's null date for photos that differ.
bool IsEmptyDate(TDateTime date);

class TDateField : public QLineEdit {
  Q_OBJECT

 public:
  explicit TDateField(QWidget* parent = nullptr);

  // Shows a date ("Not set" for an empty one) without raising DateEdited.
  void SetDate(TDateTime date);
  TDateTime Date() const { return date_; }
  void SetEmptyText(const QString& text);

 signals:
  // The user typed a different date and left the field or pressed Return.
  // Clearing the text gives the photo model's "no date" (0).
  void DateEdited(kovra::TDateTime date);

 protected:
  void focusInEvent(QFocusEvent* event) override;

 private:
  void Commit();
  void Show();

  TDateTime date_ = 0;
  QString empty_text_;
};

}  // namespace kovra::ui
