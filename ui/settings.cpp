/*
 * Builds the settings dialog, fills its controls from the settings and stores them back when the
 * user confirms. ShowIt runs FillControls, which copies the upload targets into FTargets; the
 * target edits work on that copy, and FCurrentTarget tells which entry they show. List rows and
 * FTargets entries must keep the same order, because the row number is the index into both. OK
 * first runs the checks that can refuse a value, then moves the controls into settings_ and saves
 * them to config_path_. Cancel closes the dialog without storing.
 */
#include "ui/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "model/kovra_utils.h"
#include "settings/kovra_fingerprint.h"
#include "settings/kovra_lists.h"
#include "settings/kovra_settings_description.h"
#include "settings/kovra_settings_rules.h"
#include "settings/kovra_upload_protocol.h"
#include "ui/kovra_combo_fill.h"
#include "ui/kovra_toolkit.h"
#include "ui/kovra_tr.h"

namespace kovra::ui {

namespace {

// Returns the pointer with its own type, so a widget can be created, named and assigned in one
// expression. The names are more than labels: the checks behind OK find the pages "tabCodes" and
// "tabUpload" by them.
template <typename W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

QLineEdit* MakeEdit(const char* name) {
  return Named(new QLineEdit, name);
}

// A password edit shows one "*" per character.
QLineEdit* MakePasswordEdit(const char* name) {
  QLineEdit* edit = MakeEdit(name);
  edit->setEchoMode(QLineEdit::Password);
  // The echo mode alone would leave the masking character to the widget style; the style sheet
  // property takes it as a character code.
  edit->setStyleSheet("lineedit-password-character: 42");
  return edit;
}

// The text is given in English and translated here, so callers pass the untranslated literal. The
// buddy must exist before its label, which is why the edits are created first in each page.
QLabel* MakeLabel(const char* name, const char* english, QWidget* buddy) {
  auto* label = Named(new QLabel(TrQ(english)), name);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setBuddy(buddy);
  return label;
}

// The form is made without a parent; the group, page or outer layout that takes it becomes its
// owner. Fields widen with the dialog unless they have a fixed width, as the code delimiter edit
// has.
QFormLayout* MakeForm() {
  auto* form = new QFormLayout;
  form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  return form;
}

// With typing the user may enter a text that is not in the list. NoInsert keeps Enter from adding
// that text as a new item, so the item indexes still match what the list was filled with.
QComboBox* MakeList(const char* name, bool typing = false) {
  auto* combo = Named(new QComboBox, name);
  combo->setEditable(typing);
  if (typing)
    combo->setInsertPolicy(QComboBox::NoInsert);
  return combo;
}

struct TNamedColor {
  const char* name;
  // Blue is in the high byte and red in the low one: Red is 0x0000FF and Blue 0xFF0000, the
  // reverse of the usual RGB notation. ToQColor does the conversion for drawing.
  TColor color;
};
// The sixteen standard colours a colour box offers.
constexpr TNamedColor kStandardColors[] = {
    {"Black", 0x000000},  {"Maroon", 0x000080},  {"Green", 0x008000}, {"Olive", 0x008080},
    {"Navy", 0x800000},   {"Purple", 0x800080},  {"Teal", 0x808000},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},     {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},  {"White", 0xFFFFFF},
};

// A 16 x 16 square of the colour with a black outline, so that White can be seen on a white list.
// drawRect takes 15, not 16, because a one pixel pen draws the right and bottom edges at x + width
// and y + height.
QIcon Swatch(TColor color) {
  QPixmap pixmap(16, 16);
  pixmap.fill(ToQColor(color));
  QPainter painter(&pixmap);
  painter.setPen(Qt::black);
  painter.drawRect(0, 0, 15, 15);
  return QIcon(pixmap);
}

// Fills a colour box with the standard colours and selects color; a colour
// outside them is offered as one more item, so that OK keeps it.
void FillColorBox(QComboBox* combo, TColor color) {
  // Clearing first also drops the custom item of an earlier fill, so at most one is ever offered.
  combo->clear();
  for (const auto& c : kStandardColors)
    combo->addItem(Swatch(c.color), TrQ(c.name), c.color);
  // Each item carries its colour as data, and that is what is searched, not the translated name.
  // For 0x123456 nothing is found: the colour is added after the sixteen standard ones and index
  // 16 is selected.
  int index = combo->findData(color);
  if (index < 0) {
    combo->addItem(Swatch(color), TrQ("Custom"), color);
    index = combo->count() - 1;
  }
  combo->setCurrentIndex(index);
}

// Reads back the data FillColorBox stored with the item. With nothing selected the caller's
// fallback is returned, so a colour is not turned into 0, which is Black.
TColor SelectedColor(const QComboBox* combo, TColor fallback) {
  return combo->currentIndex() < 0 ? fallback : combo->currentData().toInt();
}

// The add and delete pictures of the target buttons.
QIcon SignIcon(bool plus) {
  QPixmap pixmap(16, 16);
  // A new pixmap has undefined contents, so it has to be filled before the lines are drawn.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(QPen(QColor(40, 40, 40), 2));
  painter.drawLine(3, 8, 13, 8);
  if (plus)
    painter.drawLine(8, 3, 8, 13);
  return QIcon(pixmap);
}

}  // namespace

