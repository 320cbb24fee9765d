// The window's actions (one per command, shared by the menus, the toolbar and
// the text fields' context menu), the menus with their mnemonics, the keys,
// the one way every command runs, and the enabling of the actions and of the
// editor.
#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "model/kovra_mnemonics.h"
#include "ui/kovra_draw_grid.h"
#include "ui/kovra_toolkit.h"
#include "ui/kovra_tr.h"
#include "ui/main.h"
#include "ui/main_editor_panel.h"
#include "ui/main_thumbnail_job.h"

namespace kovra::ui {

namespace {

// The image list of the actions: picture index -> 16 x 16 icon.
// index -1: an action without a picture.
QIcon ImageListIcon(int index) {
  if (index < 0)
    return {};
  return QIcon(QStringLiteral(":/ils/%1").arg(index, 2, 10, QLatin1Char('0')));
}

// Gives every caption of one menu (or of the menu bar) a mnemonic of its own.
void MarkMnemonics(const QList<QAction*>& actions) {
  std::vector<std::string> captions;
  std::vector<QAction*> captioned;
  for (QAction* action : actions) {
    if (action->isSeparator())
      continue;
    captions.push_back(ToStdString(action->text()));
    captioned.push_back(action);
  }
  const std::vector<std::string> marked = WithMnemonics(captions);
  for (std::size_t i = 0; i < captioned.size(); ++i)
    captioned[i]->setText(ToQString(marked[i]));
}

// A menu of groups of actions with a separator between groups.
QMenu* AddMenu(QMenuBar* bar, const char* name, const QString& title,
               std::initializer_list<std::initializer_list<QAction*>> groups) {
  QMenu* menu = bar->addMenu(title);
  menu->setObjectName(name);
  for (const auto& group : groups) {
    if (!menu->isEmpty())
      menu->addSeparator();
    for (QAction* action : group)
      menu->addAction(action);
  }
  MarkMnemonics(menu->actions());
  return menu;
}

}  // namespace

void TfrmMain::CreateActions() {
  struct TActionSpec {
    QAction** action;
    TCommand command;
    const char* name;
    const char* caption;
    const char* category;
    int image;
    QKeySequence shortcut;
    void (TfrmMain::*handler)();
  };
  using C = TCommand;
  using W = TfrmMain;
  const QKeySequence none;
  const TActionSpec specs[] = {
      {&actAddFromFolder_, C::AddFromFolder, "actAddFromFolder", N_("Add folder"), "File", 3,
       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), &W::actAddFromFolderExecute},
      {&actAddFromFile_, C::AddFromFile, "actAddFromFile", N_("Add file"), "File", 6,
       QKeySequence(Qt::CTRL | Qt::Key_O), &W::actAddFromFileExecute},
      {&actRemove_, C::Remove, "actRemove", N_("Remove"), "File", 7, QKeySequence(Qt::Key_Delete),
       &W::actRemoveExecute},
      {&actSelectAll_, C::SelectAll, "actSelectAll", N_("Select all"), "File", 13,
       QKeySequence(Qt::CTRL | Qt::Key_A), &W::actSelectAllExecute},
      {&actSelectNone_, C::SelectNone, "actSelectNone", N_("Select none"), "File", 14,
       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), &W::actSelectNoneExecute},
      {&actInvertSelection_, C::InvertSelection, "actInvertSelection", N_("Invert selection"),
       "File", 15, none, &W::actInvertSelectionExecute},
      // Closing commits and asks about unsaved photos itself.
      {&actExit_, C::Exit, "actExit", N_("Exit"), "File", 12, none, nullptr},
      {&actCopy_, C::Copy, "actCopy", N_("Copy"), "Edit", 4, QKeySequence(Qt::CTRL | Qt::Key_C),
       &W::actCopyExecute},
      {&actPaste_, C::Paste, "actPaste", N_("Paste"), "Edit", 5, QKeySequence(Qt::CTRL | Qt::Key_V),
       &W::actPasteExecute},
      {&actSave_, C::Save, "actSave", N_("Save"), "Edit", 2, QKeySequence(Qt::CTRL | Qt::Key_S),
       &W::actSaveExecute},
      {&actUpload_, C::Upload, "actUpload", N_("Upload"), "Edit", 9,
       QKeySequence(Qt::CTRL | Qt::Key_U), &W::actUploadExecute},
      {&actOutbox_, C::Outbox, "actOutbox", N_("Outbox"), "File", -1,
       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U), &W::actOutboxExecute},
      {&actSettings_, C::Settings, "actSettings", N_("Settings"), "Edit", 1, none,
       &W::actSettingsExecute},
      {&actAbout_, C::About, "actAbout", N_("About"), "Help", 11, QKeySequence(Qt::Key_F1),
       &W::actAboutExecute},
      {&actDataCopy_, C::DataCopy, "actDataCopy", N_("Copy"), "Data", 4, none,
       &W::actDataCopyExecute},
      {&actDataCut_, C::DataCut, "actDataCut", N_("Cut"), "Data", 16, none, &W::actDataCutExecute},
      {&actDataPaste_, C::DataPaste, "actDataPaste", N_("Paste"), "Data", 5, none,
       &W::actDataPasteExecute},
      {&actApplyLastTemplate_, C::ApplyTemplate, "actApplyLastTemplate", N_("Apply last template"),
       "Templates", -1, QKeySequence(Qt::CTRL | Qt::Key_T), &W::actApplyLastTemplateExecute},
      {&actTemplates_, C::Templates, "actTemplates", N_("Edit templates..."), "Templates", -1, none,
       &W::actTemplatesExecute},
  };
  for (const TActionSpec& spec : specs) {
    auto* action = new QAction(ImageListIcon(spec.image), TrQ(spec.caption), this);
    action->setObjectName(spec.name);
    action->setProperty("category", QString::fromLatin1(spec.category));
    action->setProperty("imageIndex", spec.image);
    action->setShortcut(spec.shortcut);
    if (!spec.shortcut.isEmpty())
      action->setToolTip(TrQ(spec.caption) + " (" +
                         spec.shortcut.toString(QKeySequence::NativeText) + ")");
    *spec.action = action;
    alsMain_.push_back({action, spec.command});
    if (spec.handler != nullptr)
      ConnectCommand(action, spec.command, spec.handler);
  }
  actPaste_->setEnabled(false);
  connect(actExit_, &QAction::triggered, this, &QWidget::close);

  pumData_ = new QMenu(this);
  pumData_->setObjectName("pumData");
  pumData_->addAction(actDataCopy_);
  pumData_->addAction(actDataCut_);
  pumData_->addAction(actDataPaste_);
}

