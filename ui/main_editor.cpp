// The editor panel: seventeen controls over the property set of the ticked
// photos, English in the left column, the national language in the right.
// The controls show the set and collect edits into its NewValues; the
// commands push those into the photos.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>

#include <algorithm>
#include <iterator>
#include <tuple>

#include "model/kovra_keyword_break.h"
#include "model/kovra_photo_fields.h"
#include "model/kovra_utils.h"
#include "settings/kovra_lists.h"
#include "ui/kovra_combo_fill.h"
#include "ui/kovra_date_field.h"
#include "ui/kovra_draw_grid.h"
#include "ui/kovra_toolkit.h"
#include "ui/kovra_tr.h"
#include "ui/main.h"

namespace kovra::ui {

namespace {

constexpr int kMemoHeight = 46;  // headline and instructions memos
constexpr int kDateWidth = 100;
constexpr const char* kTagProperty = "tag";

int Tag(const QObject* control) {
  return control == nullptr ? 0 : control->property(kTagProperty).toInt();
}

TFieldKind KindOfTag(int tag) {
  return FindPhotoField(tag)->Kind;
}

// The fourteen text fields are memos or one-line edits; the country, the
// date and the category have their own controls.
bool IsTextTag(int tag) {
  const TPhotoField* field = FindPhotoField(tag);
  return field != nullptr &&
         (field->Kind == TFieldKind::Text || field->Kind == TFieldKind::Keywords);
}

bool IsCountryTag(int tag) {
  return FindPhotoField(tag)->Name == "Country";
}

QString MultiText() {
  return TrQ("<Multiple values>");
}

// The fourteen text fields are memos or one-line edits.
QString FieldText(const QWidget* control) {
  if (const auto* memo = qobject_cast<const QPlainTextEdit*>(control))
    return memo->toPlainText();
  return static_cast<const QLineEdit*>(control)->text();
}

// Shows a text; the field then counts as unchanged by the user.
void SetFieldText(QWidget* control, const QString& text) {
  if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
    memo->setPlainText(text);
    memo->document()->setModified(false);
  } else {
    static_cast<QLineEdit*>(control)->setText(text);
  }
}

// Whether the user changed the text since it was last shown. A value the
// control cannot hold byte for byte (CR LF line ends, broken UTF-8) is then
// not rewritten merely by entering and leaving the field.
bool FieldModified(const QWidget* control) {
  if (const auto* memo = qobject_cast<const QPlainTextEdit*>(control))
    return memo->document()->isModified();
  return static_cast<const QLineEdit*>(control)->isModified();
}

// Focus that moves to a menu, or away with the whole window, is not the
// user leaving the field: the field keeps its text as typed.
bool IsFieldChange(const QFocusEvent* event) {
  const Qt::FocusReason reason = event->reason();
  return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason &&
         reason != Qt::MenuBarFocusReason;
}

template <typename T>
T* NewControl(const char* name, QWidget* parent) {
  auto* control = new T(parent);
  control->setObjectName(name);
  return control;
}

QPlainTextEdit* NewMemo(const char* name, QWidget* parent) {
  auto* memo = NewControl<QPlainTextEdit>(name, parent);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab moves on to the next field, as in the one-line edits.
  memo->setTabChangesFocus(true);
  return memo;
}

QLabel* NewLabel(const char* name, const QString& text, QWidget* parent, bool bold = false) {
  auto* label = NewControl<QLabel>(name, parent);
  label->setText(text);
  if (bold) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  }
  return label;
}

}  // namespace

void TfrmMain::CreateEditor() {
  CreateDataTop();
  CreateDataClient();
  for (QLabel* multi : {lblCountryMulti, lblDateCreatedMulti, lblCategoryMulti}) {
    multi->setText(MultiText());
    multi->hide();
  }
  dtDateCreated->SetEmptyText(TrQ("Not set"));
  BindFields();
  FillCountryList(FSettings, *cbxCountry);
  FillCategoryList(FSettings, *cbxCategory);

  for (QWidget* control : FBoundControls) {
    if (IsTextTag(Tag(control))) {
      control->installEventFilter(this);
      AttachDataMenu(control);
    }
  }
  for (QComboBox* combo : {cbxCountry, cbxCategory})
    connect(combo, &QComboBox::activated, this, [this, combo] { DoChangeControl(combo); });
  connect(dtDateCreated, &TDateField::DateEdited, this, [this] { DoChangeControl(dtDateCreated); });
  connect(chkMainPhoto, &QCheckBox::clicked, this,
          [this](bool checked) { chkMainPhotoChange(checked); });
  panDataTop->installEventFilter(this);
  panDataClient->installEventFilter(this);
}