// Creates the controls but leaves the values to FillControls, so a dialog that is shown again
// starts from the current settings and not from those at construction.
TfrmSettings::TfrmSettings(TKovraSettings& settings, std::filesystem::path config_path,
                           QWidget* parent)
    : QDialog(parent), settings_(settings), config_path_(std::move(config_path)) {
  setObjectName("frmSettings");
  setWindowTitle(TrQ("Settings"));
  // Has to come before the pages are built: BuildCodesTab and BuildTargetsGroup take the plus
  // picture from index 0 and the minus picture from index 1.
  ilsSettings = {SignIcon(true), SignIcon(false)};
  // Messages and the file choice go through callable members, so the handlers do not depend on a
  // particular dialog box. Both callables capture this and must not be used after the dialog is
  // gone.
  ShowError = [this](const QString& title, const QString& text) {
    QMessageBox::critical(this, title, text);
  };
  ChooseCodeFiles = [this] {
    // Gives an empty list when the user cancels, and then btnAddCodeFileClick adds nothing.
    return QFileDialog::getOpenFileNames(this, TrQ("Add code files"), QString(),
                                         TrQ("Code files (*.txt);;All files (*)"));
  };

  pgcSettings = Named(new QTabWidget, "pgcSettings");
  pgcSettings->addTab(BuildPersonalTab(), TrQ("Personal"));
  pgcSettings->addTab(BuildDefaultsTab(), TrQ("Defaults"));
  pgcSettings->addTab(BuildInterfaceTab(), TrQ("Interface"));
  // The upload page holds more rows than the dialog's starting size shows
  // once a secure target's details are there: it scrolls rather than
  // squeezing every row to a sliver.
  auto* upload_page = Named(new QScrollArea, "tabUpload");
  upload_page->setFrameShape(QFrame::NoFrame);
  // Without this the page would keep its own preferred size inside the scroll area and not follow
  // the width of the dialog.
  upload_page->setWidgetResizable(true);
  upload_page->setWidget(BuildUploadTab());
  pgcSettings->addTab(upload_page, TrQ("Upload"));
  pgcSettings->addTab(BuildCodesTab(), TrQ("Codes"));

  btnCancel = Named(new QPushButton(TrQ("Cancel")), "btnCancel");
  btnOK = Named(new QPushButton(TrQ("OK")), "btnOK");
  btnOK->setDefault(true);
  connect(btnOK, &QPushButton::clicked, this, &TfrmSettings::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmSettings::btnCancelClick);
  auto* bar = new QHBoxLayout;
  bar->addWidget(btnCancel);
  bar->addStretch();
  bar->addWidget(btnOK);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pgcSettings);
  layout->addLayout(bar);

  resize(600, 595);
  setMinimumSize(600, 595);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Centres the dialog in the free area of the primary screen: with 1920 x 1040 free at (0, 0)
    // the 600 x 595 window is moved to (660, 222).
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

TfrmSettings::~TfrmSettings() = default;

QWidget* TfrmSettings::BuildPersonalTab() {
  auto* tab = Named(new QWidget, "tabPersonal");
  auto* layout = new QVBoxLayout(tab);

  // Both author groups have the same two rows and differ in names and in the members they set. The
  // edits are passed as references to pointers, so the lambda assigns the dialog's members and not
  // copies of them.
  auto author_group = [&](const char* name, const char* caption, QLineEdit*& first,
                          QLineEdit*& last, const char* first_name, const char* last_name,
                          const char* first_label, const char* last_label) {
    auto* group = Named(new QGroupBox(TrQ(caption)), name);
    auto* form = MakeForm();
    first = MakeEdit(first_name);
    last = MakeEdit(last_name);
    form->addRow(MakeLabel(first_label, "Name:", first), first);
    form->addRow(MakeLabel(last_label, "Last name:", last), last);
    group->setLayout(form);
    layout->addWidget(group);
  };
  author_group("gbxAuthorEng", "Author in english", edNameEng, edLastNameEng, "edNameEng",
               "edLastNameEng", "lblNameEng", "lblLastNameEng");
  author_group("gbxAuthorNat", "Author in national language", edNameNat, edLastNameNat, "edNameNat",
               "edLastNameNat", "lblNameNat", "lblLastNameNat");

  auto* upload = Named(new QGroupBox(TrQ("Upload settings")), "gbxUpload");
  auto* form = MakeForm();
  edPhotocode = MakeEdit("edPhotocode");
  edFtpNextNum = MakeEdit("edFtpNextNum");
  // Kept as a member, unlike the other label of this group, because FillControls hides it together
  // with its edit outside admin mode.
  lblFtpNextNum = MakeLabel("lblFtpNextNum", "Next number:", edFtpNextNum);
  form->addRow(MakeLabel("lblPhotocode", "Photocode:", edPhotocode), edPhotocode);
  form->addRow(lblFtpNextNum, edFtpNextNum);
  upload->setLayout(form);
  layout->addWidget(upload);
  layout->addStretch();
  return tab;
}

QWidget* TfrmSettings::BuildDefaultsTab() {
  auto* tab = Named(new QWidget, "tabDefaults");
  auto* form = MakeForm();
  // The two lists stay empty here. FillControls fills them from the settings each time the dialog
  // is opened.
  cbxDefaultCountry = MakeList("cbxDefaultCountry");
  cbxDefaultCategory = MakeList("cbxDefaultCategory");
  chkUseInstructions = Named(new QCheckBox(TrQ("Fill Instructions fields")), "chkUseInstructions");
  edInstructionsEng = MakeEdit("edInstructionsEng");
  edInstructionsNat = MakeEdit("edInstructionsNat");
  form->addRow(MakeLabel("lblDefaultCountry", "Country:", cbxDefaultCountry), cbxDefaultCountry);
  form->addRow(MakeLabel("lblDefaultCategory", "Category:", cbxDefaultCategory),
               cbxDefaultCategory);
  // An empty label puts the check box in the field column, in line with the edits.
  form->addRow(QString(), chkUseInstructions);
  form->addRow(MakeLabel("lblInstructionsEng", "Instructions in english:", edInstructionsEng),
               edInstructionsEng);
  form->addRow(
      MakeLabel("lblInstructionsNat", "Instructions in national language:", edInstructionsNat),
      edInstructionsNat);
  auto* layout = new QVBoxLayout(tab);
  layout->addLayout(form);
  layout->addStretch();
  return tab;
}

QWidget* TfrmSettings::BuildInterfaceTab() {
  auto* tab = Named(new QWidget, "tabInterface");
  auto* form = MakeForm();
  cbxLanguage = MakeList("cbxLanguage");
  cbxCheckedColor = MakeList("cbxCheckedColor");
  cbxFocusedColor = MakeList("cbxFocusedColor");
  // The one list that accepts typed text. StoreIntoSettings therefore reads both its index and its
  // text.
  cbxThumbnailSize = MakeList("cbxThumbnailSize", true);
  form->addRow(MakeLabel("lblLanguage", "Language:", cbxLanguage), cbxLanguage);
  form->addRow(MakeLabel("lblCheckedColor", "Checked color:", cbxCheckedColor), cbxCheckedColor);
  form->addRow(MakeLabel("lblFocusedColor", "Focused color:", cbxFocusedColor), cbxFocusedColor);
  form->addRow(MakeLabel("lblThumbnailSize", "Thumbnail size:", cbxThumbnailSize),
               cbxThumbnailSize);
  chkSaveThumbnails =
      Named(new QCheckBox(TrQ("Save generated thumbnails into image file")), "chkSaveThumbnails");
  chkUseTriggerSelection =
      Named(new QCheckBox(TrQ("Use \"checkbox\" style selection")), "chkUseTriggerSelection");
  chkReplaceDate = Named(new QCheckBox(TrQ("Replace date created on paste")), "chkReplaceDate");
  chkSpaceAsDelimiter =
      Named(new QCheckBox(TrQ("Use space as keywords delimiter")), "chkSpaceAsDelimiter");
  for (QCheckBox* check :
       {chkSaveThumbnails, chkUseTriggerSelection, chkReplaceDate, chkSpaceAsDelimiter})
    form->addRow(QString(), check);
  auto* layout = new QVBoxLayout(tab);
  layout->addLayout(form);
  layout->addStretch();
  return tab;
}

