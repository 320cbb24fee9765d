// The Templates menu (one entry per template, the last one used again, the
// template dialog), applying a template to the ticked photos, and the code
// files the editor and the checks use.
#include <QAction>
#include <QMenu>

#include "model/kovra_code_file.h"
#include "model/kovra_mnemonics.h"
#include "model/kovra_template_store.h"
#include "model/kovra_utils.h"
#include "settings/kovra_settings.h"
#include "ui/kovra_draw_grid.h"
#include "ui/kovra_toolkit.h"
#include "ui/kovra_tr.h"
#include "ui/main.h"
#include "ui/main_editor_panel.h"
#include "ui/main_grid_controller.h"
#include "ui/templates.h"
#include "upload/kovra_upload_checks.h"

namespace kovra::ui {

std::filesystem::path TfrmMain::TemplateFolder() const {
  return TemplateFolderOf(KovraConfigFileFullName());
}

void TfrmMain::CreateTemplateMenu(QMenu* menu) {
  menu->setObjectName("mnuTemplates");
  // The folder may have changed since the menu was last open: another
  // window, kovra-cli or a colleague's file.
  connect(menu, &QMenu::aboutToShow, this, [this] { FillTemplateMenu(); });
  FillTemplateMenu();
}

void TfrmMain::FillTemplateMenu() {
  mnuTemplates_->clear();
  std::vector<std::string> names;
  try {
    names = TTemplateStore(TemplateFolder()).List().names;
  } catch (const std::exception& failure) {
    // The menu still offers the dialog, which tells what is wrong.
    mnuTemplates_->setToolTip(ToQString(failure.what()));
  }
  TCommandFacts facts;
  facts.Busy = busy_;
  facts.Checked = busy_ ? 0 : photos_->CheckedCount();
  const bool can_apply = IsCommandEnabled(TCommand::ApplyTemplate, facts);

  // Template names are the user's: each entry still gets a letter of its
  // own, as in every other menu.
  std::vector<std::string> captions = names;
  captions.push_back(ToStdString(TrQ("Apply last template")));
  captions.push_back(ToStdString(TrQ("Edit templates...")));
  const std::vector<std::string> marked = WithMnemonics(captions);
  for (std::size_t i = 0; i < names.size(); ++i) {
    QAction* entry = mnuTemplates_->addAction(ToQString(marked[i]));
    entry->setObjectName("actTemplate");
    entry->setEnabled(can_apply);
    const std::string name = names[i];
    connect(entry, &QAction::triggered, this, [this, name] { ApplyTemplateNamed(name); });
  }
  if (!names.empty())
    mnuTemplates_->addSeparator();
  actApplyLastTemplate_->setText(ToQString(marked[names.size()]));
  actApplyLastTemplate_->setStatusTip(ToQString(settings_.LastTemplate()));
  mnuTemplates_->addAction(actApplyLastTemplate_);
  mnuTemplates_->addSeparator();
  actTemplates_->setText(ToQString(marked[names.size() + 1]));
  mnuTemplates_->addAction(actTemplates_);
}

void TfrmMain::ApplyTemplateNamed(const std::string& name) {
  RunCommand([this, name] {
    // Read at the moment it is applied: the file is what counts, whoever
    // changed it last.
    const TStoredTemplate stored = TTemplateStore(TemplateFolder()).Read(name);
    TTemplateApplyOptions options;
    options.change_date = CheckCanChangeDate();
    const int changed = photos_->ApplyTemplate(stored.tmpl, options);
    RememberLastTemplate(name);
    editor_->FillControls();
    grid_->Repaint();
    SetActionsAccess(false);
    SetStatusText(1, TrQ("Template \"%1\" changed photos: %2").arg(ToQString(name)).arg(changed));
  });
}

void TfrmMain::RememberLastTemplate(const std::string& name) {
  settings_.SetLastTemplate(name);
  try {
    // Only this value is written, onto what the file holds now: kovra-cli or
    // another window may have changed other settings since this one read it.
    UpdateSettingsFile(KovraConfigFileFullName(), [&name](TKovraSettings& current, TConfigFound) {
      current.SetLastTemplate(name);
    });
    RefreshSettings(settings_);
  } catch (const std::exception&) {
    // The template is applied all the same; the settings hold the name, and
    // the save at the end of the run writes it.
  }
}

void TfrmMain::actApplyLastTemplateExecute() {
  // Copied: applying it stores the name again.
  const std::string name = settings_.LastTemplate();
  if (!name.empty())
    ApplyTemplateNamed(name);
}

void TfrmMain::LoadCodeFilesFromSettings() {
  TCodeOptions options;
  options.delimiter = settings_.CodeDelimiter();
  options.case_sensitive = settings_.CodesCaseSensitive();
  options.national_language = settings_.NationalLanguage();
  for (const std::string& path : settings_.CodeFiles())
    options.files.emplace_back(path);
  LoadCodeFiles(options);
}

void TfrmMain::actTemplatesExecute() {
  TfrmTemplates dialog(TemplateFolder(), settings_, this);
  dialog.ShowIt();
}

void TfrmMain::LoadCodeFiles(const TCodeOptions& options) {
  if (options.files.empty()) {
    codes_.reset();
    editor_->SetCodeTable(nullptr);
    return;
  }
  std::shared_ptr<const TCodeTable> table;
  try {
    table = std::make_shared<const TCodeTable>(TCodeTable::Load(options));
  } catch (const std::exception& failure) {
    codes_.reset();
    editor_->SetCodeTable(nullptr);
    ShowError(this, ToQString(failure.what()));
    return;
  }
  codes_ = table;
  editor_->SetCodeTable(codes_);
  QStringList problems;
  for (const TCodeProblem& problem : codes_->Problems())
    problems << ToQString(CodeProblemText(problem));
  if (!problems.isEmpty())
    ShowFailures(this, TrQ("The code files have problems:"), problems);
}

bool TfrmMain::AcceptCodesLeft(const std::vector<int>& indexes, bool before_upload) {
  if (codes_ == nullptr)
    return true;
  const std::string lines = photos_->CodesLeft(indexes, *codes_);
  if (lines.empty())
    return true;
  const TUploadMessage message = CodesLeftQuestion(lines, before_upload);
  TQuestion question;
  question.title = ToQString(message.title);
  question.text = ToQString(message.text);
  question.details = ToQString(message.details);
  question.kind = TDialogKind::Confirmation;
  question.buttons = {TDialogButton::Continue, TDialogButton::Cancel};
  question.default_button = TDialogButton::Cancel;
  return AskQuestion(this, question) == TDialogButton::Continue;
}

}  // namespace kovra::ui
