// Templates through the real window over real photos: the Templates menu
// applies a template to the ticked photos (every mode, the variables filled
// in per photo, read back with exiftool), Apply last template and its key,
// and the template dialog making, editing, copying and deleting templates in
// the templates folder beside the configuration file.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include <filesystem>
#include <string>
#include <vector>

#include "base/kovra_dates.h"
#include "base/kovra_scope_exit.h"
#include "model/kovra_template_store.h"
#include "settings/kovra_settings.h"
#include "tests/support/kovra_test_files.h"
#include "tests/support/kovra_test_peers.h"
#include "tests/ui/real_window_rig.h"
#include "ui/kovra_toolkit.h"
#include "ui/templates.h"

using kovra::TTemplate;
using kovra::TTemplateMode;
using kovra::TTemplateStore;
using kovra::test::TAnswers;
using kovra::test::TOnModal;
using kovra::test::TRig;
using kovra::ui::TDialogButton;
using kovra::ui::TfrmTemplates;
using kovra::ui::TQuestion;

namespace {

namespace fs = std::filesystem;

// The window over photos in a folder that also holds the configuration file,
// and so the templates folder.
struct TTemplateRig {
  TRig rig;
  explicit TTemplateRig(int photos) : rig(photos) {
    kovra::SetKovraConfigFileFullName(rig.dir / "kovra.cfg");
  }
  ~TTemplateRig() { kovra::SetKovraConfigFileFullName(kovra::ConfigFileFullNameFor("kovra")); }

  TTemplateStore Store() { return TTemplateStore(kovra::TemplateFolderOf(rig.dir / "kovra.cfg")); }

  // The Templates menu as it is when opened.
  QStringList MenuEntries() {
    auto* menu = rig.window->findChild<QMenu*>("mnuTemplates");
    emit menu->aboutToShow();
    QStringList entries;
    for (QAction* action : menu->actions())
      entries << (action->isSeparator() ? QString("-") : action->text().remove('&'));
    return entries;
  }
  QAction* MenuEntry(const QString& caption) {
    MenuEntries();
    for (QAction* action : rig.window->findChild<QMenu*>("mnuTemplates")->actions())
      if (action->text().remove('&') == caption)
        return action;
    return nullptr;
  }
};

kovra::TTemplateField Entry(std::string_view field, TTemplateMode mode, std::string value = {}) {
  return {kovra::FindPhotoField(field), mode, std::move(value)};
}

// A mode list or a value list of the dialog set as a user does.
void Choose(QComboBox* combo, const QString& text) {
  const int index = combo->findText(text);
  QVERIFY2(index >= 0, qPrintable(text));
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

// Over the edit's whole text, a character at a time as the keyboard sends
// it, whatever the layout.
void TypeInto(QLineEdit* edit, const QString& text) {
  edit->selectAll();
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &release);
  }
}

}  // namespace

class TestTemplates : public QObject {
  Q_OBJECT