QWidget* TfrmSettings::BuildCodesTab() {
  auto* tab = Named(new QWidget, "tabCodes");
  auto* layout = new QVBoxLayout(tab);
  auto* form = MakeForm();
  edCodeDelimiter = MakeEdit("edCodeDelimiter");
  // Limits the length only. Whether the text is acceptable as a delimiter is decided by
  // CheckedCodeDelimiter when OK is pressed.
  edCodeDelimiter->setMaxLength(1);
  edCodeDelimiter->setFixedWidth(40);
  form->addRow(MakeLabel("lblCodeDelimiter", "Code delimiter:", edCodeDelimiter), edCodeDelimiter);
  chkCodesCaseSensitive =
      Named(new QCheckBox(TrQ("Codes are case-sensitive")), "chkCodesCaseSensitive");
  form->addRow(QString(), chkCodesCaseSensitive);
  layout->addLayout(form);

  auto* files = Named(new QGroupBox(TrQ("Code files, searched in this order")), "gbxCodeFiles");
  auto* files_layout = new QVBoxLayout(files);
  lbxCodeFiles = Named(new QListWidget, "lbxCodeFiles");
  files_layout->addWidget(lbxCodeFiles, 1);
  auto* buttons = new QHBoxLayout;
  // Adds each button to the row as it is made, so the order of the calls below is the order on
  // screen. The hint is translated here.
  auto button = [&](const char* name, const char* hint) {
    auto* b = Named(new QToolButton, name);
    b->setAutoRaise(true);
    b->setToolTip(TrQ(hint));
    buttons->addWidget(b);
    return b;
  };
  btnAddCodeFile = button("btnAddCodeFile", N_("Add code files"));
  btnAddCodeFile->setIcon(ilsSettings[0]);
  btnDeleteCodeFile = button("btnDeleteCodeFile", N_("Remove the code file"));
  btnDeleteCodeFile->setIcon(ilsSettings[1]);
  btnCodeFileUp = button("btnCodeFileUp", N_("Search the code file earlier"));
  btnCodeFileUp->setArrowType(Qt::UpArrow);
  btnCodeFileDown = button("btnCodeFileDown", N_("Search the code file later"));
  btnCodeFileDown->setArrowType(Qt::DownArrow);
  buttons->addStretch();
  files_layout->addLayout(buttons);
  layout->addWidget(files, 1);

  connect(btnAddCodeFile, &QToolButton::clicked, this, &TfrmSettings::btnAddCodeFileClick);
  connect(btnDeleteCodeFile, &QToolButton::clicked, this, &TfrmSettings::btnDeleteCodeFileClick);
  connect(btnCodeFileUp, &QToolButton::clicked, this, [this] { MoveCodeFile(-1); });
  connect(btnCodeFileDown, &QToolButton::clicked, this, [this] { MoveCodeFile(1); });
  // Selecting another row changes which moves are possible, so the buttons follow the selection.
  // Handlers that change the number of rows also call UpdateCodeFileButtons themselves, since the
  // row number can stay the same while the count changes.
  connect(lbxCodeFiles, &QListWidget::currentRowChanged, this, [this] { UpdateCodeFileButtons(); });
  return tab;
}

// The current row is -1 when nothing is selected, which disables all three buttons. For row 0 of
// two files, deleting and moving down are possible but moving up is not; for a single file only
// deleting is.
void TfrmSettings::UpdateCodeFileButtons() {
  const int row = lbxCodeFiles->currentRow();
  btnDeleteCodeFile->setEnabled(row >= 0);
  btnCodeFileUp->setEnabled(row > 0);
  btnCodeFileDown->setEnabled(row >= 0 && row + 1 < lbxCodeFiles->count());
}

void TfrmSettings::btnAddCodeFileClick() {
  // The list is searched again for each path, so a path chosen twice in one go is also added just
  // once.
  for (const QString& path : ChooseCodeFiles()) {
    // A path holding a line break cannot be stored; none of the file
    // dialog's can, and the list takes each file once.
    if (path.isEmpty() || path.contains('\n') || path.contains('\r') ||
        !lbxCodeFiles->findItems(path, Qt::MatchExactly).isEmpty())
      continue;
    lbxCodeFiles->addItem(path);
    // Selects the file just added, so after several additions the last one is current and can be
    // moved at once.
    lbxCodeFiles->setCurrentRow(lbxCodeFiles->count() - 1);
  }
  UpdateCodeFileButtons();
}

void TfrmSettings::btnDeleteCodeFileClick() {
  const int row = lbxCodeFiles->currentRow();
  if (row < 0)
    return;
  // takeItem hands the item over to the caller, so it must be deleted here.
  delete lbxCodeFiles->takeItem(row);
  // Selects the file that moved into the gap, or the new last one. Deleting row 2 of three gives
  // min(2, 1) = 1; deleting the only file gives min(0, -1) = -1, no selection.
  lbxCodeFiles->setCurrentRow(std::min(row, lbxCodeFiles->count() - 1));
  UpdateCodeFileButtons();
}

// Moves the current file by step rows, -1 for up and 1 for down. The order matters because it is
// the order in which the files are searched. Without a selection, or at either end of the list,
// nothing happens.
void TfrmSettings::MoveCodeFile(int step) {
  const int row = lbxCodeFiles->currentRow();
  const int to = row + step;
  if (row < 0 || to < 0 || to >= lbxCodeFiles->count())
    return;
  QListWidgetItem* item = lbxCodeFiles->takeItem(row);
  // The target row needs no correction for the item taken out. With files A, B, C and B moved
  // down, row is 1 and to is 2; after the take the list is A, C, and inserting at 2 gives A, C, B.
  lbxCodeFiles->insertItem(to, item);
  // Taking the item out moved the selection to another row; this puts it back on the moved file,
  // so repeated clicks keep moving the same one.
  lbxCodeFiles->setCurrentRow(to);
  UpdateCodeFileButtons();
}

