// The main window's editor panel ("panData"): seventeen controls over the
// property set of the ticked photos, English in the left column, the national
// language in the right, the headline and caption above a splitter and the
// other fields below it. The controls show the set and collect edits into its
// NewValues; Commit pushes those into the ticked photos. With code files
// loaded, typing a code's closing delimiter replaces it by its text in the
// field's language, codes that are not known are underlined, and typing a
// delimiter and a few letters lists the codes that match (quick search). A
// text field that nears or passes its IPTC limit shows its use in bytes.
#pragma once

#include <QWidget>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "model/kovra_code_table.h"
#include "model/kovra_photo_properties.h"
#include "settings/kovra_settings_items.h"
#include "ui/photo_list.h"

class QComboBox;
class QGridLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QSplitter;

namespace kovra::ui {

class TCodePopup;
class TDateField;
class TFieldLine;
class TFieldMemo;

class TEditorPanel : public QWidget {
  Q_OBJECT

 public:
  // Edits the property set of photos; settings and photos must outlive the
  // panel. The panel starts showing the set as it is.
  TEditorPanel(const TKovraSettings& settings, IPhotoList& photos, QWidget* parent = nullptr);

  // Shows the property set's OldValues and which fields hold multiple values
  // (after the set was rebuilt or cleared).
  void FillControls();
  // Shows the property set's NewValues (after a paste into the set).
  void UpdateControls();
  // Takes the focused text field's typed text into the property set.
  void SaveControlsEdits();
  // Some field's NewValue differs from its OldValue.
  bool IsSomethingChanged() const;
  // What every command that reads the photos does first: SaveControlsEdits,
  // then, when something changed, the set is written into the ticked photos
  // and PhotosChanged follows.
  void Commit();

  // Lets the user type into the controls or not; the date created only in
  // administrator mode.
  void SetEditable(bool editable);
  // The menu every text field shows on a right click (the Data commands).
  void SetFieldMenu(QMenu* menu);

  // The Data commands, on the focused text field (nothing else focused: they
  // do nothing): its selected text to the clipboard as plain text; the same,
  // then the selection removed; the clipboard's text pasted over the
  // selection, without the characters an English field cannot hold (the
  // clipboard keeps what it held).
  void CopyFieldText();
  void CutFieldText();
  void PasteFieldText();

  // The codes typed codes are replaced from, or null when no code file is
  // chosen (a delimiter is then just a character). The panel keeps the table
  // as long as it uses it.
  void SetCodeTable(std::shared_ptr<const TCodeTable> codes);

  // The height of the upper part (headline and caption) above the splitter.
  int TopHeight() const;
  void SetTopHeight(int height);
  // Width of the widest of the ten field labels.
  int GetMaxLabelWidth() const;

 signals:
  // Edits were written into the ticked photos: their marks change.
  void PhotosChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Layout (main_editor_layout.cpp).
  void CreateDataTop();
  void CreateDataClient();
  void BindFields();
  void PlaceLabel(QLabel* label, int row_height, bool top_always);
  // The Multiple values mark beside the country, date or category control.
  void PlaceMultiLabel(QWidget* control);
  void KeepLabelColumn();

  // One control's value and the events of the text fields.
  void FillCurrentControl(QWidget* control);
  void DoEnterControl(QWidget* control);
  void DoExitControl(QWidget* control);
  void DoChangeControl(QWidget* control);
  // Handles a key in a text field; true when the key is used up here.
  bool DoTextControlKeyPress(QWidget* control, QKeyEvent* event);
  void DoTextControlKeyUp(QWidget* control, QKeyEvent* event);
  // Return in the English keyword list: ends the keyword at the cursor.
  void SeparateKeyword(QPlainTextEdit* memo);
  // The text fields' focus, keys and composed input; true when used up.
  bool TextFieldEvent(QWidget* control, QEvent* event);
  // Takes a text field's typed text into its field of the property set;
  // false (and nothing changed) for an emptied field of photos that differ.
  bool CommitTextField(QWidget* control);
  // The window's focused text field (memo or one-line edit), or null.
  QWidget* FocusedTextField() const;
  // Shows a value in a text field; the field then counts as unchanged by the
  // user, and the change opens no quick search.
  void ShowFieldText(QWidget* control, const QString& text);

