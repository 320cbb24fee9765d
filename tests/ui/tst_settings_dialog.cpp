#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <fstream>
#include <functional>

#include "base/kovra_process.h"
#include "kovra_build_config.h"
#include "settings/kovra_catalogue.h"
#include "settings/kovra_language.h"
#include "settings/kovra_settings.h"
#include "ui/about.h"
#include "ui/kovra_tr.h"
#include "ui/settings.h"

using namespace kovra;
using kovra::ui::TfrmAbout;
using kovra::ui::TfrmSettings;

namespace {

TKovraSiteSettings Target(const char* name, const char* source, bool active, const char* url) {
  TKovraSiteSettings t;
  t.UploadName = name;
  t.UploadSource = source;
  t.UploadActive = active;
  t.UploadUrl = url;
  t.UploadPort = "21";
  t.UploadUser = "user";
  t.UploadPassword = "secret";
  return t;
}

// Settings as loaded: defaults applied, the agency target and two more.
std::unique_ptr<TKovraSettings> MakeSettings() {
  auto settings = std::make_unique<TKovraSettings>("");
  auto& targets = settings->UploadSettingsList();
  targets.Add(
      std::make_unique<TKovraSiteSettings>(Target("Halvane", "hlv", true, "agency.example")));
  targets.Add(
      std::make_unique<TKovraSiteSettings>(Target("Stock", "shutter", true, "ftp.stock.example")));
  targets.Add(
      std::make_unique<TKovraSiteSettings>(Target("Mine", "other", false, "ftp.mine.example")));
  settings->LoadEmptyItemsFromDefaults();
  return settings;
}

template <typename T>
T* Child(QWidget& parent, const char* name) {
  T* child = parent.findChild<T*>(name);
  if (!child)
    qFatal("no child %s", name);
  return child;
}

}  // namespace