QWidget* TfrmSettings::BuildUploadTab() {
  // The inner widget of the scroll area. The name "tabUpload" belongs to the scroll area, because
  // that is the page the tab widget knows and the one the checks must select.
  auto* tab = Named(new QWidget, "pnlUpload");
  auto* layout = new QVBoxLayout(tab);

  auto* saved = Named(new QGroupBox(TrQ("Settings for uploaded images")), "gbxSaveUploaded");
  auto* saved_form = MakeForm();
  chkConfirmUploading =
      Named(new QCheckBox(TrQ("Ask confirmation before uploading")), "chkConfirmUploading");
  chkSaveUploadedFile = Named(new QCheckBox(TrQ("Save uploaded files")), "chkSaveUploadedFile");
  edFolderToSaveUploadedFile = MakeEdit("edFolderToSaveUploadedFile");
  // The check boxes take the whole width: the long label of the folder edit
  // would leave them too little room.
  saved_form->addRow(chkConfirmUploading);
  saved_form->addRow(chkSaveUploadedFile);
  saved_form->addRow(
      MakeLabel("lblFolderToSaveUploadedFile",
                "Name of subfolder to save uploaded files:", edFolderToSaveUploadedFile),
      edFolderToSaveUploadedFile);
  saved->setLayout(saved_form);
  layout->addWidget(saved);

  // The stretch gives spare height to the targets, whose list gains from it, and not to the groups
  // of fixed rows.
  layout->addWidget(BuildTargetsGroup(), 1);

  auto* zentaro = Named(new QGroupBox(TrQ("Zentaro settings")), "gbxZentaro");
  auto* zentaro_form = MakeForm();
  chkZentaroInUse = Named(new QCheckBox(TrQ("Upload to Zentaro")), "chkZentaroInUse");
  edZentaroAddress = MakeEdit("edZentaroAddress");
  edZentaroLogin = MakeEdit("edZentaroLogin");
  edZentaroPassword = MakePasswordEdit("edZentaroPassword");
  chkZentaroEmbedIntoCollection =
      Named(new QCheckBox(TrQ("Embed into collection")), "chkZentaroEmbedIntoCollection");
  zentaro_form->addRow(QString(), chkZentaroInUse);
  zentaro_form->addRow(MakeLabel("lblZentaroAddress", "URL:", edZentaroAddress), edZentaroAddress);
  zentaro_form->addRow(MakeLabel("lblZentaroLogin", "Login:", edZentaroLogin), edZentaroLogin);
  zentaro_form->addRow(MakeLabel("lblZentaroPassword", "Password:", edZentaroPassword),
                       edZentaroPassword);
  edZentaroProxy = MakeEdit("edZentaroProxy");
  edZentaroProxy->setPlaceholderText(TrQ("Empty: the service is reached directly."));
  zentaro_form->addRow(MakeLabel("lblZentaroProxy", "Proxy:", edZentaroProxy), edZentaroProxy);
  zentaro_form->addRow(QString(), chkZentaroEmbedIntoCollection);
  zentaro->setLayout(zentaro_form);
  layout->addWidget(zentaro);
  return tab;
}

// Lays out the list of targets on the left and the edits of the selected one on the right. There
// is one set of edits for all targets, so ShowTargetSettings and SaveToTargetSettings carry the
// values between them and FTargets.
QGroupBox* TfrmSettings::BuildTargetsGroup() {
  auto* group = Named(new QGroupBox(TrQ("Ftp server settings")), "gbxFtp");

  clbTargets = Named(new QListWidget, "clbTargets");
  btnAddTarget = Named(new QToolButton, "btnAddTarget");
  btnAddTarget->setIcon(ilsSettings[0]);
  btnAddTarget->setToolTip(TrQ("Add target"));
  btnAddTarget->setAutoRaise(true);
  btnDeleteTarget = Named(new QToolButton, "btnDeleteTarget");
  btnDeleteTarget->setIcon(ilsSettings[1]);
  btnDeleteTarget->setToolTip(TrQ("Delete target"));
  btnDeleteTarget->setAutoRaise(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnAddTarget);
  buttons->addWidget(btnDeleteTarget);
  buttons->addStretch();
  auto* left = new QVBoxLayout;
  left->addWidget(clbTargets);
  left->addLayout(buttons);

  cbxSource = MakeList("cbxSource");
  lblSource = MakeLabel("lblSource", "Source:", cbxSource);
  edTargetName = MakeEdit("edTargetName");
  edFtpURL = MakeEdit("edFtpURL");
  edFtpPort = MakeEdit("edFtpPort");
  edFtpUser = MakeEdit("edFtpUser");
  edFtpPassword = MakePasswordEdit("edFtpPassword");
  cbxProtocol = MakeList("cbxProtocol");
  // The items must stay in the order of kUploadProtocols: cbxProtocolChange and
  // SaveToTargetSettings use the item index as an index into that array. ShowTargetSettings goes
  // the other way with the numeric value of the enumerator, so the enumerators have to follow the
  // same order.
  for (const TUploadProtocol protocol : kUploadProtocols)
    cbxProtocol->addItem(ToQString(ProtocolCaption(protocol)));
  lblProtocol = MakeLabel("lblProtocol", "Protocol:", cbxProtocol);
  edKeyFile = MakeEdit("edKeyFile");
  edKeyPassphrase = MakePasswordEdit("edKeyPassphrase");
  edCertFingerprint = MakeEdit("edCertFingerprint");
  edCertFingerprint->setToolTip(
      TrQ("The SHA-256 fingerprint of the one certificate trusted for this target; empty to "
          "trust what this computer trusts"));
  // Must match TargetEdits entry by entry, because the rows below pair them by index.
  // cbxProtocolChange also relies on the positions: 5 and 6 are the key file and its passphrase, 7
  // is the certificate.
  target_labels_ = {MakeLabel("lblTargetName", "Name:", edTargetName),
                    MakeLabel("lblFtpURL", "URL:", edFtpURL),
                    MakeLabel("lblFtpPort", "Port:", edFtpPort),
                    MakeLabel("lblFtpUser", "User:", edFtpUser),
                    MakeLabel("lblFtpPassword", "Password:", edFtpPassword),
                    MakeLabel("lblKeyFile", "Key file:", edKeyFile),
                    MakeLabel("lblKeyPassphrase", "Key passphrase:", edKeyPassphrase),
                    MakeLabel("lblCertFingerprint", "Trusted certificate:", edCertFingerprint)};
  auto* right = MakeForm();
  right->addRow(lblSource, cbxSource);
  const auto edits = TargetEdits();
  // The first two rows are the name and the URL; the protocol is placed after them, and the loop
  // below goes on with the port at index 2.
  for (std::size_t i = 0; i < 2; ++i)
    right->addRow(target_labels_[i], edits[i]);
  right->addRow(lblProtocol, cbxProtocol);
  for (std::size_t i = 2; i < edits.size(); ++i)
    right->addRow(target_labels_[i], edits[i]);

  auto* layout = new QHBoxLayout(group);
  layout->addLayout(left, 1);
  layout->addLayout(right, 2);

  // Connected only now, when all widgets exist. Adding the first protocol above already changes
  // the current index of its list, and cbxProtocolChange would then have used labels that were not
  // made yet.
  connect(clbTargets, &QListWidget::currentRowChanged, this, &TfrmSettings::clbTargetsClick);
  connect(edTargetName, &QLineEdit::textChanged, this, &TfrmSettings::edTargetNameChange);
  connect(cbxSource, &QComboBox::currentIndexChanged, this, &TfrmSettings::cbxSourceChange);
  connect(cbxProtocol, &QComboBox::currentIndexChanged, this, &TfrmSettings::cbxProtocolChange);
  connect(btnAddTarget, &QToolButton::clicked, this, &TfrmSettings::btnAddTargetClick);
  connect(btnDeleteTarget, &QToolButton::clicked, this, &TfrmSettings::btnDeleteTargetClick);
  return group;
}

