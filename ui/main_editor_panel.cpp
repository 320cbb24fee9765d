// The editor panel's behaviour: showing the property set, taking the user's
// edits into its NewValues, the commit into the ticked photos, and what the
// text fields do with keys, composed input and the clipboard.
#include "ui/main_editor_panel.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSignalBlocker>

#include "model/kovra_keyword_break.h"
#include "model/kovra_photo_fields.h"
#include "model/kovra_utils.h"
#include "settings/kovra_lists.h"
#include "ui/kovra_combo_fill.h"
#include "ui/kovra_date_field.h"
#include "ui/kovra_text_fields.h"
#include "ui/kovra_toolkit.h"
#include "ui/kovra_tr.h"
#include "ui/main_editor_fields.h"

namespace kovra::ui {

using editor::FieldModified;
using editor::FieldText;
using editor::IsEnglishField;
using editor::IsTextTag;
using editor::Tag;

namespace {

TFieldKind KindOfTag(int tag) {
  return FindPhotoField(tag)->Kind;
}

bool IsCountryTag(int tag) {
  return FindPhotoField(tag)->Name == "Country";
}

QString MultiText() {
  return TrQ("<Multiple values>");
}

// Focus that moves to a menu, or away with the whole window, is not the
// user leaving the field: the field keeps its text as typed.
bool IsFieldChange(const QFocusEvent* event) {
  const Qt::FocusReason reason = event->reason();
  return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason &&
         reason != Qt::MenuBarFocusReason;
}

QString SelectedText(QWidget* field) {
  if (auto* memo = qobject_cast<QPlainTextEdit*>(field)) {
    // The document keeps line ends as paragraph separators.
    QString text = memo->textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
  }
  return static_cast<QLineEdit*>(field)->selectedText();
}

// Selects the combo box's item that stands for a field's value.
void ShowInCombo(QComboBox& combo, bool country, const std::string& value) {
  const QSignalBlocker blocker(&combo);
  if (country)
    combo.setCurrentIndex(
        combo.findText(ToQString(value), Qt::MatchExactly | Qt::MatchCaseSensitive));
  else
    combo.setCurrentIndex(FindCategorieByCode(value));  // the items are the category table
}

}  // namespace

void TEditorPanel::FillControls() {
  for (QWidget* control : bound_controls_)
    FillCurrentControl(control);
}

void TEditorPanel::FillCurrentControl(QWidget* control) {
  const int tag = Tag(control);
  if (tag <= 0)
    return;
  const TFieldRef& field = field_refs_[static_cast<std::size_t>(tag)];
  const bool multi = field.multi();
  if (IsTextTag(tag)) {
    if (multi)
      ShowFieldText(control, window()->focusWidget() == control ? QString() : MultiText());
    else
      ShowFieldText(control, ToQString(field.text->OldValue));
    return;
  }
  if (KindOfTag(tag) == TFieldKind::Date) {
    lblDateCreatedMulti_->setVisible(multi);
    dtDateCreated_->SetDate(multi ? kNullDate : field.date->OldValue);
    return;
  }
  auto* combo = static_cast<QComboBox*>(control);
  (IsCountryTag(tag) ? lblCountryMulti_ : lblCategoryMulti_)->setVisible(multi);
  if (multi) {
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(-1);
  } else {
    ShowInCombo(*combo, IsCountryTag(tag), field.text->OldValue);
  }
}

void TEditorPanel::UpdateControls() {
  for (QWidget* control : bound_controls_) {
    const int tag = Tag(control);
    const TFieldRef& field = field_refs_[static_cast<std::size_t>(tag)];
    if (IsTextTag(tag)) {
      ShowFieldText(control, ToQString(field.text->NewValue));
    } else if (KindOfTag(tag) == TFieldKind::Date) {
      lblDateCreatedMulti_->setVisible(false);
      dtDateCreated_->SetDate(field.date->NewValue);
    } else {
      (IsCountryTag(tag) ? lblCountryMulti_ : lblCategoryMulti_)->setVisible(false);
      ShowInCombo(*static_cast<QComboBox*>(control), IsCountryTag(tag), field.text->NewValue);
    }
  }
}

void TEditorPanel::ShowFieldText(QWidget* control, const QString& text) {
  const bool was_showing = showing_;
  showing_ = true;
  if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
    memo->setPlainText(text);
    memo->document()->setModified(false);
  } else {
    static_cast<QLineEdit*>(control)->setText(text);
  }
  showing_ = was_showing;
}

