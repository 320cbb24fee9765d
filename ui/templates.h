// The template dialog ("Templates"): the templates of the templates folder
// in a list, and the chosen one's name and fields to edit: for each of the
// seventeen fields whether the template sets it, how (replace, add, only
// when empty, clear) and with what value. New, Copy and Delete change the
// folder at once; Save writes the edits over the file they were read from
// (another program's change in between is refused, not undone).
#pragma once

#include <QDialog>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/kovra_template_store.h"
#include "settings/kovra_settings_items.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kovra::ui {

class TfrmTemplates : public QDialog {
  Q_OBJECT

 public:
  // The templates of folder (created by the first template written);
  // settings give the country and category lists and must outlive the
  // dialog.
  TfrmTemplates(std::filesystem::path folder, const TKovraSettings& settings,
                QWidget* parent = nullptr);

  // Shows the dialog modally with the first template chosen.
  int ShowIt();

 protected:
  // Close and Escape ask about edits not saved yet.
  void reject() override;

 private:
  // One field's row: how the template sets it and the value.
  struct TRow {
    const TPhotoField* field;
    QComboBox* mode;
    QWidget* value;  // a one-line edit, or the country or category list
  };

  void CreateControls();
  void AddRow(const TPhotoField& field);
  // Reads the folder again and chooses the template named select (or the
  // first one).
  void FillList(const std::string& select);
  // Shows the chosen template, read from its file.
  void ShowChosen();
  TTemplate TemplateFromControls() const;
  void SetEnabledValues();
  void MarkEdited();
  // Writes the shown template; false (with the reason shown) when it cannot
  // be written.
  bool SaveEdits();
  // Before the shown template is left: Yes saves, No drops the edits,
  // Cancel (false) stays.
  bool AskToSaveEdits();
  // name, or name with a number after it, that no template has.
  std::string FreeName(const std::string& name) const;

  void lbxTemplatesChange();
  void btnNewClick();
  void btnCopyClick();
  void btnDeleteClick();
  void btnSaveClick();

  TTemplateStore store_;
  const TKovraSettings& settings_;
  // The template the controls show, as read from its file.
  std::optional<TStoredTemplate> shown_;
  std::vector<std::string> names_;
  bool edited_ = false;
  bool filling_ = false;

  QListWidget* lbxTemplates_ = nullptr;
  QLabel* lblProblems_ = nullptr;
  QPushButton* btnNew_ = nullptr;
  QPushButton* btnCopy_ = nullptr;
  QPushButton* btnDelete_ = nullptr;
  QWidget* panTemplate_ = nullptr;
  QLineEdit* edTemplateName_ = nullptr;
  std::vector<TRow> rows_;
  QPushButton* btnSave_ = nullptr;
  QPushButton* btnClose_ = nullptr;
};

}  // namespace kovra::ui