// Fills the controls anew on each call, so edits left from a cancelled showing do not come back.
// Returns the result of exec, which is Accepted only after btnOKClick has saved the settings.
int TfrmSettings::ShowIt() {
  FillControls();
  return exec();
}

// Copies the settings into the controls. The targets go through FTargets, so editing, adding or
// deleting one does not touch settings_ before OK.
void TfrmSettings::FillControls() {
  // What kovra-cli or another window wrote since the program started is
  // shown, and what the user leaves alone here is not written back.
  RefreshSettings(settings_, config_path_);
  FTargets = TKovraSiteSettingsList::CreateWithDefaultsFrom(settings_.UploadSettingsList());
  FTargets.InitValueIfEmpty();

  // The sources are in the order of SourcesArray, which SaveToTargetSettings needs to turn the
  // chosen index back into a code.
  FillComboBox(*cbxSource, SourcesArray);

  {
    // Without the blocker, clearing and filling the list would run clbTargetsClick, which writes
    // the edits to the entry FCurrentTarget names. The edits still hold values of the previous
    // showing then and would overwrite a freshly loaded target.
    const QSignalBlocker blocker(clbTargets);
    clbTargets->clear();
    for (int i = 0; i < FTargets.Count(); ++i) {
      auto* item = new QListWidgetItem(ToQString(FTargets.Items(i).UploadName), clbTargets);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      // The tick stands for UploadActive. It is not copied to FTargets when clicked;
      // StoreIntoSettings reads it from the items.
      item->setCheckState(FTargets.Items(i).UploadActive ? Qt::Checked : Qt::Unchecked);
    }
    clbTargets->setCurrentRow(FTargets.Count() > 0 ? 0 : -1);
  }
  // The list's signal was blocked, so the current target is set and shown by hand. With no targets
  // it is -1 and ShowTargetSettings hides the rows.
  FCurrentTarget = clbTargets->currentRow();
  ShowTargetSettings(FCurrentTarget);

  const TKovraAuthorSettings& author = settings_.AuthorSettingsList().Items(0);
  edFtpNextNum->setText(QString::number(author.DailyCounter));
  edNameEng->setText(ToQString(author.AuthorNameEng));
  edLastNameEng->setText(ToQString(author.AuthorFamilyEng));
  edNameNat->setText(ToQString(author.AuthorNameNat));
  edLastNameNat->setText(ToQString(author.AuthorFamilyNat));
  edPhotocode->setText(ToQString(author.Photocode));
  chkZentaroInUse->setChecked(author.ZentaroInUse);
  edZentaroAddress->setText(ToQString(author.ZentaroAddress));
  edZentaroLogin->setText(ToQString(author.ZentaroLogin));
  edZentaroPassword->setText(ToQString(author.ZentaroPassword));
  chkZentaroEmbedIntoCollection->setChecked(author.ZentaroEmbedIntoCollection);

  TComboList languages = kovra::FillComboBox(LanguagesArray);
  // The settings hold the language as a code, while the box shows names. StoreIntoSettings makes
  // the way back with LanguageCodeOfName.
  languages.Selected = LanguageIndexOfCode(settings_.Language());
  ApplyComboList(*cbxLanguage, languages);

  FillCategoryList(settings_, *cbxDefaultCategory);
  FillCountryList(settings_, *cbxDefaultCountry);

  chkUseInstructions->setChecked(settings_.UseDefaultInstructions());
  edInstructionsEng->setText(ToQString(settings_.DefaultInstructionsEng()));
  edInstructionsNat->setText(ToQString(settings_.DefaultInstructionsNat()));
  FillColorBox(cbxCheckedColor, settings_.CheckedColor());
  FillColorBox(cbxFocusedColor, settings_.FocusedColor());
  FillThumbSizesList(*cbxThumbnailSize, settings_.ThumbHeight(), settings_.ThumbWidth());
  chkSaveThumbnails->setChecked(settings_.SaveThumb());
  chkUseTriggerSelection->setChecked(settings_.UseTriggerSelection());
  chkReplaceDate->setChecked(settings_.ReplaceDate());
  chkSpaceAsDelimiter->setChecked(settings_.SpaceAsDelimiter());
  chkConfirmUploading->setChecked(settings_.ConfirmUploading());
  chkSaveUploadedFile->setChecked(settings_.SaveUploadedFile());
  edFolderToSaveUploadedFile->setText(ToQString(settings_.FolderToSaveUploadedFile()));
  edZentaroProxy->setText(ToQString(settings_.ZentaroProxy()));
  edCodeDelimiter->setText(ToQString(settings_.CodeDelimiter()));
  chkCodesCaseSensitive->setChecked(settings_.CodesCaseSensitive());
  lbxCodeFiles->clear();
  for (const std::string& path : settings_.CodeFiles())
    lbxCodeFiles->addItem(ToQString(path));
  // An empty list keeps row -1 and sends no signal, so the buttons are updated explicitly
  // afterwards.
  lbxCodeFiles->setCurrentRow(lbxCodeFiles->count() > 0 ? 0 : -1);
  UpdateCodeFileButtons();

  // The counter is still filled when hidden, so OK writes it back unchanged.
  const bool admin = CheckAdminMode();
  lblFtpNextNum->setVisible(admin);
  edFtpNextNum->setVisible(admin);
}

