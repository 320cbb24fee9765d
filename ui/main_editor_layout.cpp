// The editor panel's controls and their grid: a label column as wide as the
// widest field label, then the English and the national column sharing the
// rest equally. The headline and caption rows sit above the splitter, the
// other fields below it, where the keyword lists take whatever height the
// fixed rows leave.
#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSplitter>

#include <algorithm>
#include <iterator>
#include <tuple>

#include "model/kovra_photo_fields.h"
#include "ui/kovra_combo_fill.h"
#include "ui/kovra_date_field.h"
#include "ui/kovra_text_fields.h"
#include "ui/kovra_tr.h"
#include "ui/main_editor_fields.h"
#include "ui/main_editor_panel.h"

namespace kovra::ui {

namespace {

constexpr int kSplitterWidth = 12;
constexpr int kDesignTopHeight = 160;
constexpr int kMemoHeight = 46;  // headline and instructions memos
constexpr int kDateWidth = 100;
constexpr int kGap = 5;        // between rows, columns and the panels' edges
constexpr int kLabelDrop = 3;  // a label beside a tall control starts this far down

template <typename T>
T* NewControl(const char* name, QWidget* parent) {
  auto* control = new T(parent);
  control->setObjectName(name);
  return control;
}

TFieldMemo* NewMemo(const char* name, QWidget* parent) {
  auto* memo = NewControl<TFieldMemo>(name, parent);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab moves on to the next field, as in the one-line edits.
  memo->setTabChangesFocus(true);
  return memo;
}

QLabel* NewLabel(const char* name, const QString& text, QWidget* parent, bool bold = false) {
  auto* label = NewControl<QLabel>(name, parent);
  label->setText(text);
  label->setAlignment(Qt::AlignRight | Qt::AlignTop);
  if (bold) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  }
  return label;
}

// The columns share the panel's width by their stretch alone, whatever a
// control would like (a country list would ask for its longest name).
void TakeColumnWidth(QWidget* control) {
  QSizePolicy policy = control->sizePolicy();
  policy.setHorizontalPolicy(QSizePolicy::Ignored);
  control->setSizePolicy(policy);
}

// A memo that takes whatever height its row is given, down to none.
void TakeRowHeight(QWidget* memo) {
  QSizePolicy policy = memo->sizePolicy();
  policy.setVerticalPolicy(QSizePolicy::Ignored);
  memo->setSizePolicy(policy);
}

// A grid whose two stretching columns always come out equally wide: a pixel
// left over when the room is odd stays at the right edge instead of widening
// one column.
class TEvenColumnsGrid : public QGridLayout {
 public:
  using QGridLayout::QGridLayout;
  void setGeometry(const QRect& rect) override {
    const QMargins margins = contentsMargins();
    const int shared = rect.width() - margins.left() - margins.right() - columnMinimumWidth(0) -
                       2 * horizontalSpacing();
    QGridLayout::setGeometry(shared % 2 != 0 ? rect.adjusted(0, 0, -1, 0) : rect);
  }
};

QGridLayout* NewGrid(QWidget* panel, int bottom_margin) {
  auto* grid = new TEvenColumnsGrid(panel);
  grid->setContentsMargins(0, kGap, kGap, bottom_margin);
  grid->setHorizontalSpacing(kGap);
  grid->setVerticalSpacing(kGap);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
  return grid;
}

QWidget* NamedPanel(const char* name, QWidget* parent) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(name);
  return panel;
}

}  // namespace