class TestSettingsDialog : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::filesystem::path ConfigPath() const {
    return std::filesystem::path(dir_.path().toStdString()) / "kovra" / "kovra.cfg";
  }
  std::unique_ptr<TKovraSettings> settings_;
  std::unique_ptr<TfrmSettings> form_;
  QStringList errors_;

  // A dialog over fresh settings, filled and shown as ShowIt does.
  TfrmSettings& Open() {
    form_ = std::make_unique<TfrmSettings>(*settings_, ConfigPath());
    form_->ShowError = [this](const QString&, const QString& text) { errors_ << text; };
    form_->FillControls();
    form_->show();
    return *form_;
  }
  void ClickOK() { QTest::mouseClick(Child<QPushButton>(*form_, "btnOK"), Qt::LeftButton); }
  QListWidget* Targets() { return Child<QListWidget>(*form_, "clbTargets"); }
  QLineEdit* Edit(const char* name) { return Child<QLineEdit>(*form_, name); }
  // Replaces an edit's text as typing would (key events carry Latin-1 only,
  // so the text goes in the way an input method puts it).
  void Type(const char* name, const QString& text) {
    QLineEdit* edit = Edit(name);
    edit->setFocus();
    edit->selectAll();
    edit->insert(text);
  }
  std::unique_ptr<TKovraSettings> Reload() {
    auto loaded = std::make_unique<TKovraSettings>("");
    LoadSettings(*loaded, ConfigPath(), ConfigPath().parent_path() / "none");
    return loaded;
  }

 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    std::filesystem::remove_all(ConfigPath().parent_path());
    process::SetArguments({});
    SetTranslator(nullptr);
    settings_ = MakeSettings();
    errors_.clear();
  }
  void cleanup() {
    form_.reset();
    process::SetArguments({});
    SetTranslator(nullptr);
  }

  void controlsCarryTheirNamesAndCaptions() {
    TfrmSettings& form = Open();
    QCOMPARE(form.windowTitle(), QString("Settings"));
    QCOMPARE(form.size(), QSize(600, 595));
    QCOMPARE(form.minimumSize(), QSize(600, 595));

    auto* pages = Child<QTabWidget>(form, "pgcSettings");
    const char* tabs[][2] = {{"tabPersonal", "Personal"},
                             {"tabDefaults", "Defaults"},
                             {"tabInterface", "Interface"},
                             {"tabUpload", "Upload"},
                             {"tabCodes", "Codes"}};
    QCOMPARE(pages->count(), 5);
    for (int i = 0; i < 5; ++i) {
      QCOMPARE(pages->widget(i)->objectName(), QString(tabs[i][0]));
      QCOMPARE(pages->tabText(i), QString(tabs[i][1]));
    }
    QCOMPARE(pages->currentIndex(), 0);

    const char* captions[][2] = {
        {"gbxAuthorEng", "Author in english"},
        {"gbxAuthorNat", "Author in national language"},
        {"gbxUpload", "Upload settings"},
        {"gbxSaveUploaded", "Settings for uploaded images"},
        {"gbxFtp", "Ftp server settings"},
        {"gbxZentaro", "Zentaro settings"},
        {"chkUseInstructions", "Fill Instructions fields"},
        {"chkSaveThumbnails", "Save generated thumbnails into image file"},
        {"chkUseTriggerSelection", "Use \"checkbox\" style selection"},
        {"chkReplaceDate", "Replace date created on paste"},
        {"chkSpaceAsDelimiter", "Use space as keywords delimiter"},
        {"chkConfirmUploading", "Ask confirmation before uploading"},
        {"chkSaveUploadedFile", "Save uploaded files"},
        {"chkZentaroInUse", "Upload to Zentaro"},
        {"chkZentaroEmbedIntoCollection", "Embed into collection"},
        {"chkCodesCaseSensitive", "Codes are case-sensitive"},
        {"gbxCodeFiles", "Code files, searched in this order"},
        {"btnOK", "OK"},
        {"btnCancel", "Cancel"},
    };
    for (const auto& c : captions) {
      QWidget* w = Child<QWidget>(form, c[0]);
      QString text;
      if (auto* g = qobject_cast<QGroupBox*>(w))
        text = g->title();
      else if (auto* b = qobject_cast<QAbstractButton*>(w))
        text = b->text();
      QCOMPARE(text, QString(c[1]));
    }

    // Each label stands right-aligned before the control it names.
    const char* labels[][3] = {
        {"lblNameEng", "Name:", "edNameEng"},
        {"lblLastNameEng", "Last name:", "edLastNameEng"},
        {"lblNameNat", "Name:", "edNameNat"},
        {"lblLastNameNat", "Last name:", "edLastNameNat"},
        {"lblPhotocode", "Photocode:", "edPhotocode"},
        {"lblFtpNextNum", "Next number:", "edFtpNextNum"},
        {"lblDefaultCountry", "Country:", "cbxDefaultCountry"},
        {"lblDefaultCategory", "Category:", "cbxDefaultCategory"},
        {"lblInstructionsEng", "Instructions in english:", "edInstructionsEng"},
        {"lblInstructionsNat", "Instructions in national language:", "edInstructionsNat"},
        {"lblLanguage", "Language:", "cbxLanguage"},
        {"lblCheckedColor", "Checked color:", "cbxCheckedColor"},
        {"lblFocusedColor", "Focused color:", "cbxFocusedColor"},
        {"lblThumbnailSize", "Thumbnail size:", "cbxThumbnailSize"},
        {"lblFolderToSaveUploadedFile",
         "Name of subfolder to save uploaded files:", "edFolderToSaveUploadedFile"},
        {"lblSource", "Source:", "cbxSource"},
        {"lblTargetName", "Name:", "edTargetName"},
        {"lblFtpURL", "URL:", "edFtpURL"},
        {"lblFtpPort", "Port:", "edFtpPort"},
        {"lblFtpUser", "User:", "edFtpUser"},
        {"lblFtpPassword", "Password:", "edFtpPassword"},
        {"lblZentaroAddress", "URL:", "edZentaroAddress"},
        {"lblZentaroLogin", "Login:", "edZentaroLogin"},
        {"lblZentaroPassword", "Password:", "edZentaroPassword"},
        {"lblZentaroProxy", "Proxy:", "edZentaroProxy"},
        {"lblCodeDelimiter", "Code delimiter:", "edCodeDelimiter"},
    };
    for (const auto& l : labels) {
      auto* label = Child<QLabel>(form, l[0]);
      QCOMPARE(label->text(), QString(l[1]));
      QVERIFY2(label->alignment() & Qt::AlignRight, l[0]);
      QCOMPARE(label->buddy(), Child<QWidget>(form, l[2]));
    }

    QVERIFY(!Child<QComboBox>(form, "cbxDefaultCountry")->isEditable());
    QVERIFY(Child<QComboBox>(form, "cbxThumbnailSize")->isEditable());
    Child<QListWidget>(form, "clbTargets");
    Child<QToolButton>(form, "btnAddTarget");
    Child<QToolButton>(form, "btnDeleteTarget");
  }

  void passwordsAreMasked() {
    settings_->AuthorSettingsList().Items(0).ZentaroPassword = "zpass";
    Open();
    Targets()->setCurrentRow(1);
    for (const char* name : {"edFtpPassword", "edZentaroPassword"}) {
      QCOMPARE(Edit(name)->echoMode(), QLineEdit::Password);
      QVERIFY(Edit(name)->displayText() != Edit(name)->text());
      QVERIFY(!Edit(name)->displayText().contains("pass"));
    }
  }

  void nextNumberOnlyInAdministratorMode_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("typed");  // empty: leave the edit alone
    QTest::addColumn<bool>("visible");
    QTest::addColumn<int>("stored");
    QTest::newRow("user") << QStringList{} << QString() << false << 7;
    QTest::newRow("admin keeps") << QStringList{"-FieldTechView"} << QString() << true << 7;
    QTest::newRow("admin sets") << QStringList{"/fieldtechview"} << "42" << true << 42;
    QTest::newRow("admin blanks") << QStringList{"-FieldTechView"} << " 5 " << true << 5;
    QTest::newRow("not a number") << QStringList{"-FieldTechView"} << "12a" << true << 7;
    QTest::newRow("empty") << QStringList{"-FieldTechView"} << "" << true << 7;
    QTest::newRow("too large") << QStringList{"-FieldTechView"} << "99999999999" << true << 7;
  }
  void nextNumberOnlyInAdministratorMode() {
    QFETCH(QStringList, args);
    QFETCH(QString, typed);
    QFETCH(bool, visible);
    QFETCH(int, stored);
    std::vector<std::string> list;
    for (const auto& a : args)
      list.push_back(a.toStdString());
    process::SetArguments(list);
    settings_->AuthorSettingsList().Items(0).DailyCounter = 7;
    TfrmSettings& form = Open();
    QCOMPARE(Child<QLabel>(form, "lblFtpNextNum")->isVisible(), visible);
    QCOMPARE(Edit("edFtpNextNum")->isVisible(), visible);
    QCOMPARE(Edit("edFtpNextNum")->text(), QString("7"));
    if (visible && (!typed.isEmpty() || QTest::currentDataTag() == QString("empty")))
      Edit("edFtpNextNum")->setText(typed);
    ClickOK();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(settings_->AuthorSettingsList().Items(0).DailyCounter, stored);
  }

  void emptyLanguageShowsEnglishAndStoresEn() {
    settings_->SetLanguage("");
    TfrmSettings& form = Open();
    QCOMPARE(Child<QComboBox>(form, "cbxLanguage")->currentText(), QString("English"));
    ClickOK();
    QCOMPARE(settings_->Language(), std::string("en"));
    QCOMPARE(Reload()->Language(), std::string("en"));
  }

  void okStoresEveryControl() {
    TfrmSettings& form = Open();
    Type("edNameEng", "Anna");
    Type("edLastNameNat", "Петрова");
    Type("edPhotocode", "AP");
    Type("edInstructionsNat", "Только для прессы");
    Type("edZentaroPassword", "p@ss");
    Child<QComboBox>(form, "cbxLanguage")->setCurrentIndex(1);
    Child<QComboBox>(form, "cbxDefaultCountry")->setCurrentIndex(0);
    Child<QComboBox>(form, "cbxDefaultCategory")->setCurrentText("Sports");
    Child<QComboBox>(form, "cbxThumbnailSize")->setCurrentIndex(2);
    auto* checked = Child<QComboBox>(form, "cbxCheckedColor");
    checked->setCurrentIndex(checked->findText("Red"));
    Child<QCheckBox>(form, "chkReplaceDate")->setChecked(true);
    Child<QCheckBox>(form, "chkConfirmUploading")->setChecked(false);
    ClickOK();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(errors_.isEmpty());

    const auto loaded = Reload();
    const auto& author = loaded->AuthorSettingsList().Items(0);
    QCOMPARE(author.AuthorNameEng, std::string("Anna"));
    QCOMPARE(author.AuthorFamilyNat, std::string("Петрова"));
    QCOMPARE(author.Photocode, std::string("AP"));
    QCOMPARE(author.ZentaroPassword, std::string("p@ss"));
    QCOMPARE(loaded->DefaultInstructionsNat(), std::string("Только для прессы"));
    QCOMPARE(loaded->Language(), std::string("ru"));
    QCOMPARE(loaded->DefaultCountry(), std::string(""));
    QCOMPARE(loaded->DefaultCategory(), std::string("SPO"));
    QCOMPARE(loaded->ThumbHeight(), 480);
    QCOMPARE(loaded->ThumbWidth(), 640);
    QCOMPARE(loaded->CheckedColor(), TColor(0x0000FF));
    QCOMPARE(loaded->FocusedColor(), TColor(0x808080));
    QVERIFY(loaded->ReplaceDate());
    QVERIFY(!loaded->ConfirmUploading());
  }

  void typedThumbnailSizeGivesTheFirstSize() {
    settings_->SetThumbHeight(720);
    settings_->SetThumbWidth(960);
    TfrmSettings& form = Open();
    auto* sizes = Child<QComboBox>(form, "cbxThumbnailSize");
    QCOMPARE(sizes->currentText(), QString("720 x 960"));
    sizes->lineEdit()->setText("100 x 100");
    ClickOK();
    QCOMPARE(settings_->ThumbHeight(), 120);
    QCOMPARE(settings_->ThumbWidth(), 160);
  }

  void colourOutsideTheStandardOnesIsKept() {
    settings_->SetFocusedColor(0x123456);
    TfrmSettings& form = Open();
    QCOMPARE(Child<QComboBox>(form, "cbxFocusedColor")->currentText(), QString("Custom"));
    ClickOK();
    QCOMPARE(settings_->FocusedColor(), TColor(0x123456));
  }

  void editedTargetSurvivesClicksAndAdding() {
    Open();
    Targets()->setCurrentRow(2);
    Type("edFtpURL", "ftp.new.example");
    Targets()->setCurrentRow(1);
    QCOMPARE(Edit("edFtpURL")->text(), QString("ftp.stock.example"));
    Targets()->setCurrentRow(2);
    QCOMPARE(Edit("edFtpURL")->text(), QString("ftp.new.example"));
    Type("edFtpPort", "2121");
    QTest::mouseClick(Child<QToolButton>(*form_, "btnAddTarget"), Qt::LeftButton);
    QCOMPARE(Targets()->count(), 4);
    QCOMPARE(Targets()->currentRow(), 3);
    QCOMPARE(Edit("edFtpURL")->text(), QString());
    QCOMPARE(form_->Targets().Items(2).UploadUrl, std::string("ftp.new.example"));
    QCOMPARE(form_->Targets().Items(2).UploadPort, std::string("2121"));
    // The global list is untouched until OK.
    QCOMPARE(settings_->UploadSettingsList().Count(), 3);
    QCOMPARE(settings_->UploadSettingsList().Items(2).UploadUrl, std::string("ftp.mine.example"));
    ClickOK();
    const auto loaded = Reload();
    QCOMPARE(loaded->UploadSettingsList().Count(), 4);
    QCOMPARE(loaded->UploadSettingsList().Items(2).UploadUrl, std::string("ftp.new.example"));
    QCOMPARE(loaded->UploadSettingsList().Items(3).UploadActive, false);
  }

  // The protocol, the key file and its passphrase (masked), and the trusted
  // certificate move with their target; the key rows serve SFTP only, the
  // certificate row FTPS only; a certificate that is no fingerprint keeps
  // the dialog open, one in either form is stored in the form shown.
  void protocolAndItsDetailsPerTarget() {
    TfrmSettings& form = Open();
    auto* protocol = Child<QComboBox>(form, "cbxProtocol");
    Targets()->setCurrentRow(1);
    QCOMPARE(protocol->currentText(), QString("FTP"));
    QVERIFY(!Edit("edKeyFile")->isEnabled() && !Edit("edCertFingerprint")->isEnabled());
    protocol->setCurrentIndex(3);
    QCOMPARE(protocol->currentText(), QString("SFTP"));
    QVERIFY(Edit("edKeyFile")->isEnabled() && !Edit("edCertFingerprint")->isEnabled());
    QCOMPARE(Edit("edKeyPassphrase")->echoMode(), QLineEdit::Password);
    Type("edKeyFile", "/home/anna/.ssh/id_agency");
    Type("edKeyPassphrase", "key words");
    Targets()->setCurrentRow(2);
    QCOMPARE(protocol->currentText(), QString("FTP"));
    protocol->setCurrentIndex(2);
    QVERIFY(Edit("edCertFingerprint")->isEnabled() && !Edit("edKeyFile")->isEnabled());
    Type("edCertFingerprint", "not a fingerprint");
    Targets()->setCurrentRow(1);
    QCOMPARE(protocol->currentText(), QString("SFTP"));
    QCOMPARE(Edit("edKeyFile")->text(), QString("/home/anna/.ssh/id_agency"));

    ClickOK();
    QCOMPARE(errors_.size(), qsizetype{1});
    QVERIFY(errors_[0].contains("\"Mine\""));
    QCOMPARE(Targets()->currentRow(), 2);
    QVERIFY(!std::filesystem::exists(ConfigPath()));
    Type("edCertFingerprint", "SHA256:ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0");
    ClickOK();
    QCOMPARE(errors_.size(), qsizetype{1});
    const auto loaded = Reload();
    const TKovraSiteSettings& stock = loaded->UploadSettingsList().Items(1);
    QCOMPARE(stock.UploadProtocol, std::string("sftp"));
    QCOMPARE(stock.UploadKeyFile, std::string("/home/anna/.ssh/id_agency"));
    QCOMPARE(stock.UploadKeyPassphrase, std::string("key words"));
    const TKovraSiteSettings& mine = loaded->UploadSettingsList().Items(2);
    QCOMPARE(mine.UploadProtocol, std::string("ftps-implicit"));
    QCOMPARE(mine.UploadCertFingerprint,
             std::string("BA:78:16:BF:8F:01:CF:EA:41:41:40:DE:5D:AE:22:23:B0:03:61:A3:96:17:7A:"
                         "9C:B4:10:FF:61:F2:00:15:AD"));
    QCOMPARE(loaded->UploadSettingsList().Items(0).UploadProtocol, std::string("ftp"));
  }

  // The rows of a secure target grow the dialog: squeezed below their own
  // height, the fields showed a sliver of their text.
  void targetRowsKeepTheirHeight() {
    TfrmSettings& form = Open();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Child<QTabWidget>(form, "pgcSettings")->setCurrentIndex(3);
    Targets()->setCurrentRow(1);
    Child<QComboBox>(form, "cbxProtocol")->setCurrentIndex(3);
    QCoreApplication::processEvents();
    for (const char* name : {"edTargetName", "edFtpURL", "edFtpPort", "edFtpUser", "edFtpPassword",
                             "edKeyFile", "edKeyPassphrase", "edCertFingerprint"}) {
      const QLineEdit* edit = Edit(name);
      QVERIFY2(edit->height() >= edit->minimumSizeHint().height(), name);
    }
  }

  void cancelLeavesTheSettingsAlone() {
    Open();
    Targets()->setCurrentRow(2);
    Type("edFtpURL", "ftp.new.example");
    Type("edNameEng", "Nobody");
    QTest::mouseClick(Child<QToolButton>(*form_, "btnAddTarget"), Qt::LeftButton);
    Targets()->item(0)->setCheckState(Qt::Unchecked);
    QTest::mouseClick(Child<QPushButton>(*form_, "btnCancel"), Qt::LeftButton);
    QCOMPARE(form_->result(), int(QDialog::Rejected));
    QCOMPARE(settings_->UploadSettingsList().Count(), 3);
    QCOMPARE(settings_->UploadSettingsList().Items(2).UploadUrl, std::string("ftp.mine.example"));
    QVERIFY(settings_->UploadSettingsList().Items(0).UploadActive);
    QCOMPARE(settings_->AuthorSettingsList().Items(0).AuthorNameEng, std::string());
    QVERIFY(!std::filesystem::exists(ConfigPath()));
  }

  void agencyTargetShowsOnlyItsSourceAndTick() {
    TfrmSettings& form = Open();
    Child<QTabWidget>(form, "pgcSettings")->setCurrentIndex(3);
    QCOMPARE(Targets()->currentRow(), 0);
    auto* source = Child<QComboBox>(form, "cbxSource");
    QVERIFY(source->isVisible());
    QVERIFY(!source->isEnabled());
    QCOMPARE(source->currentText(), QString("Halvane"));
    QVERIFY(Child<QLabel>(form, "lblSource")->isVisible());
    for (const char* name :
         {"edTargetName", "edFtpURL", "edFtpPort", "edFtpUser", "edFtpPassword", "lblTargetName",
          "lblFtpURL", "lblFtpPort", "lblFtpUser", "lblFtpPassword"})
      QVERIFY2(!Child<QWidget>(form, name)->isVisible(), name);
    auto* remove = Child<QToolButton>(form, "btnDeleteTarget");
    QVERIFY(!remove->isEnabled());
    remove->click();  // even when clicked anyway
    QCOMPARE(Targets()->count(), 3);

    Targets()->setCurrentRow(1);
    QVERIFY(source->isEnabled());
    QVERIFY(remove->isEnabled());
    QVERIFY(Edit("edFtpURL")->isVisible());
  }

  // A configuration whose every target was removed: no details, nothing to
  // delete; a target added then is entry 0 and counts as the agency's.
  void noTargetsShowsNoDetails() {
    settings_->UploadSettingsList().Delete(0);
    settings_->UploadSettingsList().Delete(0);
    settings_->UploadSettingsList().Delete(0);
    TfrmSettings& form = Open();
    Child<QTabWidget>(form, "pgcSettings")->setCurrentIndex(3);
    QCOMPARE(Targets()->count(), 0);
    QVERIFY(!Child<QComboBox>(form, "cbxSource")->isVisible());
    QVERIFY(!Child<QLabel>(form, "lblSource")->isVisible());
    QVERIFY(!Edit("edFtpURL")->isVisible());
    QVERIFY(!Child<QToolButton>(form, "btnDeleteTarget")->isEnabled());
    QTest::mouseClick(Child<QToolButton>(form, "btnAddTarget"), Qt::LeftButton);
    QCOMPARE(Targets()->currentRow(), 0);
    QVERIFY(Child<QComboBox>(form, "cbxSource")->isVisible());
    QVERIFY(!Edit("edFtpURL")->isVisible());
    ClickOK();
    QCOMPARE(settings_->UploadSettingsList().Count(), 1);
  }

  void untickedAgencyKeepsItsConnection() {
    Open();
    Targets()->item(0)->setCheckState(Qt::Unchecked);
    Targets()->setCurrentRow(2);
    ClickOK();
    const auto& agency = settings_->UploadSettingsList().Items(0);
    QVERIFY(!agency.UploadActive);
    QCOMPARE(agency.UploadUrl, std::string("agency.example"));
    QCOMPARE(agency.UploadPassword, std::string("secret"));
    QVERIFY(settings_->UploadSettingsList().Items(1).UploadActive);
  }

  void deletingSelectsThePreviousTarget() {
    Open();
    Targets()->setCurrentRow(1);
    Type("edFtpURL", "changed.example");  // about to be deleted with its target
    QTest::mouseClick(Child<QToolButton>(*form_, "btnDeleteTarget"), Qt::LeftButton);
    QCOMPARE(Targets()->count(), 2);
    QCOMPARE(Targets()->currentRow(), 0);
    QCOMPARE(Targets()->item(1)->text(), QString("Mine"));
    Targets()->setCurrentRow(1);
    QCOMPARE(Edit("edFtpURL")->text(), QString("ftp.mine.example"));
    ClickOK();
    QCOMPARE(settings_->UploadSettingsList().Count(), 2);
    QCOMPARE(settings_->UploadSettingsList().Items(1).UploadName, std::string("Mine"));
    QCOMPARE(settings_->UploadSettingsList().Items(0).UploadUrl, std::string("agency.example"));
  }

  void nameFollowsTypingAndSource_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("other");
    QTest::newRow("English") << ""
                             << "Other";
    QTest::newRow("Russian") << "ru"
                             << "Другой";
  }
  void nameFollowsTypingAndSource() {
    QFETCH(QString, language);
    QFETCH(QString, other);
    if (!language.isEmpty())
      ApplyInterfaceLanguage(language.toStdString(),
                             TCatalogueSearch{KOVRA_SOURCE_DIR, "kovra", "/nonexistent"});
    TfrmSettings& form = Open();
    QTest::mouseClick(Child<QToolButton>(form, "btnAddTarget"), Qt::LeftButton);
    auto* source = Child<QComboBox>(form, "cbxSource");
    QCOMPARE(source->currentIndex(), -1);
    source->setCurrentIndex(3);
    QCOMPARE(Edit("edTargetName")->text(), other);
    QCOMPARE(Targets()->currentItem()->text(), other);
    // A name that is there already is not replaced.
    source->setCurrentIndex(1);
    QCOMPARE(Edit("edTargetName")->text(), other);
    Type("edTargetName", "My server");
    QCOMPARE(Targets()->currentItem()->text(), QString("My server"));
    ClickOK();
    const auto& added = settings_->UploadSettingsList().Items(3);
    QCOMPARE(added.UploadName, std::string("My server"));
    QCOMPARE(added.UploadSource, std::string("shutter"));
  }

  void failedWriteIsShownAndTheDialogStaysOpen() {
    // A file where the configuration folder should be: the folder cannot be made.
    std::filesystem::create_directories(ConfigPath().parent_path().parent_path());
    std::ofstream(ConfigPath().parent_path()) << "in the way";
    TfrmSettings& form = Open();
    ClickOK();
    QCOMPARE(errors_.size(), 1);
    QVERIFY(errors_[0].startsWith("The settings could not be saved."));
    QVERIFY2(errors_[0].contains(QString::fromStdString(ConfigPath().parent_path().string())),
             qPrintable(errors_[0]));
    QVERIFY(form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Rejected));
    std::filesystem::remove(ConfigPath().parent_path());
    ClickOK();
    QCOMPARE(errors_.size(), 1);
    QTRY_VERIFY(!form.isVisible());
    QVERIFY(std::filesystem::exists(ConfigPath()));
  }

  // The sub-folder for uploaded files is one folder name: anything else is
  // refused at OK with the reason, and nothing is stored or written.
  void uploadFolderIsCheckedAtOK_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");  // empty with refused: refused
    QTest::addColumn<bool>("refused");
    QTest::newRow("a name") << "sent"
                            << "sent" << false;
    QTest::newRow("a trailing slash") << "sent/"
                                      << "sent" << false;
    QTest::newRow("empty: the photo's folder") << ""
                                               << "" << false;
    QTest::newRow("parent") << ".."
                            << "" << true;
    QTest::newRow("outside") << "../outside"
                             << "" << true;
    QTest::newRow("absolute") << "/home/anna/sent"
                              << "" << true;
    QTest::newRow("two levels") << "a/b"
                                << "" << true;
    QTest::newRow("control character") << "sent\x1b"
                                       << "" << true;
  }
  void uploadFolderIsCheckedAtOK() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(bool, refused);
    TfrmSettings& form = Open();
    Type("edNameEng", "Anna");
    Edit("edFolderToSaveUploadedFile")->setText(typed);
    ClickOK();
    if (refused) {
      QCOMPARE(errors_.size(), 1);
      QVERIFY2(errors_[0].contains("must be one folder name inside the photo's folder"),
               qPrintable(errors_[0]));
      QVERIFY(form.isVisible());
      QCOMPARE(Child<QTabWidget>(form, "pgcSettings")->currentIndex(), 3);
      QCOMPARE(settings_->AuthorSettingsList().Items(0).AuthorNameEng, std::string());
      QVERIFY(!std::filesystem::exists(ConfigPath()));
      return;
    }
    QVERIFY(errors_.isEmpty());
    QCOMPARE(QString::fromStdString(Reload()->FolderToSaveUploadedFile()), stored);
  }

  // The service's proxy is stored in its used form; one with a password in
  // it is refused at OK (it would be stored and shown in the clear), and
  // nothing is stored or written.
  void proxyIsCheckedAtOK() {
    const struct {
      QString typed;
      std::optional<std::string> stored;
    } cases[] = {{" http://proxy.lan:3128/ ", "http://proxy.lan:3128"},
                 {"", ""},
                 {"http://anna:secret@proxy.lan:3128", std::nullopt},
                 {"proxy.lan:3128/path", std::nullopt}};
    for (const auto& c : cases) {
      qInfo() << c.typed;
      std::filesystem::remove(ConfigPath());
      errors_.clear();
      settings_->SetZentaroProxy("socks5://before:1080");
      TfrmSettings& form = Open();
      QCOMPARE(Edit("edZentaroProxy")->text(), QString("socks5://before:1080"));
      Edit("edZentaroProxy")->setText(c.typed);
      ClickOK();
      if (!c.stored) {
        QCOMPARE(errors_.size(), 1);
        QVERIFY2(errors_[0].contains("without a user name, password or path"),
                 qPrintable(errors_[0]));
        QVERIFY(form.isVisible());
        QCOMPARE(Child<QTabWidget>(form, "pgcSettings")->currentIndex(), 3);
        QCOMPARE(settings_->ZentaroProxy(), std::string("socks5://before:1080"));
        QVERIFY(!std::filesystem::exists(ConfigPath()));
        form.reject();
        continue;
      }
      QVERIFY(errors_.isEmpty());
      QCOMPARE(Reload()->ZentaroProxy(), *c.stored);
    }
  }

  // kovra-cli changes the configuration while the program runs: the dialog
  // shows what the file holds when it opens, and OK writes only what the
  // user changed in it, onto what the file holds then.
  void okKeepsWhatKovraCliWrote() {
    std::filesystem::create_directories(ConfigPath().parent_path());
    SaveSettings(*settings_, ConfigPath());
    settings_ = Reload();  // as the program loaded it
    const auto cli = [this](const std::function<void(TKovraSettings&)>& change) {
      UpdateSettingsFile(ConfigPath(),
                         [&](TKovraSettings& current, TConfigFound) { change(current); });
    };
    cli([](TKovraSettings& s) { s.AuthorSettingsList().Items(0).Photocode = "IPE"; });
    Open();
    QCOMPARE(Edit("edPhotocode")->text(), QString("IPE"));
    Type("edNameEng", "Anna");
    cli([](TKovraSettings& s) {
      TKovraSiteSettings late;
      late.UploadName = "Late";
      late.UploadSource = "other";
      late.UploadPassword = "late-secret";
      s.UploadSettingsList().Add(late);
      s.SetDefaultInstructionsEng("No resale");
      s.AuthorSettingsList().Items(0).DailyCounter = 40;
    });
    ClickOK();
    QVERIFY(errors_.isEmpty());
    const auto loaded = Reload();
    const auto& author = loaded->AuthorSettingsList().Items(0);
    QCOMPARE(author.AuthorNameEng, std::string("Anna"));
    QCOMPARE(author.Photocode, std::string("IPE"));
    QCOMPARE(author.DailyCounter, 40);
    QCOMPARE(loaded->DefaultInstructionsEng(), std::string("No resale"));
    QCOMPARE(loaded->UploadSettingsList().Count(), 4);
    QCOMPARE(loaded->UploadSettingsList().Items(3).UploadPassword, std::string("late-secret"));
    // The program's own copy follows the file.
    QCOMPARE(settings_->UploadSettingsList().Count(), 4);
  }

  void showItRunsModallyUntilOK() {
    TfrmSettings form(*settings_, ConfigPath());
    QTimer::singleShot(0, &form, [&] {
      QTRY_VERIFY(form.isVisible());
      QTest::mouseClick(form.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    });
    QCOMPARE(form.ShowIt(), int(QDialog::Accepted));
    QVERIFY(std::filesystem::exists(ConfigPath()));
  }

  // The toolkit's own texts follow the catalogue's language when the toolkit's
  // catalogue of that language lies beside it, and go back to English after.
  void toolkitTextsFollowTheLanguage() {
    const QString lrelease = "/usr/lib/qt6/bin/lrelease";
    if (!QFile::exists(lrelease))
      QSKIP("lrelease is not installed");
    QTemporaryDir folder;
    QFile ts(folder.filePath("qtbase_ru.ts"));
    QVERIFY(ts.open(QIODevice::WriteOnly));
    ts.write(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
        "<TS version=\"2.1\" language=\"ru_RU\"><context><name>QPlatformTheme</name>"
        "<message><source>Cancel</source><translation>\xD0\x9E\xD1\x82\xD0\xBC\xD0\xB5"
        "\xD0\xBD\xD0\xB0</translation></message></context></TS>\n");
    ts.close();
    QCOMPARE(QProcess::execute(lrelease, {"-silent", ts.fileName()}), 0);

    TLanguageOutcome outcome;
    outcome.code = "ru";
    outcome.catalogue = folder.filePath("kovra.po").toStdString();
    QVERIFY(ui::InstallToolkitTranslation(outcome));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Отмена"));
    QVERIFY(!ui::InstallToolkitTranslation(TLanguageOutcome{}));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancel"));
  }

  // The build compiles the shipped catalogue and puts it where the built
  // program looks for it.
  void catalogueBesideTheBuiltProgram() {
    const TCatalogueSearch beside_program{std::filesystem::path(KOVRA_BINARY_DIR) / "app", "kovra",
                                          "/nonexistent"};
    const auto found = FindCatalogue(beside_program, "ru_RU.UTF-8");
    QVERIFY(found.has_value());
    QCOMPARE(found->code, std::string("ru"));
    QCOMPARE(found->path.filename().string(), std::string("kovra.mo"));
    const TCatalogue compiled = LoadCatalogueFile(found->path);
    QCOMPARE(compiled.Size(), LoadCatalogueFile(std::filesystem::path(KOVRA_SOURCE_DIR) /
                                                "locale/ru/LC_MESSAGES/kovra.po")
                                  .Size());
    QVERIFY(compiled.Find("Save"));
    QCOMPARE(*compiled.Find("Save"), std::string("Сохранить"));
  }

  // Renders the dialog under the Russian interface for a look by eye.
  void russianRendering() {
    const auto outcome =
        ApplyInterfaceLanguage("ru", TCatalogueSearch{KOVRA_SOURCE_DIR, "kovra", "/nonexistent"});
    QCOMPARE(outcome.code, std::string("ru"));
    settings_->SetLanguage("ru");
    TfrmSettings& form = Open();
    QCOMPARE(form.windowTitle(), QString("Настройки"));
    auto* pages = Child<QTabWidget>(form, "pgcSettings");
    QCOMPARE(pages->tabText(0), QString("Личные"));
    QCOMPARE(Child<QComboBox>(form, "cbxLanguage")->currentText(), QString("Русский"));
    QCOMPARE(Child<QComboBox>(form, "cbxDefaultCountry")->itemText(1), QString("Russia"));
    QCOMPARE(Child<QLabel>(form, "lblFtpURL")->text(), QString("Адрес:"));
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString folder = QString(KOVRA_BINARY_DIR) + "/screenshots";
    QDir().mkpath(folder);
    for (int i = 0; i < pages->count(); ++i) {
      pages->setCurrentIndex(i);
      if (i == 3)
        Targets()->setCurrentRow(1);
      const QString file = folder + QString("/settings_ru_%1.png").arg(i);
      QVERIFY(form.grab().save(file));
    }
  }

  void aboutBox() {
    TfrmAbout about;
    QCOMPARE(about.objectName(), QString("frmAbout"));
    QCOMPARE(about.windowTitle(), QString("About"));
    auto* title = Child<QLabel>(about, "lblAboutTitle");
    QCOMPARE(title->text(), QString("Kovra 1.5"));
    QVERIFY(title->font().bold());
    QCOMPARE(title->font().pixelSize(), 32);
    QCOMPARE(title->palette().color(QPalette::WindowText), QColor(58, 136, 222));
    QVERIFY(title->alignment() & Qt::AlignHCenter);
    QCOMPARE(Child<QLabel>(about, "lblAboutDeveloper")->text(),
             QString::fromUtf8(kovra::build::kMaker));
    QCOMPARE(Child<QLabel>(about, "lblAboutContact")->text(),
             QString::fromUtf8(kovra::build::kContact));
    QCOMPARE(Child<QLabel>(about, "lblAboutLine1")->text(), QString("Libraries used:"));
    QStringList credits;
    for (int line = 2; auto* label = about.findChild<QLabel*>(QString("lblAboutLine%1").arg(line));
         ++line)
      credits << label->text();
    for (const char* used : {"Qt", "libjpeg-turbo", "libxml2", "libcurl", "OpenSSL", "Tango"}) {
      const auto hit = std::find_if(credits.begin(), credits.end(),
                                    [&](const QString& c) { return c.startsWith(used); });
      QVERIFY2(hit != credits.end(), used);
      QVERIFY2(hit->contains("://"), qPrintable(*hit));
    }

    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QVERIFY(about.width() >= title->sizeHint().width());
    QVERIFY(about.grab().save(QString(KOVRA_BINARY_DIR) + "/screenshots/about.png"));
    QTest::mouseClick(about.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    QTRY_VERIFY(!about.isVisible());
    QCOMPARE(about.result(), int(QDialog::Accepted));
  }
};

QTEST_MAIN(TestSettingsDialog)
#include "tst_settings_dialog.moc"