void TfrmMain::CreateDataTop() {
  QWidget* p = panDataTop;
  lblInEng = NewLabel("lblInEng", TrQ("In english"), p);
  lblInNat = NewLabel("lblInNat", TrQ("In national language"), p);
  // A column's title longer than the column goes on to a second line.
  for (QLabel* title : {lblInEng, lblInNat}) {
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  }
  lblHeadLine = NewLabel("lblHeadLine", TrQ("Headline"), p, true);
  memHeadLineEng = NewMemo("memHeadLineEng", p);
  memHeadLineNat = NewMemo("memHeadLineNat", p);
  lblCaption = NewLabel("lblCaption", TrQ("Caption"), p);
  memCaptionEng = NewMemo("memCaptionEng", p);
  memCaptionNat = NewMemo("memCaptionNat", p);
}

void TfrmMain::CreateDataClient() {
  QWidget* p = panDataClient;
  lblKeywords = NewLabel("lblKeywords", TrQ("Keywords"), p, true);
  memKeywordsEng = NewMemo("memKeywordsEng", p);
  memKeywordsNat = NewMemo("memKeywordsNat", p);
  lblState = NewLabel("lblState", TrQ("State"), p);
  edStateEng = NewControl<QLineEdit>("edStateEng", p);
  edStateNat = NewControl<QLineEdit>("edStateNat", p);
  lblCity = NewLabel("lblCity", TrQ("City"), p);
  edCityEng = NewControl<QLineEdit>("edCityEng", p);
  edCityNat = NewControl<QLineEdit>("edCityNat", p);
  lblInstructions = NewLabel("lblInstructions", TrQ("Instructions"), p);
  memInstructionsEng = NewMemo("memInstructionsEng", p);
  memInstructionsNat = NewMemo("memInstructionsNat", p);
  lblCopyright = NewLabel("lblCopyright", TrQ("Copyright"), p);
  edCopyrightEng = NewControl<QLineEdit>("edCopyrightEng", p);
  edCopyrightNat = NewControl<QLineEdit>("edCopyrightNat", p);
  lblCountry = NewLabel("lblCountry", TrQ("Country"), p);
  cbxCountry = NewControl<QComboBox>("cbxCountry", p);
  lblCountryMulti = NewControl<QLabel>("lblCountryMulti", p);
  lblDateCreated = NewLabel("lblDateCreated", TrQ("Date created"), p, true);
  dtDateCreated = NewControl<TDateField>("dtDateCreated", p);
  lblDateCreatedMulti = NewControl<QLabel>("lblDateCreatedMulti", p);
  lblCategory = NewLabel("lblCategory", TrQ("Category"), p);
  cbxCategory = NewControl<QComboBox>("cbxCategory", p);
  lblCategoryMulti = NewControl<QLabel>("lblCategoryMulti", p);
  for (QComboBox* combo : {cbxCountry, cbxCategory}) {
    combo->setEditable(false);
    // Styles that open a drop-down list as a menu over the control ignore
    // the visible rows and fill the screen's height with two hundred
    // countries; a plain list opened below it shows twenty.
    combo->setStyleSheet("QComboBox { combobox-popup: 0; }");
    combo->setMaxVisibleItems(20);
  }
  FFieldLabels = {lblHeadLine,     lblCaption,   lblKeywords, lblState,       lblCity,
                  lblInstructions, lblCopyright, lblCountry,  lblDateCreated, lblCategory};
}