TEditorPanel::TEditorPanel(const TKovraSettings& settings, IPhotoList& photos, QWidget* parent)
    : QWidget(parent), settings_(settings), photos_(photos) {
  setObjectName("panData");
  setMinimumSize(300, 450);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  splData_ = NewControl<QSplitter>("splData", this);
  splData_->setOrientation(Qt::Vertical);
  splData_->setHandleWidth(kSplitterWidth);
  splData_->setChildrenCollapsible(false);
  panDataTop_ = NamedPanel("panDataTop", splData_);
  panDataTop_->setMinimumHeight(100);
  panDataClient_ = NamedPanel("panDataClient", splData_);
  panDataClient_->setMinimumHeight(300);
  splData_->addWidget(panDataTop_);
  splData_->addWidget(panDataClient_);
  splData_->setStretchFactor(0, 0);
  splData_->setStretchFactor(1, 1);
  layout->addWidget(splData_);
  splData_->setSizes({kDesignTopHeight, 400});

  CreateDataTop();
  CreateDataClient();
  for (QLabel* multi : {lblCountryMulti_, lblDateCreatedMulti_, lblCategoryMulti_}) {
    multi->setText(TrQ("<Multiple values>"));
    multi->hide();
  }
  dtDateCreated_->SetEmptyText(TrQ("Not set"));
  BindFields();
  FillCountryList(settings_, *cbxCountry_);
  FillCategoryList(settings_, *cbxCategory_);
  KeepLabelColumn();

  for (QWidget* control : bound_controls_)
    control->installEventFilter(this);
  ConnectTextFields();
  for (QComboBox* combo : {cbxCountry_, cbxCategory_})
    connect(combo, &QComboBox::activated, this, [this, combo] { DoChangeControl(combo); });
  connect(dtDateCreated_, &TDateField::DateEdited, this,
          [this] { DoChangeControl(dtDateCreated_); });
}

void TEditorPanel::CreateDataTop() {
  QWidget* p = panDataTop_;
  lblInEng_ = NewLabel("lblInEng", TrQ("In english"), p);
  lblInNat_ = NewLabel("lblInNat", TrQ("In national language"), p);
  // A column's title longer than the column goes on to a second line.
  for (QLabel* title : {lblInEng_, lblInNat_}) {
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    TakeColumnWidth(title);
  }
  lblHeadLine_ = NewLabel("lblHeadLine", TrQ("Headline"), p, true);
  memHeadLineEng_ = NewMemo("memHeadLineEng", p);
  memHeadLineNat_ = NewMemo("memHeadLineNat", p);
  lblCaption_ = NewLabel("lblCaption", TrQ("Caption"), p);
  memCaptionEng_ = NewMemo("memCaptionEng", p);
  memCaptionNat_ = NewMemo("memCaptionNat", p);

  top_layout_ = NewGrid(p, kGap);
  top_layout_->addWidget(lblInEng_, 0, 1);
  top_layout_->addWidget(lblInNat_, 0, 2);
  const auto row = [this](int at, QLabel* label, QWidget* eng, QWidget* nat) {
    top_layout_->addWidget(label, at, 0);
    top_layout_->addWidget(eng, at, 1);
    top_layout_->addWidget(nat, at, 2);
    TakeColumnWidth(eng);
    TakeColumnWidth(nat);
    PlaceLabel(label, 0, true);
  };
  row(1, lblHeadLine_, memHeadLineEng_, memHeadLineNat_);
  row(2, lblCaption_, memCaptionEng_, memCaptionNat_);
  for (QWidget* memo : {memHeadLineEng_, memHeadLineNat_})
    memo->setFixedHeight(kMemoHeight);
  // The caption memos reach down to the panel's bottom margin.
  for (QWidget* memo : {memCaptionEng_, memCaptionNat_})
    TakeRowHeight(memo);
  top_layout_->setRowStretch(2, 1);
}