QWidget* TEditorPanel::FocusedTextField() const {
  // The window's own focus, which it keeps while another program is active:
  // closing from outside still commits what was typed.
  QWidget* control = window()->focusWidget();
  return IsTextTag(Tag(control)) && isAncestorOf(control) ? control : nullptr;
}

bool TEditorPanel::CommitTextField(QWidget* control) {
  return CommitFieldText(*field_refs_[static_cast<std::size_t>(Tag(control))].text,
                         ToStdString(FieldText(control)), FieldModified(control));
}

void TEditorPanel::SaveControlsEdits() {
  if (QWidget* control = FocusedTextField())
    CommitTextField(control);
}

bool TEditorPanel::IsSomethingChanged() const {
  for (std::size_t tag = 1; tag < field_refs_.size(); ++tag) {
    const TFieldRef& field = field_refs_[tag];
    if (field.text != nullptr ? field.text->IsEdited() : field.date->IsEdited())
      return true;
  }
  return false;
}

void TEditorPanel::Commit() {
  SaveControlsEdits();
  if (!IsSomethingChanged())
    return;
  photos_.UpdateCheckedPhotosFromProperties();
  // The marks follow at once, also when the command that committed stops at
  // its question.
  emit PhotosChanged();
}

void TEditorPanel::SetEditable(bool editable) {
  for (QWidget* control : bound_controls_)
    control->setEnabled(editable);
  // The date created is only edited by hand in administrator mode.
  dtDateCreated_->setEnabled(editable && CheckCanChangeDate());
}

void TEditorPanel::SetFieldMenu(QMenu* menu) {
  for (QWidget* control : bound_controls_) {
    if (!IsTextTag(Tag(control)))
      continue;
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(control, &QWidget::customContextMenuRequested, this,
            [control, menu](const QPoint& point) {
              control->setFocus(Qt::PopupFocusReason);
              menu->popup(control->mapToGlobal(point));
            });
  }
}

void TEditorPanel::DoEnterControl(QWidget* control) {
  const TFieldRef& field = field_refs_[static_cast<std::size_t>(Tag(control))];
  // The user starts from an empty field, not from the "<Multiple values>"
  // text; text the user typed before is kept.
  if (field.multi() && field.text->NewValue.empty() && !FieldModified(control))
    ShowFieldText(control, QString());
}

void TEditorPanel::DoExitControl(QWidget* control) {
  if (!CommitTextField(control))
    ShowFieldText(control, MultiText());
}

void TEditorPanel::DoChangeControl(QWidget* control) {
  const int tag = Tag(control);
  const TFieldRef& field = field_refs_[static_cast<std::size_t>(tag)];
  if (KindOfTag(tag) == TFieldKind::Date) {
    field.date->NewValue = dtDateCreated_->Date();
    lblDateCreatedMulti_->setVisible(false);
    return;
  }
  const auto& combo = *static_cast<const QComboBox*>(control);
  if (IsCountryTag(tag)) {
    field.text->NewValue = ChosenCountry(combo);
    lblCountryMulti_->setVisible(false);
  } else {
    field.text->NewValue = ChosenCategoryCode(combo);
    lblCategoryMulti_->setVisible(false);
  }
}

bool TEditorPanel::DoTextControlKeyPress(QWidget* control, QKeyEvent* event) {
  // The keyboard's clipboard keys take the same way as the context menu, so
  // text pasted into an English field is filtered alike.
  if (event->matches(QKeySequence::Paste)) {
    PasteFieldText();
    return true;
  }
  if (event->matches(QKeySequence::Copy)) {
    CopyFieldText();
    return true;
  }
  if (event->matches(QKeySequence::Cut)) {
    CutFieldText();
    return true;
  }
  if (TypeCodeText(control, event->text()))
    return true;
  // English fields take only 7-bit ASCII; a keyword list is one line, where
  // Return ends a keyword.
  if (IsEnglishField(control) && !CheckEngOnly(ToStdString(event->text())))
    return true;
  if (control == memKeywordsEng_ &&
      (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    SeparateKeyword(memKeywordsEng_);
    return true;
  }
  return false;
}

void TEditorPanel::SeparateKeyword(QPlainTextEdit* memo) {
  QTextCursor cursor = memo->textCursor();
  cursor.beginEditBlock();
  cursor.removeSelectedText();
  const QString text = memo->toPlainText();
  const int at = cursor.position();
  const TKeywordBreak step = KeywordBreak(ToStdString(text.left(at)), ToStdString(text.mid(at)));
  // The blanks removed are ASCII: as many characters as bytes.
  cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor,
                      static_cast<int>(step.TrimBefore));
  cursor.insertText(ToQString(step.Insert));
  cursor.endEditBlock();
  memo->setTextCursor(cursor);
}

