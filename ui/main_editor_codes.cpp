// The editor panel's help with typing: codes replaced by their text as the
// closing delimiter is typed, codes that are not known underlined, the quick
// search for a forgotten code, and each text field's use of its IPTC limit.
// The rules are the core's (kovra_code_expansion.h, kovra_code_search.h,
// kovra_field_limits.h); this file only applies them to the fields, whose
// text the core sees as UTF-8 bytes.
#include <QKeyEvent>

#include <string>
#include <vector>

#include "model/kovra_code_expansion.h"
#include "model/kovra_code_search.h"
#include "model/kovra_field_limits.h"
#include "model/kovra_utils.h"
#include "ui/kovra_code_popup.h"
#include "ui/kovra_text_fields.h"
#include "ui/kovra_toolkit.h"
#include "ui/main_editor_fields.h"
#include "ui/main_editor_panel.h"

namespace kovra::ui {

using editor::FieldModified;
using editor::FieldText;
using editor::IsEnglishField;
using editor::IsTextTag;
using editor::Tag;

namespace {

// Rows of the quick search's list: enough to find a code by a few letters,
// few enough to read at a glance.
constexpr std::size_t kSearchRows = 12;

constexpr std::string_view kNumeroSign = "\xE2\x84\x96";  // "№"

// Positions in a field count UTF-16 units; the core counts UTF-8 bytes.
std::size_t ByteOffset(const QString& text, int position) {
  return static_cast<std::size_t>(text.left(position).toUtf8().size());
}

int CharOffset(const std::string& utf8, std::size_t byte) {
  return static_cast<int>(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(byte)).size());
}

int CursorPosition(const QWidget* control) {
  if (const auto* memo = qobject_cast<const QPlainTextEdit*>(control))
    return memo->textCursor().position();
  return static_cast<const QLineEdit*>(control)->cursorPosition();
}

TTextLanguage LanguageOfControl(const QWidget* control) {
  return LanguageOf(*FindPhotoField(Tag(control)));
}

// Puts typed text at the cursor the way the field's own typing does.
void InsertTyped(QWidget* control, const QString& text) {
  if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
    memo->insertPlainText(text);
  else
    static_cast<QLineEdit*>(control)->insert(text);
}

// The cursor's place on the screen, for the quick search's list.
QRect CursorOnScreen(QWidget* control) {
  if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
    const QRect cursor = memo->cursorRect();
    return QRect(memo->viewport()->mapToGlobal(cursor.topLeft()), cursor.size());
  }
  const QRect cursor = control->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  return QRect(control->mapToGlobal(cursor.topLeft()), cursor.size());
}

// Codes are put into a field as the field's language allows: an English
// field takes no character outside ASCII.
QString TextForField(const QWidget* control, const std::string& text) {
  return ToQString(IsEnglishField(control) ? GetEngOnly(text) : text);
}

}  // namespace

void TEditorPanel::ConnectTextFields() {
  popup_ = new TCodePopup(this);
  connect(popup_, &TCodePopup::RowChosen, this, [this](int row) { ChooseCode(row); });
  for (QWidget* control : bound_controls_) {
    if (auto* memo = qobject_cast<TFieldMemo*>(control))
      connect(memo, &QPlainTextEdit::textChanged, this, [this, memo] { FieldTextChanged(memo); });
    else if (auto* line = qobject_cast<TFieldLine*>(control))
      connect(line, &QLineEdit::textChanged, this, [this, line] { FieldTextChanged(line); });
  }
}

void TEditorPanel::SetCodeTable(std::shared_ptr<const TCodeTable> codes) {
  HideQuickSearch();
  codes_ = std::move(codes);
  for (QWidget* control : bound_controls_)
    if (IsTextTag(Tag(control)))
      MarkUnknownCodes(control);
}

bool TEditorPanel::TypeCodeText(QWidget* control, const QString& text) {
  if (codes_ == nullptr || text.isEmpty())
    return false;
  if (text == ToQString(codes_->Delimiter())) {
    InsertTyped(control, text);
    ExpandCodeAtCursor(control);
    return true;
  }
  if (!IsEnglishField(control) || CheckEngOnly(ToStdString(text)))
    return false;
  // A code may hold letters an English field does not take (Cyrillic codes),
  // and the Russian keyboard types "№" where the pick's "#" is: within a
  // code being typed they are part of the code, which its English text
  // replaces.
  const QString before = FieldText(control);
  const std::string utf8 = ToStdString(before);
  if (!OpenCodeBefore(utf8, ByteOffset(before, CursorPosition(control)), codes_->Delimiter()))
    return false;
  InsertTyped(control, text == ToQString(kNumeroSign) ? QStringLiteral("#") : text);
  return true;
}

void TEditorPanel::ExpandCodeAtCursor(QWidget* control) {
  HideQuickSearch();
  const QString text = FieldText(control);
  const int cursor = CursorPosition(control);
  const std::string utf8 = ToStdString(text);
  const TCodeExpansion expansion =
      ExpandCodeAt(*codes_, utf8, ByteOffset(text, cursor), LanguageOfControl(control));
  // An unknown code stays as typed; the field underlines it when it changes.
  if (expansion.kind == TExpansionKind::Expanded)
    ReplaceText(control, CharOffset(utf8, expansion.start), cursor,
                ToQString(expansion.replacement));
}

