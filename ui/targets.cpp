/*
 * Lets the user tick where an upload goes. FillIt copies the targets into FTargets and builds one
 * list line for each; the OK handler writes the ticks back by position, so line i must stay target
 * i. Cancel leaves the active flags in the copy untouched. The service box has no such copy:
 * GetZentaroInUse reads the control itself.
 */
#include "ui/targets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/kovra_upload_protocol.h"
#include "ui/kovra_toolkit.h"
#include "ui/kovra_tr.h"

namespace kovra::ui {

namespace {

QWidget* Panel(const char* name, QWidget* parent) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(name);
  return panel;
}

}  // namespace

TfrmTargets::TfrmTargets(QWidget* parent) : QDialog(parent) {
  setObjectName("frmTargets");
  setWindowTitle(TrQ("Select upload targets"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* list_area = new QVBoxLayout;
  list_area->setContentsMargins(20, 20, 20, 5);
  clbTargets = new QListWidget(this);
  clbTargets->setObjectName("clbTargets");
  list_area->addWidget(clbTargets);
  layout->addLayout(list_area, 1);

  panZentaroInUse = Panel("panZentaroInUse", this);
  auto* service = new QHBoxLayout(panZentaroInUse);
  service->setContentsMargins(20, 0, 0, 10);
  chkZentaroInUse = new QCheckBox(TrQ("Upload to Zentaro"), panZentaroInUse);
  chkZentaroInUse->setObjectName("chkZentaroInUse");
  service->addWidget(chkZentaroInUse);
  service->addStretch(1);
  layout->addWidget(panZentaroInUse);

  panTargetsTools = Panel("panTargetsTools", this);
  panTargetsTools->setFixedHeight(40);
  auto* tools = new QHBoxLayout(panTargetsTools);
  tools->setContentsMargins(0, 0, 0, 0);
  btnCancel = new QPushButton(TrQ("Cancel"), panTargetsTools);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setFixedWidth(104);
  btnOK = new QPushButton(TrQ("OK"), panTargetsTools);
  btnOK->setObjectName("btnOK");
  // Enter presses the default button and so accepts the ticks as they stand.
  btnOK->setDefault(true);
  tools->addWidget(btnCancel);
  tools->addStretch(1);
  tools->addWidget(btnOK);
  layout->addWidget(panTargetsTools);

  connect(btnOK, &QPushButton::clicked, this, &TfrmTargets::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmTargets::btnCancelClick);
  resize(320, 273);
}

TfrmTargets::~TfrmTargets() = default;

// May be called again: the copy is replaced and the list cleared first, so the number of lines
// stays FTargets.Count(), which btnOKClick relies on.
void TfrmTargets::FillIt(const TKovraSiteSettingsList& targets, bool zentaro_in_use) {
  FTargets = TKovraSiteSettingsList::CreateWithDefaultsFrom(targets);
  // Runs before the loop, so that the lines are made from the list in its final form.
  FTargets.InitValueIfEmpty();
  clbTargets->clear();
  for (int i = 0; i < FTargets.Count(); ++i) {
    // A secure protocol is named beside the target; plain FTP, which every
    // older target uses, is not.
    const TKovraSiteSettings& target = FTargets.Items(i);
    const auto protocol = ProtocolOfName(target.UploadProtocol);
    QString text = ToQString(target.UploadName);
    // An unknown protocol name gives an empty result, which also differs from Ftp, and the stored
    // name is then shown as it is: a target "Press" with the unknown protocol "abc" reads "Press
    // (abc)".
    if (protocol != TUploadProtocol::Ftp)
      text +=
          " (" +
          (protocol ? ToQString(ProtocolCaption(*protocol)) : ToQString(target.UploadProtocol)) +
          ")";
    // Given the list as its parent, the item appends itself, and the list owns it.
    auto* item = new QListWidgetItem(text, clbTargets);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(FTargets.Items(i).UploadActive ? Qt::Checked : Qt::Unchecked);
  }
  // Shown whether or not the author has set the service up.
  chkZentaroInUse->setChecked(zentaro_in_use);
}

int TfrmTargets::ShowIt(const TKovraSiteSettingsList& targets, bool zentaro_in_use) {
  FillIt(targets, zentaro_in_use);
  return exec();
}

// Gives the present state of the box, which Cancel does not undo, so it counts only after OK.
bool TfrmTargets::GetZentaroInUse() const {
  return chkZentaroInUse->isChecked();
}

void TfrmTargets::btnOKClick() {
  // Unticked lines are written too, so removing a tick makes the target inactive. The flags are
  // stored before accept ends exec, because the caller reads them after that.
  for (int i = 0; i < FTargets.Count(); ++i)
    FTargets.Items(i).UploadActive = clbTargets->item(i)->checkState() == Qt::Checked;
  accept();
}

void TfrmTargets::btnCancelClick() {
  reject();
}

}  // namespace kovra::ui