 private slots:
  // Every mode on two ticked photos, one with values and one without; the
  // third photo is not ticked and stays as it was.
  void templateFromTheMenuGoesOnTheTickedPhotos() {
    TTemplateRig up(3);
    TRig& rig = up.rig;
    rig.photo(0).SetHeadlineEng("Old headline");
    rig.photo(0).SetCaptionEng("Goal");
    rig.photo(0).SetKeywordsEng("football");
    rig.photo(1).SetCityEng("Kazan");
    rig.photo(1).SetCityNat("Казань");
    rig.photo(2).SetHeadlineEng("Untouched");
    for (int i = 0; i < 3; ++i)
      rig.photo(i).SetDateCreated(kovra::EncodeDate(2025, 5, 1));
    rig.SaveAll();

    TTemplate match;
    match.name = "Spartak home";
    match.Set(Entry("HeadlineEng", TTemplateMode::Replace, "Spartak v CSKA in {city}"));
    match.Set(Entry("HeadlineNat", TTemplateMode::Replace, "Спартак — ЦСКА, {city}"));
    match.Set(Entry("CaptionEng", TTemplateMode::Add, "({filename}, {date})"));
    match.Set(Entry("KeywordsEng", TTemplateMode::Add, "Football, Spartak"));
    match.Set(Entry("CityEng", TTemplateMode::IfEmpty, "Moscow"));
    match.Set(Entry("CityNat", TTemplateMode::IfEmpty, "Москва"));
    match.Set(Entry("InstructionsEng", TTemplateMode::Clear));
    match.Set(Entry("Country", TTemplateMode::Replace, "Italy"));
    match.Set(Entry("DateCreated", TTemplateMode::Replace, "2026-12-14"));
    up.Store().Create(match);
    TTemplate other;
    other.name = "Derby";
    up.Store().Create(other);

    QCOMPARE(up.MenuEntries(), (QStringList{"Derby", "Spartak home", "-", "Apply last template",
                                            "-", "Edit templates..."}));
    // Nothing ticked: nothing to apply to.
    QVERIFY(!up.MenuEntry("Spartak home")->isEnabled());
    rig.Tick({0, 1});
    // A typed edit not yet committed reaches the photos first.
    rig.Type("memCaptionNat", "Гол");
    up.MenuEntry("Spartak home")->trigger();
    QCOMPARE(rig.window->StatusText(1), QString("Template \"Spartak home\" changed photos: 2"));
    QCOMPARE(rig.text("memHeadLineEng"), QString("<Multiple values>"));
    // "football" was there already, letter case aside.
    QCOMPARE(rig.text("memKeywordsEng"), QString("<Multiple values>"));
    QCOMPARE(rig.photo(0).CaptionNat(), std::string("Гол"));
    QVERIFY(!rig.photo(2).IsModified());
    rig.action("actSave")->trigger();

    if (!kovra::test::UsePeer("exiftool"))
      return;
    using kovra::test::Values;
    using TValues = std::vector<std::string>;
    const auto first = kovra::test::ExiftoolTags(rig.photo(0).FileName());
    QCOMPARE(Values(first, "IPTC:Headline"), TValues{"Spartak v CSKA in Moscow"});
    QCOMPARE(Values(first, "XMP-dc:Title-ru"), TValues{"Спартак — ЦСКА, Москва"});
    QCOMPARE(Values(first, "IPTC:Caption-Abstract"), TValues{"Goal (01.jpg, 01.05.2025)"});
    QCOMPARE(Values(first, "XMP-dc:Description-ru"), TValues{"Гол"});
    // exiftool prints the datasets of a list joined.
    QCOMPARE(Values(first, "IPTC:Keywords"), TValues{"football, Spartak"});
    QCOMPARE(Values(first, "IPTC:City"), TValues{"Moscow"});
    QCOMPARE(Values(first, "IPTC:SpecialInstructions"), TValues{});
    QCOMPARE(Values(first, "IPTC:Country-PrimaryLocationName"), TValues{"Italy"});
    // The date created is changed by hand only in administrator mode, and so
    // by a template.
    QCOMPARE(Values(first, "IPTC:DateCreated"), TValues{"2025:05:01"});
    const auto second = kovra::test::ExiftoolTags(rig.photo(1).FileName());
    QCOMPARE(Values(second, "IPTC:Headline"), TValues{"Spartak v CSKA in Kazan"});
    QCOMPARE(Values(second, "XMP-dc:Title-ru"), TValues{"Спартак — ЦСКА, Казань"});
    QCOMPARE(Values(second, "IPTC:Caption-Abstract"), TValues{"(02.jpg, 01.05.2025)"});
    QCOMPARE(Values(second, "IPTC:Keywords"), TValues{"Football, Spartak"});
    QCOMPARE(Values(second, "IPTC:City"), TValues{"Kazan"});
    QCOMPARE(Values(second, "IPTC:SpecialInstructions"), TValues{});
    const auto third = kovra::test::ExiftoolTags(rig.photo(2).FileName());
    QCOMPARE(Values(third, "IPTC:Headline"), TValues{"Untouched"});
    QCOMPARE(Values(third, "IPTC:SpecialInstructions"), TValues{"Editorial usage only"});
  }