void TEditorPanel::ReplaceText(QWidget* control, int first, int last, const QString& text) {
  if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
    // An edit block of its own: undo takes back the replacement and leaves
    // what was typed.
    QTextCursor cursor = memo->textCursor();
    cursor.beginEditBlock();
    cursor.setPosition(first);
    cursor.setPosition(last, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    cursor.endEditBlock();
    memo->setTextCursor(cursor);
    return;
  }
  auto* edit = static_cast<QLineEdit*>(control);
  // Moving the cursor ends the edit's current undo step, so undo takes back
  // the replacement alone, not the typing before it.
  edit->setCursorPosition(first);
  edit->setSelection(first, last - first);
  edit->insert(text);
}

void TEditorPanel::FieldTextChanged(QWidget* control) {
  ShowUse(control);
  MarkUnknownCodes(control);
  if (codes_ != nullptr && !showing_ && control->hasFocus())
    UpdateQuickSearch(control);
}

void TEditorPanel::ShowUse(QWidget* control) {
  const TPhotoField& field = *FindPhotoField(Tag(control));
  TUseLevel level = TUseLevel::Hidden;
  QString shown;
  // "<Multiple values>" is no text of the photos.
  const bool shows_multi = field_refs_[static_cast<std::size_t>(field.Tag)].multi() &&
                           (showing_ || !FieldModified(control));
  if (!shows_multi) {
    std::vector<std::string> delimiters{";", ","};
    if (settings_.SpaceAsDelimiter())
      delimiters.emplace_back(" ");
    const TFieldUse use = FieldByteUse(field, ToStdString(FieldText(control)), delimiters);
    level = use.Over() ? TUseLevel::Over : use.Near() ? TUseLevel::Near : TUseLevel::Hidden;
    shown = ToQString(FieldUseText(use));
  }
  if (auto* memo = qobject_cast<TFieldMemo*>(control))
    memo->ShowUse(shown, level);
  else
    static_cast<TFieldLine*>(control)->ShowUse(shown, level);
}

void TEditorPanel::MarkUnknownCodes(QWidget* control) {
  TTextRanges unknown;
  if (codes_ != nullptr) {
    const std::string utf8 = ToStdString(FieldText(control));
    const TTextLanguage language = LanguageOfControl(control);
    for (const TCodeAt& at : FindCodes(utf8, codes_->Delimiter()))
      if (ResolveCode(*codes_, at, language) == nullptr)
        unknown.emplace_back(CharOffset(utf8, at.start), CharOffset(utf8, at.end));
  }
  if (auto* memo = qobject_cast<TFieldMemo*>(control))
    memo->MarkCodes(unknown);
  else
    static_cast<TFieldLine*>(control)->MarkCodes(unknown);
}

void TEditorPanel::UpdateQuickSearch(QWidget* control) {
  const QString text = FieldText(control);
  const std::string utf8 = ToStdString(text);
  const std::optional<TOpenCode> open =
      OpenCodeBefore(utf8, ByteOffset(text, CursorPosition(control)), codes_->Delimiter());
  if (!open || open->typed.empty()) {
    HideQuickSearch();
    return;
  }
  const std::vector<TCodeMatch> matches =
      SearchCodes(*codes_, open->typed, LanguageOfControl(control), kSearchRows);
  std::vector<std::pair<QString, QString>> rows;
  popup_entries_.clear();
  for (const TCodeMatch& match : matches) {
    rows.emplace_back(ToQString(match.entry->code), TextForField(control, match.text));
    popup_entries_.push_back(match.entry);
  }
  popup_field_ = rows.empty() ? nullptr : control;
  const QRect cursor = CursorOnScreen(control);
  popup_->ShowRows(rows, QRect(control->mapToGlobal(QPoint(0, 0)).x(), cursor.top(),
                               control->width(), cursor.height()));
}

bool TEditorPanel::QuickSearchKey(QWidget* control, QKeyEvent* event) {
  if (!popup_->isVisible() || popup_field_ != control)
    return false;
  switch (event->key()) {
    case Qt::Key_Up:
      popup_->Step(-1);
      return true;
    case Qt::Key_Down:
      popup_->Step(1);
      return true;
    case Qt::Key_PageUp:
      popup_->Step(-static_cast<int>(kSearchRows));
      return true;
    case Qt::Key_PageDown:
      popup_->Step(static_cast<int>(kSearchRows));
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
      ChooseCode(popup_->CurrentRow());
      return true;
    case Qt::Key_Escape:
      HideQuickSearch();
      return true;
    default:
      return false;
  }
}

void TEditorPanel::ChooseCode(int row) {
  QWidget* control = popup_field_;
  if (control == nullptr || row < 0 || row >= static_cast<int>(popup_entries_.size()))
    return;
  const TCodeEntry& entry = *popup_entries_[static_cast<std::size_t>(row)];
  HideQuickSearch();
  const QString text = FieldText(control);
  const int cursor = CursorPosition(control);
  const std::string utf8 = ToStdString(text);
  const std::optional<TOpenCode> open =
      OpenCodeBefore(utf8, ByteOffset(text, cursor), codes_->Delimiter());
  if (!open)
    return;
  // A code without a text in the field's language goes in as a code, which
  // the field then marks as not known here.
  const std::string* replacement = TCodeTable::Text(entry, 1, LanguageOfControl(control));
  const QString inserted = replacement
                               ? TextForField(control, *replacement)
                               : ToQString(codes_->Delimiter() + entry.code + codes_->Delimiter());
  ReplaceText(control, CharOffset(utf8, open->start), cursor, inserted);
  control->setFocus(Qt::OtherFocusReason);
}

void TEditorPanel::HideQuickSearch() {
  popup_field_ = nullptr;
  popup_entries_.clear();
  if (popup_ != nullptr)
    popup_->hide();
}

}  // namespace kovra::ui
