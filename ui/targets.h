// The target dialog of an upload: which FTP targets this upload goes to, and
// whether it goes to the Zentaro service too. It works on its own copy of the
// targets; the caller reads the outcome after OK.
#pragma once

#include <QDialog>

#include "settings/kovra_settings_items.h"

class QCheckBox;
class QListWidget;
class QPushButton;

namespace kovra::ui {

class TfrmTargets : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmTargets(QWidget* parent = nullptr);
  ~TfrmTargets() override;

  // Fills the dialog (FillIt) and shows it modally. Returns QDialog::Accepted
  // after OK; Cancel and closing the window give QDialog::Rejected.
  int ShowIt(const TKovraSiteSettingsList& targets, bool zentaro_in_use);
  // The filling step of ShowIt: copies the targets, one line per target with
  // its name, ticked when it is active; the service box takes zentaro_in_use.
  void FillIt(const TKovraSiteSettingsList& targets, bool zentaro_in_use);

  // The dialog's copy of the targets, with the active flags chosen at OK.
  const TKovraSiteSettingsList& GetTargetsList() const { return FTargets; }
  bool GetZentaroInUse() const;

 private slots:
  void btnOKClick();
  void btnCancelClick();

 private:
  TKovraSiteSettingsList FTargets;
  QListWidget* clbTargets = nullptr;
  QWidget* panZentaroInUse = nullptr;
  QCheckBox* chkZentaroInUse = nullptr;
  QWidget* panTargetsTools = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnOK = nullptr;
};

}  // namespace kovra::ui
