/*
 * Edits the metadata templates of a folder, one at a time, with a mode and a value control for
 * each photo field. FillList reads the names from the store and selects one, then ShowChosen reads
 * that template into shown_ and the controls. User changes pass through MarkEdited, which sets
 * edited_ and enables Save; TemplateFromControls turns the controls back into a template for
 * SaveEdits. Moving to another template, New, Copy and closing first go through AskToSaveEdits,
 * and any of them stops if it returns false. After a change to the folder the list is read again,
 * so that names_, the list rows and shown_ agree.
 */
#include "ui/templates.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "model/kovra_field_names.h"
#include "ui/kovra_combo_fill.h"
#include "ui/kovra_toolkit.h"
#include "ui/kovra_tr.h"

namespace kovra::ui {

namespace {

// The mode list's entry for a field the template leaves alone.
constexpr int kNotSet = -1;

// Runs parallel to kModes: a caption and its mode share one index, so both arrays must change
// together. N_ marks the text for translation, and TrQ translates it when the row is built.
constexpr const char* kModeCaptions[] = {N_("Replace"), N_("Add"), N_("If empty"), N_("Clear")};
constexpr TTemplateMode kModes[] = {TTemplateMode::Replace, TTemplateMode::Add,
                                    TTemplateMode::IfEmpty, TTemplateMode::Clear};

// The kNotSet test comes first because -1 stands for no template mode and must not be cast to one.
bool TakesValue(int mode) {
  return mode != kNotSet && static_cast<TTemplateMode>(mode) != TTemplateMode::Clear;
}

// "HeadlineEng" → "cbxModeHeadlineEng".
QString RowName(const char* kind, const TPhotoField& field) {
  return QString::fromLatin1(kind) + ToQString(field.Name);
}

}  // namespace

// settings_ must be set before CreateControls runs, since AddRow fills the country and category
// lists from it. No template is read here; ShowIt does that.
TfrmTemplates::TfrmTemplates(std::filesystem::path folder, const TKovraSettings& settings,
                             QWidget* parent)
    : QDialog(parent), store_(std::move(folder)), settings_(settings) {
  setObjectName("frmTemplates");
  setWindowTitle(TrQ("Templates"));
  CreateControls();
  // Wide enough for the national field names and a value beside them.
  resize(1040, 660);
}

void TfrmTemplates::CreateControls() {
  auto* layout = new QVBoxLayout(this);
  auto* work = new QHBoxLayout;
  layout->addLayout(work, 1);

  auto* left = new QVBoxLayout;
  work->addLayout(left, 1);
  lbxTemplates_ = new QListWidget(this);
  lbxTemplates_->setObjectName("lbxTemplates");
  left->addWidget(lbxTemplates_, 1);
  lblProblems_ = new QLabel(this);
  lblProblems_->setObjectName("lblProblems");
  lblProblems_->setWordWrap(true);
  // The label shows problem texts from the store; as plain text, characters such as < in them are
  // not taken for markup.
  lblProblems_->setTextFormat(Qt::PlainText);
  lblProblems_->hide();
  left->addWidget(lblProblems_);
  auto* list_buttons = new QHBoxLayout;
  left->addLayout(list_buttons);
  btnNew_ = new QPushButton(TrQ("New"), this);
  btnNew_->setObjectName("btnNew");
  btnCopy_ = new QPushButton(TrQ("Copy"), this);
  btnCopy_->setObjectName("btnCopy");
  btnDelete_ = new QPushButton(TrQ("Delete"), this);
  btnDelete_->setObjectName("btnDelete");
  for (QPushButton* button : {btnNew_, btnCopy_, btnDelete_}) {
    // Push buttons in a dialog are auto-default, so Enter in an edit could press one of them, such
    // as New or Delete.
    button->setAutoDefault(false);
    list_buttons->addWidget(button);
  }

  panTemplate_ = new QWidget(this);
  panTemplate_->setObjectName("panTemplate");
  auto* right = new QVBoxLayout(panTemplate_);
  right->setContentsMargins(0, 0, 0, 0);
  auto* name_row = new QHBoxLayout;
  auto* name_label = new QLabel(TrQ("Template name:"), panTemplate_);
  edTemplateName_ = new QLineEdit(panTemplate_);
  edTemplateName_->setObjectName("edTemplateName");
  name_label->setBuddy(edTemplateName_);
  name_row->addWidget(name_label);
  name_row->addWidget(edTemplateName_, 1);
  right->addLayout(name_row);

  auto* scroll = new QScrollArea(panTemplate_);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* fields = new QWidget(scroll);
  auto* grid = new QGridLayout(fields);
  grid->setColumnStretch(2, 1);
  grid->addWidget(new QLabel(TrQ("Field"), fields), 0, 0);
  grid->addWidget(new QLabel(TrQ("How"), fields), 0, 1);
  grid->addWidget(new QLabel(TrQ("Value"), fields), 0, 2);
  // All rows are created first, with the dialog as parent; adding them to the grid below moves
  // them into the scrolled widget.
  for (const TPhotoField& field : PhotoFields())
    AddRow(field);
  // Row 0 holds the titles; each field's row is its tag.
  for (const TRow& row : rows_) {
    grid->addWidget(new QLabel(ToQString(FieldDisplayName(*row.field)), fields), row.field->Tag, 0);
    grid->addWidget(row.mode, row.field->Tag, 1);
    grid->addWidget(row.value, row.field->Tag, 2);
  }
  // The empty row after the last field takes the spare height and keeps the fields together at the
  // top. With 20 fields tagged 1 to 20 it is row 21, so the tags must run on from 1 without gaps.
  grid->setRowStretch(static_cast<int>(rows_.size()) + 1, 1);
  scroll->setWidget(fields);
  right->addWidget(scroll, 1);
  auto* variables = new QLabel(
      TrQ("Values may hold {date}, {filename}, {folder}, {city} and {country}, filled in for "
          "each photo."),
      panTemplate_);
  variables->setWordWrap(true);
  right->addWidget(variables);
  work->addWidget(panTemplate_, 3);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btnSave_ = new QPushButton(TrQ("Save"), this);
  btnSave_->setObjectName("btnSave");
  btnClose_ = new QPushButton(TrQ("Close"), this);
  btnClose_->setObjectName("btnClose");
  btnSave_->setAutoDefault(false);
  btnClose_->setAutoDefault(false);
  buttons->addWidget(btnSave_);
  buttons->addWidget(btnClose_);
  layout->addLayout(buttons);

  connect(lbxTemplates_, &QListWidget::currentRowChanged, this, [this] { lbxTemplatesChange(); });
  connect(btnNew_, &QPushButton::clicked, this, [this] { btnNewClick(); });
  connect(btnCopy_, &QPushButton::clicked, this, [this] { btnCopyClick(); });
  connect(btnDelete_, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
  connect(btnSave_, &QPushButton::clicked, this, [this] { btnSaveClick(); });
  connect(btnClose_, &QPushButton::clicked, this, [this] { reject(); });
  // textEdited comes only from typing, not from setText, so filling the name does not count as an
  // edit.
  connect(edTemplateName_, &QLineEdit::textEdited, this, [this] { MarkEdited(); });
}

// Each mode entry carries its mode as item data, and the other methods go by that data, not by the
// index. The indexes differ between fields: "If empty" is entry 3 for a text but entry 2 for a
// date, where "Add" is left out.
void TfrmTemplates::AddRow(const TPhotoField& field) {
  auto* mode = new QComboBox(this);
  mode->setObjectName(RowName("cbxMode", field));
  mode->addItem(TrQ("Not in the template"), kNotSet);
  for (std::size_t i = 0; i < std::size(kModes); ++i) {
    // Only texts and keyword lists can be added to.
    if (kModes[i] == TTemplateMode::Add &&
        (field.Kind == TFieldKind::Choice || field.Kind == TFieldKind::Date))
      continue;
    mode->addItem(TrQ(kModeCaptions[i]), static_cast<int>(kModes[i]));
  }
  QWidget* value = nullptr;
  if (field.Kind == TFieldKind::Choice) {
    auto* list = new QComboBox(this);
    // Any choice field other than Country gets the category list; a new choice field would need
    // its own branch here, in ShowChosen and in TemplateFromControls.
    if (field.Name == "Country")
      FillCountryList(settings_, *list);
    else
      FillCategoryList(settings_, *list);
    connect(list, &QComboBox::activated, this, [this] { MarkEdited(); });
    value = list;
  } else {
    auto* edit = new QLineEdit(this);
    if (field.Kind == TFieldKind::Date)
      edit->setPlaceholderText(TrQ("YYYY-MM-DD"));
    connect(edit, &QLineEdit::textEdited, this, [this] { MarkEdited(); });
    value = edit;
  }
  value->setObjectName(RowName("edValue", field));
  // activated is sent for a choice by the user, not for setCurrentIndex, so ShowChosen calls
  // SetEnabledValues itself after filling.
  connect(mode, &QComboBox::activated, this, [this] {
    SetEnabledValues();
    MarkEdited();
  });
  // The row keeps the field's address, so the field table must outlive the dialog.
  rows_.push_back({&field, mode, value});
}

int TfrmTemplates::ShowIt() {
  FillList({});
  return exec();
}

// Selects the named template, or the first if the name is not listed. With the names A, B and C,
// "B" gives row 1 and "X" gives row 0; with no names the row is -1 and ShowChosen empties the
// panel.
void TfrmTemplates::FillList(const std::string& select) {
  TTemplateListing listing;
  try {
    // If this throws, the listing stays empty, and the dialog goes on with no templates after the
    // message.
    listing = store_.List();
  } catch (const std::exception& failure) {
    ShowError(this, ToQString(failure.what()));
  }
  names_ = listing.names;
  QStringList problems;
  for (const TTemplateFileProblem& problem : listing.problems)
    problems << ToQString(problem.reason);
  lblProblems_->setText(problems.isEmpty()
                            ? QString()
                            : TrQ("These files hold no template:") + "\n" + problems.join('\n'));
  lblProblems_->setVisible(!problems.isEmpty());
  {
    // Clearing and filling change the current row. Unblocked, each change would run
    // lbxTemplatesChange, which calls FillList again.
    const QSignalBlocker blocker(lbxTemplates_);
    lbxTemplates_->clear();
    for (const std::string& name : names_)
      lbxTemplates_->addItem(ToQString(name));
    const auto found = std::find(names_.begin(), names_.end(), select);
    lbxTemplates_->setCurrentRow(
        names_.empty() ? -1 : static_cast<int>(found == names_.end() ? 0 : found - names_.begin()));
  }
  ShowChosen();
}

void TfrmTemplates::ShowChosen() {
  // Reset before reading, so that a failed read leaves no template shown and the panel disabled,
  // instead of the previous one under the new row.
  shown_.reset();
  const int row = lbxTemplates_->currentRow();
  if (row >= 0) {
    try {
      shown_ = store_.Read(names_[static_cast<std::size_t>(row)]);
    } catch (const std::exception& failure) {
      ShowError(this, ToQString(failure.what()));
    }
  }
  // While this is set, MarkEdited ignores changes, so filling the controls cannot enable Save.
  filling_ = true;
  edTemplateName_->setText(shown_ ? ToQString(shown_->tmpl.name) : QString());
  for (const TRow& row_controls : rows_) {
    const TTemplateField* entry = shown_ ? shown_->tmpl.Find(*row_controls.field) : nullptr;
    const int mode = entry ? static_cast<int>(entry->mode) : kNotSet;
    row_controls.mode->setCurrentIndex(row_controls.mode->findData(mode));
    const std::string value = entry ? entry->value : std::string();
    if (auto* list = qobject_cast<QComboBox*>(row_controls.value)) {
      // Countries are matched by their text, categories by the position of their code, so the
      // category list must keep the order FindCategorieByCode counts in. An empty category or an
      // unlisted country leaves the list without a choice.
      list->setCurrentIndex(row_controls.field->Name == "Country"
                                ? list->findText(ToQString(value), Qt::MatchExactly)
                                : (value.empty() ? -1 : FindCategorieByCode(value)));
    } else {
      // AddRow makes either a combo box or a line edit, so what is not the first must be the
      // second.
      static_cast<QLineEdit*>(row_controls.value)->setText(ToQString(value));
    }
  }
  filling_ = false;
  edited_ = false;
  panTemplate_->setEnabled(shown_.has_value());
  btnCopy_->setEnabled(shown_.has_value());
  btnDelete_->setEnabled(shown_.has_value());
  btnSave_->setEnabled(false);
  SetEnabledValues();
}

// Rows set to "Not in the template" give no entry. For Clear the entry is kept with an empty
// value, even if the disabled control still shows text: a headline switched from "Replace" to
// "Clear" loses its text on saving.
TTemplate TfrmTemplates::TemplateFromControls() const {
  TTemplate tmpl;
  tmpl.name = ToStdString(edTemplateName_->text());
  for (const TRow& row : rows_) {
    const int mode = row.mode->currentData().toInt();
    if (mode == kNotSet)
      continue;
    TTemplateField entry;
    entry.field = row.field;
    entry.mode = static_cast<TTemplateMode>(mode);
    if (TakesValue(mode)) {
      if (const auto* list = qobject_cast<const QComboBox*>(row.value))
        entry.value =
            row.field->Name == "Country" ? ChosenCountry(*list) : ChosenCategoryCode(*list);
      else
        entry.value = ToStdString(static_cast<const QLineEdit*>(row.value)->text());
    }
    tmpl.fields.push_back(std::move(entry));
  }
  return tmpl;
}

void TfrmTemplates::SetEnabledValues() {
  for (const TRow& row : rows_)
    row.value->setEnabled(TakesValue(row.mode->currentData().toInt()));
}

// Without a shown template there is nothing to save to, so nothing is marked.
void TfrmTemplates::MarkEdited() {
  if (filling_ || !shown_)
    return;
  edited_ = true;
  btnSave_->setEnabled(true);
}

// Needs shown_ to be set, which both callers check. On failure edited_ stays true and the controls
// keep their contents, so the user can correct them and try again. On success shown_ still holds
// the template as read before; callers that stay in the dialog must read it again.
bool TfrmTemplates::SaveEdits() {
  const TTemplate tmpl = TemplateFromControls();
  try {
    store_.Update(tmpl, *shown_);
  } catch (const std::exception& failure) {
    ShowError(this, ToQString(failure.what()));
    return false;
  }
  edited_ = false;
  return true;
}

// Returns true when the caller may go on: nothing was edited, the save succeeded or the user chose
// No. A failed save counts like a cancelled question, so the edits stay on screen.
bool TfrmTemplates::AskToSaveEdits() {
  if (!edited_ || !shown_)
    return true;
  switch (AskQuestion(this, SaveChangesQuestion())) {
    case TDialogButton::Yes:
      return SaveEdits();
    case TDialogButton::No:
      edited_ = false;
      return true;
    default:
      return false;
  }
}

// Numbering starts at 2: if "New template" and "New template 2" are taken, the result is "New
// template 3". Only the names last listed are compared.
std::string TfrmTemplates::FreeName(const std::string& name) const {
  const auto taken = [this](const std::string& candidate) {
    return std::find(names_.begin(), names_.end(), candidate) != names_.end();
  };
  std::string candidate = name;
  for (int number = 2; taken(candidate); ++number)
    candidate = name + " " + std::to_string(number);
  return candidate;
}

void TfrmTemplates::lbxTemplatesChange() {
  // The list has already moved to the new row when this runs, but shown_ still holds the template
  // being left.
  const std::string leaving = shown_ ? shown_->tmpl.name : std::string();
  if (!AskToSaveEdits()) {
    // Stay on the template being edited.
    const QSignalBlocker blocker(lbxTemplates_);
    const auto at = std::find(names_.begin(), names_.end(), leaving);
    lbxTemplates_->setCurrentRow(at == names_.end() ? -1 : static_cast<int>(at - names_.begin()));
    return;
  }
  // The conditional below yields a copy of the name, so it stays valid while FillList replaces
  // names_.
  const int row = lbxTemplates_->currentRow();
  // A save may have renamed the one left: read the folder again.
  FillList(row >= 0 ? names_[static_cast<std::size_t>(row)] : std::string());
}

void TfrmTemplates::btnNewClick() {
  if (!AskToSaveEdits())
    return;
  TTemplate tmpl;
  tmpl.name = FreeName(ToStdString(TrQ("New template")));
  try {
    store_.Create(tmpl);
  } catch (const std::exception& failure) {
    ShowError(this, ToQString(failure.what()));
  }
  // Also runs after a failed Create; the new name is then normally not listed, and the first
  // template is selected.
  FillList(tmpl.name);
  edTemplateName_->setFocus();
  edTemplateName_->selectAll();
}

void TfrmTemplates::btnCopyClick() {
  if (!shown_ || !AskToSaveEdits())
    return;
  // The copy is of the template as its file holds it now.
  TTemplate copy;
  try {
    copy = store_.Read(shown_->tmpl.name).tmpl;
  } catch (const std::exception& failure) {
    ShowError(this, ToQString(failure.what()));
    FillList({});
    return;
  }
  copy.name = FreeName(ToStdString(TrQ("%1 (copy)").arg(ToQString(copy.name))));
  try {
    store_.Create(copy);
  } catch (const std::exception& failure) {
    ShowError(this, ToQString(failure.what()));
  }
  FillList(copy.name);
}

void TfrmTemplates::btnDeleteClick() {
  if (!shown_)
    return;
  // Copied, because FillList resets shown_.
  const std::string name = shown_->tmpl.name;
  TQuestion question;
  question.title = TrQ("Templates");
  question.text = TrQ("Delete the template \"%1\"?").arg(ToQString(name));
  question.kind = TDialogKind::Confirmation;
  question.buttons = {TDialogButton::Yes, TDialogButton::No};
  // Enter alone must not delete.
  question.default_button = TDialogButton::No;
  if (AskQuestion(this, question) != TDialogButton::Yes)
    return;
  try {
    store_.Remove(name);
  } catch (const std::exception& failure) {
    ShowError(this, ToQString(failure.what()));
  }
  // Edits to a deleted template have nowhere to go, so they are dropped without a question before
  // the list is read again.
  edited_ = false;
  FillList({});
}

void TfrmTemplates::btnSaveClick() {
  if (!shown_)
    return;
  // The name typed may differ from the one in shown_; selecting by it keeps a renamed template
  // current after the reload.
  const std::string name = ToStdString(edTemplateName_->text());
  if (SaveEdits())
    FillList(name);
}

// Esc and the window's close button also end up here, as does Close, so no way out skips the
// question. If it returns false the dialog stays open.
void TfrmTemplates::reject() {
  if (AskToSaveEdits())
    QDialog::reject();
}

}  // namespace kovra::ui