void TfrmMain::BindFields() {
  TPhotoProperties& p = FPhotos->Properties();
  // The controls in the order of the field table, whose position is the tag.
  QWidget* const controls[] = {
      memHeadLineEng,     memHeadLineNat,     memCaptionEng,  memCaptionNat,  memKeywordsEng,
      memKeywordsNat,     edStateEng,         edStateNat,     edCityEng,      edCityNat,
      memInstructionsEng, memInstructionsNat, edCopyrightEng, edCopyrightNat, cbxCountry,
      dtDateCreated,      cbxCategory,
  };
  static_assert(std::size(controls) + 1 == std::tuple_size_v<decltype(FFieldRefs)>);
  for (const TPhotoField& field : PhotoFields()) {
    const auto tag = static_cast<std::size_t>(field.Tag);
    controls[tag - 1]->setProperty(kTagProperty, field.Tag);
    if (field.TextMember != nullptr)
      FFieldRefs[tag].text = &(p.*field.TextMember);
    else
      FFieldRefs[tag].date = &(p.*kDateMember);
  }

  FBoundControls.clear();
  for (QWidget* panel : {panDataTop, panDataClient})
    for (QObject* child : panel->children())
      if (Tag(child) > 0)
        FBoundControls.push_back(static_cast<QWidget*>(child));
}

