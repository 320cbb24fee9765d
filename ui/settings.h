// The settings dialog: the author's identity, defaults for new metadata, the
// appearance, the upload options, the FTP upload targets and the DAM service
// account. Nothing reaches the settings until OK, which stores everything and
// writes the configuration file.
#pragma once

#include <QDialog>
#include <QIcon>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "settings/kovra_settings.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace kovra::ui {

class TfrmSettings : public QDialog {
  Q_OBJECT

 public:
  // settings: the object edited (the program's GlobalSettings); config_path:
  // the file OK writes. Everything is read by ShowIt (FillControls).
  TfrmSettings(TKovraSettings& settings, std::filesystem::path config_path,
               QWidget* parent = nullptr);
  ~TfrmSettings() override;

  // Fills every control from the settings and shows the dialog modally.
  // Returns QDialog::Accepted after a successful OK, which writes what the
  // user changed onto what the configuration file holds at that moment.
  int ShowIt();
  // The filling step of ShowIt, for callers that show the dialog themselves:
  // the settings first take what the configuration file holds now
  // (RefreshSettings), then the controls and the working copy of the targets
  // are filled from them.
  void FillControls();

  // Moves one target's details between the working copy and the detail controls.
  void ShowTargetSettings(int index);
  void SaveToTargetSettings(int index);

  // The dialog's working copy of the upload targets.
  const TKovraSiteSettingsList& Targets() const { return FTargets; }

  // Tells the user that OK could not write the configuration file; a message
  // box unless replaced (tests record the text instead).
  std::function<void(const QString& title, const QString& text)> ShowError;
  // Asks for code files to add; a file dialog unless replaced (tests give
  // the paths instead).
  std::function<QStringList()> ChooseCodeFiles;

 private slots:
  void clbTargetsClick();
  void edTargetNameChange(const QString& text);
  void cbxSourceChange(int index);
  void btnAddTargetClick();
  void btnDeleteTargetClick();
  void btnOKClick();
  void btnCancelClick();
  void btnAddCodeFileClick();
  void btnDeleteCodeFileClick();
  void MoveCodeFile(int step);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* BuildPersonalTab();
  QWidget* BuildDefaultsTab();
  QWidget* BuildInterfaceTab();
  QWidget* BuildUploadTab();
  QWidget* BuildCodesTab();
  void UpdateCodeFileButtons();
  QGroupBox* BuildTargetsGroup();
  // The sub-folder name for uploaded files in its used form, or nullopt
  // after telling the user why it is refused.
  std::optional<std::string> CheckedUploadFolder();
  // The code delimiter typed, or nullopt after telling the user why it is
  // refused.
  std::optional<std::string> CheckedCodeDelimiter();
  // The service's proxy in its used form (empty: none), or nullopt after
  // telling the user why it is refused.
  std::optional<std::string> CheckedProxy();
  void StoreIntoSettings(std::string upload_folder, std::string code_delimiter, std::string proxy);
  void SetTargetRowsVisible(bool visible);
  // The detail edits of a target, in the order of target_labels_.
  std::array<QLineEdit*, 8> TargetEdits() const;
  // Enables the key rows for SFTP and the certificate row for FTPS.
  void cbxProtocolChange(int index);
  // True when every target's trusted certificate is empty or a fingerprint;
  // otherwise tells the user about the first that is not and shows it.
  bool CheckedFingerprints();

  TKovraSettings& settings_;
  std::filesystem::path config_path_;
  TKovraSiteSettingsList FTargets;
  int FCurrentTarget = -1;
  std::array<QIcon, 2> ilsSettings;

  QTabWidget* pgcSettings = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  // Personal
  QLineEdit* edNameEng = nullptr;
  QLineEdit* edLastNameEng = nullptr;
  QLineEdit* edNameNat = nullptr;
  QLineEdit* edLastNameNat = nullptr;
  QLineEdit* edPhotocode = nullptr;
  QLabel* lblFtpNextNum = nullptr;
  QLineEdit* edFtpNextNum = nullptr;
  // Defaults
  QComboBox* cbxDefaultCountry = nullptr;
  QComboBox* cbxDefaultCategory = nullptr;
  QCheckBox* chkUseInstructions = nullptr;
  QLineEdit* edInstructionsEng = nullptr;
  QLineEdit* edInstructionsNat = nullptr;
  // Interface
  QComboBox* cbxLanguage = nullptr;
  QComboBox* cbxCheckedColor = nullptr;
  QComboBox* cbxFocusedColor = nullptr;
  QComboBox* cbxThumbnailSize = nullptr;
  QCheckBox* chkSaveThumbnails = nullptr;
  QCheckBox* chkUseTriggerSelection = nullptr;
  QCheckBox* chkReplaceDate = nullptr;
  QCheckBox* chkSpaceAsDelimiter = nullptr;
  // Upload
  QCheckBox* chkConfirmUploading = nullptr;
  QCheckBox* chkSaveUploadedFile = nullptr;
  QLineEdit* edFolderToSaveUploadedFile = nullptr;
  QListWidget* clbTargets = nullptr;
  QToolButton* btnAddTarget = nullptr;
  QToolButton* btnDeleteTarget = nullptr;
  QLabel* lblSource = nullptr;
  QComboBox* cbxSource = nullptr;
  // name, URL, port, user, password, key file, key passphrase, trusted
  // certificate; the protocol's label is lblProtocol
  std::array<QLabel*, 8> target_labels_{};
  QLabel* lblProtocol = nullptr;
  QComboBox* cbxProtocol = nullptr;
  QLineEdit* edTargetName = nullptr;
  QLineEdit* edFtpURL = nullptr;
  QLineEdit* edFtpPort = nullptr;
  QLineEdit* edFtpUser = nullptr;
  QLineEdit* edFtpPassword = nullptr;
  QLineEdit* edKeyFile = nullptr;
  QLineEdit* edKeyPassphrase = nullptr;
  QLineEdit* edCertFingerprint = nullptr;
  QCheckBox* chkZentaroInUse = nullptr;
  QLineEdit* edZentaroAddress = nullptr;
  QLineEdit* edZentaroLogin = nullptr;
  QLineEdit* edZentaroPassword = nullptr;
  QLineEdit* edZentaroProxy = nullptr;
  QCheckBox* chkZentaroEmbedIntoCollection = nullptr;
  // Codes
  QLineEdit* edCodeDelimiter = nullptr;
  QCheckBox* chkCodesCaseSensitive = nullptr;
  QListWidget* lbxCodeFiles = nullptr;
  QToolButton* btnAddCodeFile = nullptr;
  QToolButton* btnDeleteCodeFile = nullptr;
  QToolButton* btnCodeFileUp = nullptr;
  QToolButton* btnCodeFileDown = nullptr;
};

}  // namespace kovra::ui