void TEditorPanel::DoTextControlKeyUp(QWidget* control, QKeyEvent* event) {
  if (event->key() != Qt::Key_A || !(event->modifiers() & Qt::ControlModifier))
    return;
  if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
    memo->selectAll();
  else
    static_cast<QLineEdit*>(control)->selectAll();
}

void TEditorPanel::CopyFieldText() {
  if (QWidget* field = FocusedTextField())
    QGuiApplication::clipboard()->setText(SelectedText(field));
}

void TEditorPanel::CutFieldText() {
  QWidget* field = FocusedTextField();
  if (field == nullptr)
    return;
  QGuiApplication::clipboard()->setText(SelectedText(field));
  if (auto* memo = qobject_cast<QPlainTextEdit*>(field)) {
    QTextCursor cursor = memo->textCursor();
    cursor.removeSelectedText();
    memo->setTextCursor(cursor);
  } else {
    auto* edit = static_cast<QLineEdit*>(field);
    if (edit->hasSelectedText())
      edit->insert(QString());
  }
}

void TEditorPanel::PasteFieldText() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* mime = clipboard->mimeData();
  QWidget* field = FocusedTextField();
  if (mime == nullptr || !mime->hasText() || field == nullptr)
    return;
  const auto paste = [field] {
    if (auto* memo = qobject_cast<QPlainTextEdit*>(field))
      memo->paste();
    else
      static_cast<QLineEdit*>(field)->paste();
  };
  if (!IsEnglishField(field)) {
    paste();
    return;
  }
  // The field pastes its own way (a one-line edit takes one line); only the
  // characters an English field cannot hold are dropped, and the user's
  // clipboard is given back unchanged.
  const QString text = clipboard->text();
  clipboard->setText(ToQString(GetEngOnly(ToStdString(text))));
  paste();
  clipboard->setText(text);
}

bool TEditorPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
    if (watched == memKeywordsEng_)
      PlaceLabel(lblKeywords_, memKeywordsEng_->height(), false);
    else if (watched == cbxCountry_ || watched == dtDateCreated_ || watched == cbxCategory_)
      PlaceMultiLabel(static_cast<QWidget*>(watched));
  }
  if (auto* control = qobject_cast<QWidget*>(watched);
      control != nullptr && TextFieldEvent(control, event))
    return true;
  return QWidget::eventFilter(watched, event);
}

bool TEditorPanel::TextFieldEvent(QWidget* control, QEvent* event) {
  if (!IsTextTag(Tag(control)))
    return false;
  switch (event->type()) {
    case QEvent::FocusIn:
      // Also when the window comes back: a field filled while the window was
      // inactive shows the marker although it has the focus.
      DoEnterControl(control);
      return false;
    case QEvent::FocusOut:
      HideQuickSearch();
      if (IsFieldChange(static_cast<QFocusEvent*>(event)))
        DoExitControl(control);
      return false;
    case QEvent::KeyPress:
      return QuickSearchKey(control, static_cast<QKeyEvent*>(event)) ||
             DoTextControlKeyPress(control, static_cast<QKeyEvent*>(event));
    case QEvent::KeyRelease:
      DoTextControlKeyUp(control, static_cast<QKeyEvent*>(event));
      return false;
    case QEvent::InputMethod:
      if (IsEnglishField(control)) {
        // Composed characters (dead keys, input methods) pass the same filter.
        auto* input = static_cast<QInputMethodEvent*>(event);
        const std::string typed = ToStdString(input->commitString());
        if (!CheckEngOnly(typed))
          input->setCommitString(ToQString(GetEngOnly(typed)), input->replacementStart(),
                                 input->replacementLength());
      }
      return false;
    default:
      return false;
  }
}

}  // namespace kovra::ui