void TfrmMain::FillControls() {
  for (QWidget* control : FBoundControls) {
    FillCurrentControl(control);
    // Painted field by field; clicks wait until the editor is consistent.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmMain::FillCurrentControl(QWidget* control) {
  const int tag = Tag(control);
  if (tag <= 0)
    return;
  const TFieldRef& field = FFieldRefs[static_cast<std::size_t>(tag)];
  const bool multi = field.multi();
  if (IsTextTag(tag)) {
    if (multi)
      SetFieldText(control, focusWidget() == control ? QString() : MultiText());
    else
      SetFieldText(control, ToQString(field.text->OldValue));
    return;
  }
  if (KindOfTag(tag) == TFieldKind::Date) {
    lblDateCreatedMulti->setVisible(multi);
    dtDateCreated->SetDate(multi ? kNullDate : field.date->OldValue);
    return;
  }
  auto* combo = static_cast<QComboBox*>(control);
  const QSignalBlocker blocker(combo);
  QLabel* label = IsCountryTag(tag) ? lblCountryMulti : lblCategoryMulti;
  label->setVisible(multi);
  if (multi) {
    combo->setCurrentIndex(-1);
  } else if (IsCountryTag(tag)) {
    combo->setCurrentIndex(combo->findText(ToQString(field.text->OldValue),
                                           Qt::MatchExactly | Qt::MatchCaseSensitive));
  } else {
    // The category items are the category table in order.
    combo->setCurrentIndex(FindCategorieByCode(field.text->OldValue));
  }
}

void TfrmMain::UpdateControls() {
  for (QWidget* control : FBoundControls) {
    const int tag = Tag(control);
    const TFieldRef& field = FFieldRefs[static_cast<std::size_t>(tag)];
    if (IsTextTag(tag)) {
      SetFieldText(control, ToQString(field.text->NewValue));
    } else if (KindOfTag(tag) == TFieldKind::Date) {
      lblDateCreatedMulti->setVisible(false);
      dtDateCreated->SetDate(field.date->NewValue);
    } else {
      auto* combo = static_cast<QComboBox*>(control);
      const QSignalBlocker blocker(combo);
      (IsCountryTag(tag) ? lblCountryMulti : lblCategoryMulti)->setVisible(false);
      if (IsCountryTag(tag))
        combo->setCurrentIndex(combo->findText(ToQString(field.text->NewValue),
                                               Qt::MatchExactly | Qt::MatchCaseSensitive));
      else
        combo->setCurrentIndex(FindCategorieByCode(field.text->NewValue));
    }
  }
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QWidget* TfrmMain::FocusedTextField() const {
  // The window's own focus, which it keeps while another program is active:
  // closing from outside still commits what was typed.
  QWidget* control = focusWidget();
  return IsTextTag(Tag(control)) ? control : nullptr;
}

bool TfrmMain::IsEnglishField(const QWidget* control) {
  const TPhotoField* field = FindPhotoField(Tag(control));
  return field != nullptr && field->English;
}

bool TfrmMain::CommitTextField(QWidget* control) {
  return CommitFieldText(*FFieldRefs[static_cast<std::size_t>(Tag(control))].text,
                         ToStdString(FieldText(control)), FieldModified(control));
}

void TfrmMain::SaveControlsEdits() {
  if (QWidget* control = FocusedTextField())
    CommitTextField(control);
}

bool TfrmMain::IsSomethingChanged() const {
  for (std::size_t tag = 1; tag < FFieldRefs.size(); ++tag) {
    const TFieldRef& field = FFieldRefs[tag];
    if (field.text != nullptr ? field.text->IsEdited() : field.date->IsEdited())
      return true;
  }
  return false;
}

void TfrmMain::CommitEditorEdits() {
  SaveControlsEdits();
  if (!IsSomethingChanged())
    return;
  FPhotos->UpdateCheckedPhotosFromProperties();
  // The pencil marks follow at once, also when the command that committed
  // stops at its question.
  dgrImages->Invalidate();
}

void TfrmMain::DoEnterControl(QWidget* control) {
  const TFieldRef& field = FFieldRefs[static_cast<std::size_t>(Tag(control))];
  // The user starts from an empty field, not from the "<Multiple values>"
  // text; text the user typed before is kept.
  if (field.multi() && field.text->NewValue.empty() && !FieldModified(control))
    SetFieldText(control, QString());
}

void TfrmMain::DoExitControl(QWidget* control) {
  if (!CommitTextField(control))
    SetFieldText(control, MultiText());
}

void TfrmMain::DoChangeControl(QWidget* control) {
  const int tag = Tag(control);
  const TFieldRef& field = FFieldRefs[static_cast<std::size_t>(tag)];
  if (KindOfTag(tag) == TFieldKind::Date) {
    field.date->NewValue = dtDateCreated->Date();
    lblDateCreatedMulti->setVisible(false);
    return;
  }
  const auto& combo = *static_cast<const QComboBox*>(control);
  if (IsCountryTag(tag)) {
    field.text->NewValue = ChosenCountry(combo);
    lblCountryMulti->setVisible(false);
  } else {
    field.text->NewValue = ChosenCategoryCode(combo);
    lblCategoryMulti->setVisible(false);
  }
}

bool TfrmMain::DoTextControlKeyPress(QWidget* control, QKeyEvent* event) {
  // The keyboard's clipboard keys take the same way as the context menu, so
  // text pasted into an English field is filtered alike.
  if (event->matches(QKeySequence::Paste)) {
    actDataPasteExecute();
    return true;
  }
  if (event->matches(QKeySequence::Copy)) {
    actDataCopyExecute();
    return true;
  }
  if (event->matches(QKeySequence::Cut)) {
    actDataCutExecute();
    return true;
  }
  // English fields take only 7-bit ASCII; a keyword list is one line, where
  // Return ends a keyword.
  if (IsEnglishField(control) && !CheckEngOnly(ToStdString(event->text())))
    return true;
  if (control == memKeywordsEng &&
      (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    SeparateKeyword(memKeywordsEng);
    return true;
  }
  return false;
}

void TfrmMain::SeparateKeyword(QPlainTextEdit* memo) {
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

void TfrmMain::DoTextControlKeyUp(QWidget* control, QKeyEvent* event) {
  if (event->key() != Qt::Key_A || !(event->modifiers() & Qt::ControlModifier))
    return;
  if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
    memo->selectAll();
  else
    static_cast<QLineEdit*>(control)->selectAll();
}

void TfrmMain::chkMainPhotoChange(bool checked) {
  const int index = FocusedPhotoIndex();
  if (index < 0)
    return;
  FPhotos->SetZAdvisory(index, checked);
  dgrImages->Invalidate();
}

bool TfrmMain::TextFieldEvent(QWidget* control, QEvent* event) {
  if (!IsTextTag(Tag(control)))
    return false;
  switch (event->type()) {
    case QEvent::FocusIn:
      // Also when the window comes back: a field filled while the window was
      // inactive shows the marker although it has the focus.
      DoEnterControl(control);
      return false;
    case QEvent::FocusOut:
      if (IsFieldChange(static_cast<QFocusEvent*>(event)))
        DoExitControl(control);
      return false;
    case QEvent::KeyPress:
      return DoTextControlKeyPress(control, static_cast<QKeyEvent*>(event));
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

int TfrmMain::GetMaxLabelWidth() const {
  int width = 0;
  for (const QLabel* label : FFieldLabels)
    width = std::max(width, label->fontMetrics().horizontalAdvance(label->text()));
  return width;
}

void TfrmMain::LayOutLabels() {
  // Labels end 5 px before the English column.
  const int m = GetMaxLabelWidth();
  for (QLabel* label : FFieldLabels) {
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    label->setGeometry(0, label->y(), m + 5, label->sizeHint().height());
  }
  panDataTopResize();
  panDataClientResize();
}

void TfrmMain::panDataTopResize() {
  const int m = GetMaxLabelWidth();
  const int w = (panDataTop->contentsRect().width() - (m + 10) - 10) / 2;
  const int eng_x = m + 10;
  const int nat_x = m + w + 15;
  const int label_height =
      std::max({lblInEng->fontMetrics().height(), lblInEng->heightForWidth(std::max(1, w)),
                lblInNat->heightForWidth(std::max(1, w))});
  lblInEng->setGeometry(eng_x, 5, w, label_height);
  lblInNat->setGeometry(nat_x, 5, w, label_height);
  const auto row = [&](QLabel* label, QWidget* eng, QWidget* nat, int top, int height) {
    label->setGeometry(0, top + 3, m + 5, label->sizeHint().height());
    eng->setGeometry(eng_x, top, w, height);
    nat->setGeometry(nat_x, top, w, height);
  };
  const int headline_top = label_height + 10;
  row(lblHeadLine, memHeadLineEng, memHeadLineNat, headline_top, kMemoHeight);
  const int caption_top = headline_top + kMemoHeight + 5;
  row(lblCaption, memCaptionEng, memCaptionNat, caption_top,
      std::max(0, panDataTop->contentsRect().height() - 5 - caption_top));
}

void TfrmMain::panDataClientResize() {
  const int m = GetMaxLabelWidth();
  const int w = (panDataClient->contentsRect().width() - (m + 10) - 10) / 2;
  const int eng_x = m + 10;
  const int nat_x = m + w + 15;
  const int edit_height = edStateEng->sizeHint().height();
  const int combo_height = cbxCountry->sizeHint().height();
  const int date_height = dtDateCreated->sizeHint().height();
  // The keyword memos take whatever height the fixed rows leave.
  const int fixed = 3 * edit_height + kMemoHeight + 2 * combo_height + date_height;
  const int k = std::max(0, panDataClient->contentsRect().height() - fixed - 50);
  const auto label_at = [&](QLabel* label, int top, int height) {
    const int label_height = label->sizeHint().height();
    const int y = height > 3 * label_height ? top + 3 : top + (height - label_height) / 2;
    label->setGeometry(0, y, m + 5, label_height);
  };
  const auto pair = [&](QLabel* label, QWidget* eng, QWidget* nat, int top, int height) {
    label_at(label, top, height);
    eng->setGeometry(eng_x, top, w, height);
    nat->setGeometry(nat_x, top, w, height);
    return top + height + 5;
  };
  const auto single = [&](QLabel* label, QWidget* control, QLabel* multi, int top, int width,
                          int height) {
    label_at(label, top, height);
    control->setGeometry(eng_x, top, width, height);
    const QSize multi_size = multi->sizeHint();
    multi->setGeometry(eng_x + width + 5, top + (height - multi_size.height()) / 2,
                       multi_size.width(), multi_size.height());
    return top + height + 5;
  };
  int top = pair(lblKeywords, memKeywordsEng, memKeywordsNat, 5, k);
  top = pair(lblState, edStateEng, edStateNat, top, edit_height);
  top = pair(lblCity, edCityEng, edCityNat, top, edit_height);
  top = pair(lblInstructions, memInstructionsEng, memInstructionsNat, top, kMemoHeight);
  top = pair(lblCopyright, edCopyrightEng, edCopyrightNat, top, edit_height);
  top = single(lblCountry, cbxCountry, lblCountryMulti, top, w, combo_height);
  top = single(lblDateCreated, dtDateCreated, lblDateCreatedMulti, top, kDateWidth, date_height);
  single(lblCategory, cbxCategory, lblCategoryMulti, top, w, combo_height);
}

}  // namespace kovra::ui