  // Applying a template twice changes nothing the second time; in
  // administrator mode it sets the date too.
  void applyLastTemplateWithItsKey() {
    kovra::test::TAdminMode admin(true);
    TTemplateRig up(2);
    TRig& rig = up.rig;
    TTemplate dated;
    dated.name = "Dated";
    dated.Set(Entry("KeywordsEng", TTemplateMode::Add, "derby"));
    dated.Set(Entry("DateCreated", TTemplateMode::Replace, "2026-12-14"));
    up.Store().Create(dated);
    rig.SaveAll();
    rig.Tick({0});
    QAction* last = rig.action("actApplyLastTemplate");
    QCOMPARE(last->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    QVERIFY(!last->isEnabled());

    up.MenuEntry("Dated")->trigger();
    QCOMPARE(rig.photo(0).DateCreated(), kovra::EncodeDate(2026, 12, 14));
    QVERIFY(last->isEnabled());
    rig.SaveAll();
    rig.Tick({0, 1});
    QTest::keySequence(rig.window.get(), QKeySequence(Qt::CTRL | Qt::Key_T));
    QCOMPARE(rig.window->StatusText(1), QString("Template \"Dated\" changed photos: 1"));
    QVERIFY(!rig.photo(0).IsModified());
    QCOMPARE(rig.photo(1).KeywordsEng(), (kovra::TKeywordList{"derby"}));
    QCOMPARE(rig.photo(1).DateCreated(), kovra::EncodeDate(2026, 12, 14));

    // A template deleted meanwhile is named in the error; the photos stay.
    up.Store().Remove("Dated");
    TAnswers answers;
    last->trigger();
    QCOMPARE(answers.asked.size(), std::size_t{1});
    QCOMPARE(answers.asked[0].text, QString("No template is named \"Dated\""));
  }

  // The last template applied is stored at once, and only that: what
  // kovra-cli changed in the configuration meanwhile stays, and after a
  // restart Ctrl+T applies the template again.
  void lastTemplateSurvivesARestart() {
    kovra::test::TTempDir config_dir;
    const fs::path config = config_dir / "kovra.cfg";
    const auto started = [&config](TRig& r) {
      kovra::SetKovraConfigFileFullName(config);
      kovra::LoadSettings(r.settings, config, {});
    };
    const kovra::TScopeExit restore(
        [] { kovra::SetKovraConfigFileFullName(kovra::ConfigFileFullNameFor("kovra")); });
    TTemplate derby;
    derby.name = "Derby";
    derby.Set(Entry("HeadlineEng", TTemplateMode::Replace, "Spartak - CSKA"));
    TTemplateStore(kovra::TemplateFolderOf(config)).Create(derby);
    {
      TRig first(1, started);
      QVERIFY(!first.action("actApplyLastTemplate")->isEnabled());
      const auto cli = kovra::test::RunTool(
          kovra::test::ShellQuote(std::string(KOVRA_BINARY_DIR) + "/kovra-cli") + " --config " +
          kovra::test::ShellQuote(config.string()) +
          " settings set DefaultCountry=Kazakhstan </dev/null 2>&1");
      QCOMPARE(cli.status, 0);
      first.Tick({0});
      auto* menu = first.window->findChild<QMenu*>("mnuTemplates");
      emit menu->aboutToShow();
      QAction* entry = nullptr;
      for (QAction* action : menu->actions())
        if (action->text().remove('&') == "Derby")
          entry = action;
      QVERIFY(entry != nullptr);
      entry->trigger();
      QCOMPARE(first.photo(0).HeadlineEng(), std::string("Spartak - CSKA"));

      kovra::TKovraSettings stored("en");
      kovra::LoadSettings(stored, config, {});
      QCOMPARE(stored.LastTemplate(), std::string("Derby"));
      QCOMPARE(stored.DefaultCountry(), std::string("Kazakhstan"));
      // The end of the run writes the window's settings: the country stays.
      first.window.reset();
      kovra::SaveSettings(first.settings, config);
      kovra::TKovraSettings after("en");
      kovra::LoadSettings(after, config, {});
      QCOMPARE(after.DefaultCountry(), std::string("Kazakhstan"));
      QCOMPARE(after.LastTemplate(), std::string("Derby"));
    }
    TRig second(1, started);
    QCOMPARE(second.settings.LastTemplate(), std::string("Derby"));
    second.Tick({0});
    QAction* last = second.action("actApplyLastTemplate");
    QTRY_VERIFY(last->isEnabled());
    QTest::keySequence(second.window.get(), QKeySequence(Qt::CTRL | Qt::Key_T));
    QCOMPARE(second.window->StatusText(1), QString("Template \"Derby\" changed photos: 1"));
    QCOMPARE(second.photo(0).HeadlineEng(), std::string("Spartak - CSKA"));
  }

  void dialogMakesEditsCopiesAndDeletesTemplates() {
    TTemplateRig up(1);
    TAnswers answers({TDialogButton::Yes});
    TOnModal<TfrmTemplates> drive([](TfrmTemplates& dialog) {
      // A failed check leaves the lambda: the dialog must not stay open.
      const kovra::TScopeExit close([&dialog] { dialog.done(QDialog::Rejected); });
      auto* list = dialog.findChild<QListWidget*>("lbxTemplates");
      QCOMPARE(list->count(), 0);
      QVERIFY(!dialog.findChild<QWidget*>("panTemplate")->isEnabled());
      dialog.findChild<QPushButton*>("btnNew")->click();
      QCOMPARE(list->count(), 1);
      QCOMPARE(list->currentItem()->text(), QString("New template"));

      TypeInto(dialog.findChild<QLineEdit*>("edTemplateName"), "Derby 1/2");
      auto* headline_value = dialog.findChild<QLineEdit*>("edValueHeadlineEng");
      QVERIFY(!headline_value->isEnabled());
      Choose(dialog.findChild<QComboBox*>("cbxModeHeadlineEng"), "Replace");
      QVERIFY(headline_value->isEnabled());
      TypeInto(headline_value, "Derby in {city}");
      Choose(dialog.findChild<QComboBox*>("cbxModeKeywordsNat"), "Add");
      TypeInto(dialog.findChild<QLineEdit*>("edValueKeywordsNat"), "дерби");
      Choose(dialog.findChild<QComboBox*>("cbxModeCountry"), "Replace");
      Choose(dialog.findChild<QComboBox*>("edValueCountry"), "Italy");
      Choose(dialog.findChild<QComboBox*>("cbxModeCategory"), "If empty");
      Choose(dialog.findChild<QComboBox*>("edValueCategory"), "Sports");
      Choose(dialog.findChild<QComboBox*>("cbxModeInstructionsEng"), "Clear");
      // The country, the category and the date cannot be added to.
      QCOMPARE(dialog.findChild<QComboBox*>("cbxModeCountry")->findText("Add"), -1);
      QCOMPARE(dialog.findChild<QComboBox*>("cbxModeDateCreated")->findText("Add"), -1);
      dialog.findChild<QPushButton*>("btnSave")->click();
      QCOMPARE(list->count(), 1);
      QCOMPARE(list->currentItem()->text(), QString("Derby 1/2"));

      dialog.findChild<QPushButton*>("btnCopy")->click();
      QCOMPARE(list->count(), 2);
      QCOMPARE(list->currentItem()->text(), QString("Derby 1/2 (copy)"));
      QCOMPARE(dialog.findChild<QLineEdit*>("edValueHeadlineEng")->text(),
               QString("Derby in {city}"));
      dialog.findChild<QPushButton*>("btnDelete")->click();
      QCOMPARE(list->count(), 1);
      dialog.findChild<QPushButton*>("btnClose")->click();
    });
    up.rig.action("actTemplates")->trigger();
    QVERIFY(drive.Seen());
    QCOMPARE(answers.asked.size(), std::size_t{1});
    QCOMPARE(answers.asked[0].text, QString("Delete the template \"Derby 1/2 (copy)\"?"));

    // The file is named after the template, safely.
    QVERIFY(fs::exists(up.rig.dir / "templates" / "Derby 1%2F2.json"));
    QCOMPARE(up.Store().List().names, std::vector<std::string>{"Derby 1/2"});
    const TTemplate saved = up.Store().Read("Derby 1/2").tmpl;
    QCOMPARE(saved.fields.size(), std::size_t{5});
    QCOMPARE(saved.fields[0].field->Name, std::string_view("HeadlineEng"));
    QCOMPARE(saved.fields[0].value, std::string("Derby in {city}"));
    QCOMPARE(saved.fields[1].field->Name, std::string_view("KeywordsNat"));
    QVERIFY(saved.fields[1].mode == TTemplateMode::Add);
    QCOMPARE(saved.fields[2].field->Name, std::string_view("InstructionsEng"));
    QVERIFY(saved.fields[2].mode == TTemplateMode::Clear);
    QCOMPARE(saved.fields[3].value, std::string("Italy"));
    QCOMPARE(saved.fields[4].value, std::string("SPO"));
    QVERIFY(saved.fields[4].mode == TTemplateMode::IfEmpty);
  }

  // An edit is written only over the file it was read from: another
  // program's change in between is refused, not undone. Closing with edits
  // not saved asks first.
  void dialogKeepsAnotherProgramsChange() {
    TTemplateRig up(1);
    TTemplate first;
    first.name = "Venue";
    first.Set(Entry("CityEng", TTemplateMode::Replace, "Moscow"));
    up.Store().Create(first);
    TAnswers answers({TDialogButton::Ok, TDialogButton::Cancel, TDialogButton::No});
    bool still_open = false;
    TOnModal<TfrmTemplates> drive([&](TfrmTemplates& dialog) {
      const kovra::TScopeExit close([&dialog] { dialog.done(QDialog::Rejected); });
      TypeInto(dialog.findChild<QLineEdit*>("edValueCityEng"), "Kazan");
      // kovra-cli template save, meanwhile.
      TTemplate theirs = first;
      theirs.Set(Entry("CityEng", TTemplateMode::Replace, "Sochi"));
      up.Store().Replace(theirs);
      dialog.findChild<QPushButton*>("btnSave")->click();
      dialog.findChild<QPushButton*>("btnClose")->click();  // Cancel: stays
      still_open = dialog.isVisible();
      dialog.findChild<QPushButton*>("btnClose")->click();  // No: closes
    });
    up.rig.action("actTemplates")->trigger();
    QVERIFY(drive.Seen());
    QVERIFY(still_open);
    QCOMPARE(answers.asked.size(), std::size_t{3});
    QCOMPARE(answers.asked[0].text,
             QString("The template was changed by another program since it was read \"Venue\""));
    QCOMPARE(answers.asked[1].text, QString("Do you want to save changes?"));
    QCOMPARE(up.Store().Read("Venue").tmpl.fields[0].value, std::string("Sochi"));
  }
};

QTEST_MAIN(TestTemplates)
#include "tst_templates.moc"