// The dialog opens on the first page whenever it is shown, whichever page was left open last. The
// base class still has to get the event, since QDialog does its own work there.
void TfrmSettings::showEvent(QShowEvent* event) {
  pgcSettings->setCurrentIndex(0);
  QDialog::showEvent(event);
}

// The one place that fixes the order of the target edits. A new edit has to be added here and to
// target_labels_ at the same position, and the fixed indexes in cbxProtocolChange must still be
// right.
std::array<QLineEdit*, 8> TfrmSettings::TargetEdits() const {
  return {edTargetName,  edFtpURL,  edFtpPort,       edFtpUser,
          edFtpPassword, edKeyFile, edKeyPassphrase, edCertFingerprint};
}

// Hides or shows the labels, the edits and the protocol row together. The source row is not
// included, because it stays visible for the agency target.
void TfrmSettings::SetTargetRowsVisible(bool visible) {
  for (QLabel* label : target_labels_)
    label->setVisible(visible);
  for (QLineEdit* edit : TargetEdits())
    edit->setVisible(visible);
  lblProtocol->setVisible(visible);
  cbxProtocol->setVisible(visible);
}

// Enables the key fields for Sftp only and the certificate for the protocols that use TLS. With
// index -1, no protocol chosen, all of them are disabled, and the test index >= 0 keeps the array
// from being read. Disabled edits keep their text, so switching the protocol back and forth loses
// nothing.
void TfrmSettings::cbxProtocolChange(int index) {
  const bool sftp = index == static_cast<int>(TUploadProtocol::Sftp);
  const bool tls = index >= 0 && UsesTls(kUploadProtocols[static_cast<std::size_t>(index)]);
  for (QWidget* widget :
       {static_cast<QWidget*>(edKeyFile), static_cast<QWidget*>(edKeyPassphrase),
        static_cast<QWidget*>(target_labels_[5]), static_cast<QWidget*>(target_labels_[6])})
    widget->setEnabled(sftp);
  edCertFingerprint->setEnabled(tls);
  target_labels_[7]->setEnabled(tls);
}

// Loads the entry at index into the edits, or empties and hides them when there is no such entry.
// It does not save what the edits held before; callers do that first where it must be kept.
void TfrmSettings::ShowTargetSettings(int index) {
  // A target without a name would otherwise get one just by being shown: selecting its source
  // below would run cbxSourceChange, which fills an empty name with the source's caption.
  const QSignalBlocker source_blocker(cbxSource);
  if (index < 0 || index >= FTargets.Count()) {
    for (QLineEdit* edit : TargetEdits())
      edit->clear();
    cbxProtocol->setCurrentIndex(0);
    cbxSource->setCurrentIndex(-1);
    SetTargetRowsVisible(false);
    lblSource->setVisible(false);
    cbxSource->setVisible(false);
    btnDeleteTarget->setEnabled(false);
    return;
  }
  const TKovraSiteSettings& target = FTargets.Items(index);
  // This sends textChanged, and edTargetNameChange writes the name to the current row of the list.
  // The row must therefore already be that of the target being loaded, as it is in all callers.
  edTargetName->setText(ToQString(target.UploadName));
  edFtpURL->setText(ToQString(target.UploadUrl));
  edFtpPort->setText(ToQString(target.UploadPort));
  edFtpUser->setText(ToQString(target.UploadUser));
  edFtpPassword->setText(ToQString(target.UploadPassword));
  edKeyFile->setText(ToQString(target.UploadKeyFile));
  edKeyPassphrase->setText(ToQString(target.UploadKeyPassphrase));
  edCertFingerprint->setText(ToQString(target.UploadCertFingerprint));
  // A protocol this version does not know shows no choice, and is kept
  // unless the user chooses one.
  const auto protocol = ProtocolOfName(target.UploadProtocol);
  cbxProtocol->setCurrentIndex(protocol ? static_cast<int>(*protocol) : -1);
  // Called directly because the list sends no signal when the new target has the same protocol
  // index as the one shown before.
  cbxProtocolChange(cbxProtocol->currentIndex());
  cbxSource->setCurrentIndex(FindByCode(target.UploadSource, SourcesArray));
  lblSource->setVisible(true);
  cbxSource->setVisible(true);
  // The agency target shows only its source and tick: its connection values
  // are the build's and are neither shown nor edited here.
  const bool agency = IsAgencyTargetIndex(index);
  // The edits were filled above even when they are hidden now. SaveToTargetSettings reads them
  // whether visible or not, so they must hold this target's values and not those of the one shown
  // before.
  SetTargetRowsVisible(!agency);
  cbxSource->setEnabled(!agency);
  btnDeleteTarget->setEnabled(!agency);
}

