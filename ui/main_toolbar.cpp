// The toolbar: a flat button per command, each showing its action's picture
// and caption in the way that fits the window's width.
#include <QAction>
#include <QHBoxLayout>
#include <QToolButton>

#include <algorithm>
#include <iterator>

#include "model/kovra_button_caption.h"
#include "ui/kovra_toolkit.h"
#include "ui/main.h"

namespace kovra::ui {

void TfrmMain::CreateToolbar(QWidget* parent) {
  panToolbar_ = new QWidget(parent);
  panToolbar_->setObjectName("panToolbar");
  panToolbar_->setFixedHeight(29);
  auto* layout = new QHBoxLayout(panToolbar_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  const std::pair<const char*, QAction*> buttons[] = {
      {"btnAddFromFolder", actAddFromFolder_},
      {"btnAddFromFile", actAddFromFile_},
      {"btnRemove", actRemove_},
      {"btnSelectAll", actSelectAll_},
      {"btnSelectNone", actSelectNone_},
      {"btnInvertSelection", actInvertSelection_},
      {"btnCopy", actCopy_},
      {"btnPaste", actPaste_},
      {"btnSave", actSave_},
      {"btnUpload", actUpload_},
  };
  for (const auto& [name, action] : buttons) {
    auto* button = new QToolButton(panToolbar_);
    button->setObjectName(name);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(16, 16));
    layout->addWidget(button);
    tool_buttons_.push_back(button);
  }
  layout->addStretch(1);
  panToolbar_->installEventFilter(this);
}

void TfrmMain::FitToolbar() {
  // Every button shows its caption and its picture: beside each other while
  // they all fit, else the caption under the picture, on two lines when one
  // is too wide; only a window too narrow even for that shows pictures alone
  // (with the caption as tooltip) rather than clipped captions.
  struct TLayout {
    Qt::ToolButtonStyle style;
    bool two_lines;
  };
  const TLayout layouts[] = {{Qt::ToolButtonTextBesideIcon, false},
                             {Qt::ToolButtonTextUnderIcon, false},
                             {Qt::ToolButtonTextUnderIcon, true},
                             {Qt::ToolButtonIconOnly, false}};
  const auto caption = [](const QToolButton* button, bool two_lines) {
    const std::string plain = CaptionWithoutMnemonic(ToStdString(button->defaultAction()->text()));
    return ToQString(two_lines ? CaptionOnTwoLines(plain) : plain);
  };
  // A button outside the window measures each layout, so the real buttons
  // change once.
  QToolButton probe;
  probe.setFont(tool_buttons_.front()->font());
  probe.setIconSize(tool_buttons_.front()->iconSize());
  probe.setAutoRaise(true);
  const int spacing = panToolbar_->layout()->spacing();
  const TLayout* chosen = &layouts[std::size(layouts) - 1];
  for (const TLayout& layout : layouts) {
    int needed = -spacing;
    probe.setToolButtonStyle(layout.style);
    for (QToolButton* button : tool_buttons_) {
      probe.setIcon(button->icon());
      probe.setText(caption(button, layout.two_lines));
      needed += probe.sizeHint().width() + spacing;
    }
    if (needed <= panToolbar_->width()) {
      chosen = &layout;
      break;
    }
  }
  int height = 0;
  for (QToolButton* button : tool_buttons_) {
    button->defaultAction()->setIconText(chosen->two_lines ? caption(button, true) : QString());
    button->setToolButtonStyle(chosen->style);
    height = std::max(height, button->sizeHint().height());
  }
  panToolbar_->setFixedHeight(std::max(29, height));
}

}  // namespace kovra::ui