  // Codes, quick search and byte use (main_editor_codes.cpp).
  void ConnectTextFields();
  // What typing text does to codes: the closing delimiter expands the code
  // before it; in an English field a character outside ASCII continues a
  // code being typed ("№" as "#"). True when the text was put in here.
  bool TypeCodeText(QWidget* control, const QString& text);
  void ExpandCodeAtCursor(QWidget* control);
  // Replaces text[first, last) by text as one step of the field's undo.
  void ReplaceText(QWidget* control, int first, int last, const QString& text);
  void FieldTextChanged(QWidget* control);
  void ShowUse(QWidget* control);
  void MarkUnknownCodes(QWidget* control);
  void UpdateQuickSearch(QWidget* control);
  // The quick search's keys while its list is up; true when used up.
  bool QuickSearchKey(QWidget* control, QKeyEvent* event);
  void ChooseCode(int row);
  void HideQuickSearch();

  const TKovraSettings& settings_;
  IPhotoList& photos_;
  std::shared_ptr<const TCodeTable> codes_;
  // The program itself is setting a field's text.
  bool showing_ = false;
  TCodePopup* popup_ = nullptr;
  // The field the quick search's list belongs to, and its codes by row.
  QWidget* popup_field_ = nullptr;
  std::vector<const TCodeEntry*> popup_entries_;

  // The field each control edits, by the control's tag 1..17 (0 unused).
  struct TFieldRef {
    TStringProperty* text = nullptr;
    TDateProperty* date = nullptr;
    bool multi() const {
      return text ? text->IsNull && text->IsMulti : date->IsNull && date->IsMulti;
    }
  };
  std::array<TFieldRef, 18> field_refs_{};
  // The tagged controls of panDataTop, then of panDataClient, in child order.
  std::vector<QWidget*> bound_controls_;
  std::vector<QLabel*> field_labels_;  // the ten labels of the label column
  // Labels placed by their row's height: the row's control for each.
  std::vector<std::pair<QLabel*, QWidget*>> row_labels_;

  QSplitter* splData_ = nullptr;
  QWidget* panDataTop_ = nullptr;
  QWidget* panDataClient_ = nullptr;
  QGridLayout* top_layout_ = nullptr;
  QGridLayout* client_layout_ = nullptr;
  QLabel* lblInEng_ = nullptr;
  QLabel* lblInNat_ = nullptr;
  QLabel* lblHeadLine_ = nullptr;
  QLabel* lblCaption_ = nullptr;
  QLabel* lblKeywords_ = nullptr;
  QLabel* lblState_ = nullptr;
  QLabel* lblCity_ = nullptr;
  QLabel* lblInstructions_ = nullptr;
  QLabel* lblCopyright_ = nullptr;
  QLabel* lblCountry_ = nullptr;
  QLabel* lblDateCreated_ = nullptr;
  QLabel* lblCategory_ = nullptr;
  QLabel* lblCountryMulti_ = nullptr;
  QLabel* lblDateCreatedMulti_ = nullptr;
  QLabel* lblCategoryMulti_ = nullptr;
  TFieldMemo* memHeadLineEng_ = nullptr;
  TFieldMemo* memHeadLineNat_ = nullptr;
  TFieldMemo* memCaptionEng_ = nullptr;
  TFieldMemo* memCaptionNat_ = nullptr;
  TFieldMemo* memKeywordsEng_ = nullptr;
  TFieldMemo* memKeywordsNat_ = nullptr;
  TFieldLine* edStateEng_ = nullptr;
  TFieldLine* edStateNat_ = nullptr;
  TFieldLine* edCityEng_ = nullptr;
  TFieldLine* edCityNat_ = nullptr;
  TFieldMemo* memInstructionsEng_ = nullptr;
  TFieldMemo* memInstructionsNat_ = nullptr;
  TFieldLine* edCopyrightEng_ = nullptr;
  TFieldLine* edCopyrightNat_ = nullptr;
  QComboBox* cbxCountry_ = nullptr;
  TDateField* dtDateCreated_ = nullptr;
  QComboBox* cbxCategory_ = nullptr;
};

}  // namespace kovra::ui