// Writes the edits into the entry at index, which must be the entry they were loaded from. An
// index outside the list, such as -1 when there are no targets, does nothing.
void TfrmSettings::SaveToTargetSettings(int index) {
  if (index < 0 || index >= FTargets.Count())
    return;
  TKovraSiteSettings& target = FTargets.Items(index);
  target.UploadName = edTargetName->text().toStdString();
  target.UploadUrl = edFtpURL->text().toStdString();
  target.UploadPort = edFtpPort->text().toStdString();
  target.UploadUser = edFtpUser->text().toStdString();
  target.UploadPassword = edFtpPassword->text().toStdString();
  target.UploadKeyFile = edKeyFile->text().toStdString();
  target.UploadKeyPassphrase = edKeyPassphrase->text().toStdString();
  // A fingerprint is kept in the form the refusals show; a text that is none
  // stays as typed, and OK refuses it.
  const std::string fingerprint = edCertFingerprint->text().trimmed().toStdString();
  // Both cases are kept on purpose: a text that parses is replaced by its uniform form, and any
  // other text stays so that CheckedFingerprints can find it and the user can correct it.
  const auto parsed = ParseFingerprint(fingerprint);
  target.UploadCertFingerprint = parsed ? FingerprintHex(*parsed) : fingerprint;
  if (const int protocol = cbxProtocol->currentIndex(); protocol >= 0)
    target.UploadProtocol =
        std::string(ProtocolName(kUploadProtocols[static_cast<std::size_t>(protocol)]));
  // With no source chosen the index is -1 and an empty code is stored. The upper bound protects
  // the array access.
  const int source = cbxSource->currentIndex();
  target.UploadSource = source >= 0 && source < static_cast<int>(SourcesArray.size())
                            ? std::string(SourcesArray[static_cast<std::size_t>(source)].Code)
                            : std::string();
}

// Runs after the list has already moved to the new row, while the edits still show the old target.
// Going from row 1 to row 2, FCurrentTarget is still 1, so the edits are saved to entry 1 before
// entry 2 is loaded. Loading first would lose what was typed.
void TfrmSettings::clbTargetsClick() {
  SaveToTargetSettings(FCurrentTarget);
  FCurrentTarget = clbTargets->currentRow();
  ShowTargetSettings(FCurrentTarget);
}

// Keeps the caption in the list the same as the name while the user types, and also when the name
// is set by the program.
void TfrmSettings::edTargetNameChange(const QString& text) {
  if (QListWidgetItem* item = clbTargets->currentItem())
    item->setText(text);
}

// Offers the caption of the chosen source as the name, but only while the name is empty. A name
// typed earlier survives a later change of the source.
void TfrmSettings::cbxSourceChange(int index) {
  if (index < 0 || !edTargetName->text().isEmpty())
    return;
  const QString name = cbxSource->itemText(index);
  edTargetName->setText(name);
  if (QListWidgetItem* item = clbTargets->currentItem())
    item->setText(name);
}

void TfrmSettings::btnAddTargetClick() {
  // The edits are about to be reused for the new target, so what they hold is written to the old
  // one first.
  SaveToTargetSettings(FCurrentTarget);
  FTargets.Add(std::make_unique<TKovraSiteSettings>());
  // Signals are held back so that the row, FCurrentTarget and the edits change once, in the order
  // below. With three targets the new entry and its row both get index 3.
  const QSignalBlocker blocker(clbTargets);
  auto* item = new QListWidgetItem(QString(), clbTargets);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  // A new target starts unticked and so is stored as inactive unless the user ticks it.
  item->setCheckState(Qt::Unchecked);
  clbTargets->setCurrentRow(clbTargets->count() - 1);
  FCurrentTarget = clbTargets->currentRow();
  ShowTargetSettings(FCurrentTarget);
}

void TfrmSettings::btnDeleteTargetClick() {
  const int index = clbTargets->currentRow();
  // The agency target cannot be deleted even if the button should be pressed while it is selected.
  if (index < 0 || IsAgencyTargetIndex(index))
    return;
  FTargets.Delete(index);
  // The edits still hold the deleted target here. After deleting entry 2 of four, the former entry
  // 3 sits at index 2 and FCurrentTarget is still 2; a signal from the list would run
  // clbTargetsClick and write the deleted values over it.
  const QSignalBlocker blocker(clbTargets);
  delete clbTargets->takeItem(index);
  // Selects the row above the deleted one. The values of the deleted target are replaced in the
  // edits by the load below, without being saved.
  clbTargets->setCurrentRow(index - 1);
  FCurrentTarget = clbTargets->currentRow();
  ShowTargetSettings(FCurrentTarget);
}

// Moves all controls into settings_ without checking them. The three arguments are the values the
// Checked methods returned, in the form ParseTypedValue gave them, and not the raw texts of the
// edits.
void TfrmSettings::StoreIntoSettings(std::string upload_folder, std::string code_delimiter,
                                     std::string proxy) {
  if (clbTargets->currentRow() > 0)
    SaveToTargetSettings(clbTargets->currentRow());
  // Ticks are matched to entries by position, which holds because adding and deleting change the
  // list and FTargets together.
  for (int i = 0; i < FTargets.Count() && i < clbTargets->count(); ++i)
    FTargets.Items(i).UploadActive = clbTargets->item(i)->checkState() == Qt::Checked;
  settings_.UploadSettingsList().Assign(FTargets);

  // The same entry, number 0, that FillControls read. The old counter is handed over with the
  // text, because the text alone may not give a number.
  TKovraAuthorSettings& author = settings_.AuthorSettingsList().Items(0);
  author.DailyCounter =
      DailyCounterFromText(edFtpNextNum->text().toStdString(), author.DailyCounter);
  author.AuthorNameEng = edNameEng->text().toStdString();
  author.AuthorNameNat = edNameNat->text().toStdString();
  author.AuthorFamilyEng = edLastNameEng->text().toStdString();
  author.AuthorFamilyNat = edLastNameNat->text().toStdString();
  author.Photocode = edPhotocode->text().toStdString();
  author.ZentaroAddress = edZentaroAddress->text().toStdString();
  author.ZentaroLogin = edZentaroLogin->text().toStdString();
  author.ZentaroPassword = edZentaroPassword->text().toStdString();
  author.ZentaroInUse = chkZentaroInUse->isChecked();
  author.ZentaroEmbedIntoCollection = chkZentaroEmbedIntoCollection->isChecked();

  settings_.SetDefaultCountry(ChosenCountry(*cbxDefaultCountry));
  settings_.SetDefaultCategory(ChosenCategoryCode(*cbxDefaultCategory));

  settings_.SetUseDefaultInstructions(chkUseInstructions->isChecked());
  settings_.SetDefaultInstructionsEng(edInstructionsEng->text().toStdString());
  settings_.SetDefaultInstructionsNat(edInstructionsNat->text().toStdString());

  // No selected language is passed on as an empty name.
  settings_.SetLanguage(LanguageCodeOfName(
      cbxLanguage->currentIndex() < 0 ? std::string() : cbxLanguage->currentText().toStdString()));

  // The fallback is the colour already set, so a box without a selection changes nothing.
  settings_.SetCheckedColor(SelectedColor(cbxCheckedColor, settings_.CheckedColor()));
  settings_.SetFocusedColor(SelectedColor(cbxFocusedColor, settings_.FocusedColor()));

  // The text is needed besides the index because a typed size need not be one of the items.
  const TThumbSize size = ChosenThumbSize(cbxThumbnailSize->currentIndex(),
                                          cbxThumbnailSize->currentText().toStdString());
  settings_.SetThumbHeight(size.Height);
  settings_.SetThumbWidth(size.Width);

  settings_.SetSaveThumb(chkSaveThumbnails->isChecked());
  settings_.SetUseTriggerSelection(chkUseTriggerSelection->isChecked());
  settings_.SetReplaceDate(chkReplaceDate->isChecked());
  settings_.SetSpaceAsDelimiter(chkSpaceAsDelimiter->isChecked());
  settings_.SetConfirmUploading(chkConfirmUploading->isChecked());
  settings_.SetSaveUploadedFile(chkSaveUploadedFile->isChecked());
  settings_.SetFolderToSaveUploadedFile(std::move(upload_folder));
  settings_.SetZentaroProxy(std::move(proxy));

  settings_.SetCodeDelimiter(std::move(code_delimiter));
  settings_.SetCodesCaseSensitive(chkCodesCaseSensitive->isChecked());
  // Collected from top to bottom, so the order the user arranged becomes the stored search order.
  std::vector<std::string> code_files;
  for (int i = 0; i < lbxCodeFiles->count(); ++i)
    code_files.push_back(lbxCodeFiles->item(i)->text().toStdString());
  settings_.SetCodeFiles(code_files);
}