void TfrmMain::CreateMenus() {
  QMenuBar* mnuMain = menuBar();
  mnuMain->setObjectName("mnuMain");
  AddMenu(mnuMain, "mnuFile", TrQ("File"),
          {{actAddFromFolder_, actAddFromFile_},
           {actRemove_},
           {actSave_, actUpload_, actOutbox_},
           {actExit_}});
  AddMenu(mnuMain, "mnuEdit", TrQ("Edit"),
          {{actSelectAll_, actSelectNone_, actInvertSelection_},
           {actCopy_, actPaste_},
           {actSettings_}});
  mnuTemplates_ = mnuMain->addMenu(TrQ("Templates"));
  CreateTemplateMenu(mnuTemplates_);
  AddMenu(mnuMain, "mnuHelp", TrQ("Help"), {{actAbout_}});
  MarkMnemonics(mnuMain->actions());
  MarkMnemonics(pumData_->actions());
}

void TfrmMain::BindShortcuts() {
  // The keys that act on photos in the grid act only there: in a text field
  // they copy, paste, select and delete text as everywhere, and elsewhere
  // (a drop-down list, the check box) they do nothing.
  for (QAction* action : {actSelectAll_, actCopy_, actPaste_, actRemove_}) {
    action->setShortcutContext(Qt::WidgetShortcut);
    dgrImages_->addAction(action);
  }
  // The others work wherever the focus is in the window, also with its menu
  // bar hidden.
  for (QAction* action : {actAddFromFolder_, actAddFromFile_, actSelectNone_, actSave_, actUpload_,
                          actOutbox_, actAbout_, actApplyLastTemplate_})
    addAction(action);
}

void TfrmMain::SetActionsAccess(bool busy) {
  busy = busy || upload_running_;
  busy_ = busy;
  // A long command keeps the disk: generated thumbnails wait to be stored.
  if (thumbnails_)
    thumbnails_->SetWindowBusy(busy);
  TCommandFacts facts;
  facts.Busy = busy;
  if (!busy) {
    facts.Loaded = photos_->Count();
    facts.Checked = photos_->CheckedCount();
    facts.CheckedDiffer = photos_->Properties().IsCombo();
    facts.CanPaste = can_paste_;
  }
  for (const TActionEntry& entry : alsMain_)
    entry.action->setEnabled(IsCommandEnabled(entry.command, facts));
  if (settings_.LastTemplate().empty())
    actApplyLastTemplate_->setEnabled(false);
}

bool TfrmMain::RunCommand(const std::function<void()>& body, TRunStyle style) {
  if (style.commit)
    editor_->Commit();
  // A long command started inside another one leaves the outer one's state.
  const bool set_busy = style.busy && !busy_;
  if (set_busy) {
    SetWaitCursor();
    SetActionsAccess(true);
  }
  std::optional<QString> error;
  try {
    body();
  } catch (const std::exception& failure) {
    error = ToQString(failure.what());
  }
  if (set_busy) {
    RestoreCursor();
    SetActionsAccess(false);
  }
  if (error)
    ShowError(this, *error);
  return !error;
}

void TfrmMain::ConnectCommand(QAction* action, TCommand command, void (TfrmMain::*handler)()) {
  TRunStyle style;
  style.commit = CommitsEditsFirst(command);
  connect(action, &QAction::triggered, this,
          [this, handler, style] { RunCommand([this, handler] { (this->*handler)(); }, style); });
}

void TfrmMain::SetControlsEnabled(bool enabled) {
  controls_enabled_ = enabled;
  if (!tmrSetControlsAccess_.isActive())
    tmrSetControlsAccess_.start();
}

void TfrmMain::SetControlsAccess() {
  editor_->SetEditable(controls_enabled_);
  chkMainPhoto_->setEnabled(controls_enabled_);
}

}  // namespace kovra::ui