void TEditorPanel::CreateDataClient() {
  QWidget* p = panDataClient_;
  lblKeywords_ = NewLabel("lblKeywords", TrQ("Keywords"), p, true);
  memKeywordsEng_ = NewMemo("memKeywordsEng", p);
  memKeywordsNat_ = NewMemo("memKeywordsNat", p);
  lblState_ = NewLabel("lblState", TrQ("State"), p);
  edStateEng_ = NewControl<TFieldLine>("edStateEng", p);
  edStateNat_ = NewControl<TFieldLine>("edStateNat", p);
  lblCity_ = NewLabel("lblCity", TrQ("City"), p);
  edCityEng_ = NewControl<TFieldLine>("edCityEng", p);
  edCityNat_ = NewControl<TFieldLine>("edCityNat", p);
  lblInstructions_ = NewLabel("lblInstructions", TrQ("Instructions"), p);
  memInstructionsEng_ = NewMemo("memInstructionsEng", p);
  memInstructionsNat_ = NewMemo("memInstructionsNat", p);
  lblCopyright_ = NewLabel("lblCopyright", TrQ("Copyright"), p);
  edCopyrightEng_ = NewControl<TFieldLine>("edCopyrightEng", p);
  edCopyrightNat_ = NewControl<TFieldLine>("edCopyrightNat", p);
  lblCountry_ = NewLabel("lblCountry", TrQ("Country"), p);
  cbxCountry_ = NewControl<QComboBox>("cbxCountry", p);
  lblCountryMulti_ = NewControl<QLabel>("lblCountryMulti", p);
  lblDateCreated_ = NewLabel("lblDateCreated", TrQ("Date created"), p, true);
  dtDateCreated_ = NewControl<TDateField>("dtDateCreated", p);
  lblDateCreatedMulti_ = NewControl<QLabel>("lblDateCreatedMulti", p);
  lblCategory_ = NewLabel("lblCategory", TrQ("Category"), p);
  cbxCategory_ = NewControl<QComboBox>("cbxCategory", p);
  lblCategoryMulti_ = NewControl<QLabel>("lblCategoryMulti", p);
  for (QComboBox* combo : {cbxCountry_, cbxCategory_}) {
    combo->setEditable(false);
    // Styles that open a drop-down list as a menu over the control ignore
    // the visible rows and fill the screen's height with two hundred
    // countries; a plain list opened below it shows twenty.
    combo->setStyleSheet("QComboBox { combobox-popup: 0; }");
    combo->setMaxVisibleItems(20);
  }
  for (QWidget* memo : {memInstructionsEng_, memInstructionsNat_})
    memo->setFixedHeight(kMemoHeight);
  // The keyword lists absorb every change of the panel's height.
  for (QWidget* memo : {memKeywordsEng_, memKeywordsNat_})
    TakeRowHeight(memo);
  dtDateCreated_->setFixedWidth(kDateWidth);

  client_layout_ = NewGrid(p, 2 * kGap);
  int at = 0;
  const auto pair = [&](QLabel* label, QWidget* eng, QWidget* nat) {
    client_layout_->addWidget(label, at, 0);
    client_layout_->addWidget(eng, at, 1);
    client_layout_->addWidget(nat, at, 2);
    TakeColumnWidth(eng);
    TakeColumnWidth(nat);
    row_labels_.emplace_back(label, eng);
    ++at;
  };
  const auto single = [&](QLabel* label, QWidget* control) {
    client_layout_->addWidget(label, at, 0);
    client_layout_->addWidget(control, at, 1);
    TakeColumnWidth(control);
    row_labels_.emplace_back(label, control);
    ++at;
  };
  pair(lblKeywords_, memKeywordsEng_, memKeywordsNat_);
  client_layout_->setRowStretch(0, 1);
  pair(lblState_, edStateEng_, edStateNat_);
  pair(lblCity_, edCityEng_, edCityNat_);
  pair(lblInstructions_, memInstructionsEng_, memInstructionsNat_);
  pair(lblCopyright_, edCopyrightEng_, edCopyrightNat_);
  single(lblCountry_, cbxCountry_);
  // The date keeps its own width, also when the English column is narrower.
  client_layout_->addWidget(lblDateCreated_, at, 0);
  client_layout_->addWidget(dtDateCreated_, at, 1, 1, 2, Qt::AlignLeft);
  row_labels_.emplace_back(lblDateCreated_, dtDateCreated_);
  ++at;
  single(lblCategory_, cbxCategory_);
  // The Multiple values marks follow their control wherever the grid puts it
  // (they are no part of the grid, so a long mark never widens a column).
  for (QWidget* control :
       {static_cast<QWidget*>(cbxCountry_), static_cast<QWidget*>(dtDateCreated_),
        static_cast<QWidget*>(cbxCategory_)})
    control->installEventFilter(this);
  for (const auto& [label, control] : row_labels_)
    PlaceLabel(label, control->sizeHint().height(), false);
  field_labels_ = {lblHeadLine_,     lblCaption_,   lblKeywords_, lblState_,       lblCity_,
                   lblInstructions_, lblCopyright_, lblCountry_,  lblDateCreated_, lblCategory_};
}