// Returns the parsed delimiter, or no value after telling the user why it was refused and leading
// them to the edit. Only ESettingValue is handled, so the setting has to be described as a text:
// std::get would throw something else for another type.
std::optional<std::string> TfrmSettings::CheckedCodeDelimiter() {
  try {
    const TSettingValue delimiter =
        ParseTypedValue(Describe(TSettingId::CodeDelimiter), edCodeDelimiter->text().toStdString());
    return std::get<std::string>(delimiter);
  } catch (const ESettingValue& e) {
    ShowError(TrQ("Settings"), QString::fromStdString(e.what()));
    // The page is brought to the front before the edit gets the focus, since an edit on a hidden
    // page cannot take it.
    pgcSettings->setCurrentWidget(pgcSettings->findChild<QWidget*>("tabCodes"));
    edCodeDelimiter->setFocus();
    return std::nullopt;
  }
}

// Works as CheckedCodeDelimiter does, for the subfolder name. The rules come from the setting's
// description and are not repeated here.
std::optional<std::string> TfrmSettings::CheckedUploadFolder() {
  try {
    const TSettingValue folder = ParseTypedValue(Describe(TSettingId::FolderToSaveUploadedFile),
                                                 edFolderToSaveUploadedFile->text().toStdString());
    return std::get<std::string>(folder);
  } catch (const ESettingValue& e) {
    ShowError(TrQ("Settings"), QString::fromStdString(e.what()));
    pgcSettings->setCurrentWidget(pgcSettings->findChild<QWidget*>("tabUpload"));
    edFolderToSaveUploadedFile->setFocus();
    return std::nullopt;
  }
}

// Checks all targets, not just the one shown, and stops at the first refused fingerprint. An empty
// one passes, since it means that no particular certificate is demanded.
bool TfrmSettings::CheckedFingerprints() {
  // The text being edited is not in FTargets yet, so it is written there before the loop reads the
  // entries.
  if (FCurrentTarget > 0)
    SaveToTargetSettings(FCurrentTarget);
  for (int i = 0; i < FTargets.Count(); ++i) {
    const std::string& text = FTargets.Items(i).UploadCertFingerprint;
    if (text.empty() || ParseFingerprint(text))
      continue;
    ShowError(TrQ("Settings"),
              ToQString(Tr(rs::FingerprintRefused, {FTargets.Items(i).UploadName})));
    pgcSettings->setCurrentWidget(pgcSettings->findChild<QWidget*>("tabUpload"));
    // Selecting another row runs clbTargetsClick, which loads the refused target into the edits;
    // the focus then lands on the text the message is about.
    clbTargets->setCurrentRow(i);
    edCertFingerprint->setFocus();
    return false;
  }
  return true;
}

// The same check for the proxy. The value returned is the parsed one, which StoreIntoSettings
// stores instead of the text in the edit.
std::optional<std::string> TfrmSettings::CheckedProxy() {
  try {
    const TSettingValue proxy =
        ParseTypedValue(Describe(TSettingId::ZentaroProxy), edZentaroProxy->text().toStdString());
    return std::get<std::string>(proxy);
  } catch (const ESettingValue& e) {
    ShowError(TrQ("Settings"), QString::fromStdString(e.what()));
    pgcSettings->setCurrentWidget(pgcSettings->findChild<QWidget*>("tabUpload"));
    edZentaroProxy->setFocus();
    return std::nullopt;
  }
}

// Checks, stores, saves and closes, in that order. The checks run one at a time, so the user sees
// one message per press of OK and is left at the control it concerns.
void TfrmSettings::btnOKClick() {
  // Nothing is stored while a value is refused; the dialog stays open.
  std::optional<std::string> upload_folder = CheckedUploadFolder();
  if (!upload_folder)
    return;
  if (!CheckedFingerprints())
    return;
  std::optional<std::string> code_delimiter = CheckedCodeDelimiter();
  if (!code_delimiter)
    return;
  std::optional<std::string> proxy = CheckedProxy();
  if (!proxy)
    return;
  // All three values are present here, because each missing one has already returned.
  StoreIntoSettings(std::move(*upload_folder), std::move(*code_delimiter), std::move(*proxy));
  try {
    SaveSettings(settings_, config_path_);
  } catch (const std::exception& e) {
    // The dialog stays open so that the user can retry or cancel; the values
    // are in the settings already and are written again at the end of the run.
    ShowError(TrQ("Settings"),
              TrQ(rs::SettingsNotSaved) + "\n\n" + QString::fromStdString(e.what()));
    return;
  }
  // Reached only when the file was written, so an accepted dialog means saved settings.
  accept();
}

// Changes in the controls and in FTargets are left behind, and the next ShowIt builds both anew.
// Values that an earlier OK stored before its saving failed stay in settings_.
void TfrmSettings::btnCancelClick() {
  reject();
}

}  // namespace kovra::ui