void TEditorPanel::PlaceLabel(QLabel* label, int row_height, bool top_always) {
  // A label beside a control more than three lines high starts 3 px below
  // the control's top; beside a lower one it is centred on it.
  const int label_height = label->sizeHint().height() - label->contentsMargins().top();
  const bool top = top_always || row_height > 3 * label_height;
  const int drop = top ? kLabelDrop : 0;
  if (label->contentsMargins().top() == drop && label->property("placed").toBool())
    return;
  label->setProperty("placed", true);
  label->setContentsMargins(0, drop, 0, 0);
  QLayout* layout = label->parentWidget()->layout();
  layout->setAlignment(label, Qt::AlignRight | (top ? Qt::AlignTop : Qt::AlignVCenter));
}

void TEditorPanel::PlaceMultiLabel(QWidget* control) {
  // 5 px right of the control, centred on it, as wide as its text.
  QLabel* multi = control == cbxCountry_      ? lblCountryMulti_
                  : control == dtDateCreated_ ? lblDateCreatedMulti_
                                              : lblCategoryMulti_;
  const QSize size = multi->sizeHint();
  const QRect at = control->geometry();
  multi->setGeometry(at.right() + 1 + kGap, at.top() + (at.height() - size.height()) / 2,
                     size.width(), size.height());
}

void TEditorPanel::KeepLabelColumn() {
  // Labels end 5 px before the English column.
  const int width = GetMaxLabelWidth() + kGap;
  top_layout_->setColumnMinimumWidth(0, width);
  client_layout_->setColumnMinimumWidth(0, width);
}

int TEditorPanel::GetMaxLabelWidth() const {
  int width = 0;
  for (const QLabel* label : field_labels_)
    width = std::max(width, label->fontMetrics().horizontalAdvance(label->text()));
  return width;
}

void TEditorPanel::BindFields() {
  TPhotoProperties& p = photos_.Properties();
  // The controls in the order of the field table, whose position is the tag.
  QWidget* const controls[] = {
      memHeadLineEng_,     memHeadLineNat_,     memCaptionEng_,  memCaptionNat_,  memKeywordsEng_,
      memKeywordsNat_,     edStateEng_,         edStateNat_,     edCityEng_,      edCityNat_,
      memInstructionsEng_, memInstructionsNat_, edCopyrightEng_, edCopyrightNat_, cbxCountry_,
      dtDateCreated_,      cbxCategory_,
  };
  static_assert(std::size(controls) + 1 == std::tuple_size_v<decltype(field_refs_)>);
  for (const TPhotoField& field : PhotoFields()) {
    const auto tag = static_cast<std::size_t>(field.Tag);
    controls[tag - 1]->setProperty(editor::kTagProperty, field.Tag);
    if (field.TextMember != nullptr)
      field_refs_[tag].text = &(p.*field.TextMember);
    else
      field_refs_[tag].date = &(p.*kDateMember);
  }

  bound_controls_.clear();
  for (QWidget* panel : {panDataTop_, panDataClient_})
    for (QObject* child : panel->children())
      if (child->property(editor::kTagProperty).toInt() > 0)
        bound_controls_.push_back(static_cast<QWidget*>(child));
}

int TEditorPanel::TopHeight() const {
  return panDataTop_->height();
}

void TEditorPanel::SetTopHeight(int height) {
  const int total = splData_->height() - kSplitterWidth;
  splData_->setSizes({height, std::max(0, total - height)});
}

}  // namespace kovra::ui
