/*
 * Puts the application's modal questions, errors and choosers on screen, nests the wait cursor,
 * and measures and paints single lines of text. Errors and failure lists are packed into a
 * TQuestion and go through AskQuestion, which hands it to an installed handler or else builds a
 * message box. The file and folder choosers branch the same way, each on a replacement of its own.
 * These replacements are process-wide, so one stays in force for every window until its Set
 * function is called again.
 */
#include "ui/kovra_toolkit.h"

#include "kovra_build_config.h"
#include "ui/kovra_tr.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kovra::ui {

QString ProgramTitle() {
  return QStringLiteral("Kovra ") + QString::fromLatin1(build::kVersion);
}

namespace {

// Built at the first call, so it exists however early a handler is installed. It starts empty,
// which AskQuestion takes as the sign to show the real dialog.
TQuestionHandler& QuestionHandler() {
  static TQuestionHandler handler;
  return handler;
}
TFilesChooser& FilesChooser() {
  static TFilesChooser chooser;
  return chooser;
}
TFolderChooser& FolderChooser() {
  static TFolderChooser chooser;
  return chooser;
}

// The labels go through TrQ, so they follow the program's own catalogue even when the toolkit has
// none for the language.
QString ButtonText(TDialogButton button) {
  switch (button) {
    case TDialogButton::Yes:
      return TrQ("Yes");
    case TDialogButton::No:
      return TrQ("No");
    case TDialogButton::Cancel:
      return TrQ("Cancel");
    case TDialogButton::Ok:
      return TrQ("OK");
    case TDialogButton::Continue:
      return TrQ("Continue");
    case TDialogButton::None:
      break;
  }
  return {};
}

// Cancel alone gets RejectRole, so the message box takes it as its escape button: Esc on the save
// question comes back as Cancel, not as None.
QMessageBox::ButtonRole ButtonRole(TDialogButton button) {
  switch (button) {
    case TDialogButton::Yes:
    case TDialogButton::Ok:
    case TDialogButton::Continue:
      return QMessageBox::AcceptRole;
    case TDialogButton::No:
      return QMessageBox::DestructiveRole;
    case TDialogButton::Cancel:
      return QMessageBox::RejectRole;
    case TDialogButton::None:
      break;
  }
  return QMessageBox::NoRole;
}

// Window managers cut a title longer than its window, in the middle ("Some
// meta… ged"). The box is made wide enough for the title as the frame shows
// it: in a bold font, with the display name the platform appends, beside the
// frame's icon and buttons.
void FitTitle(QMessageBox& box, const QString& title) {
  QString shown = title;
  const QString display_name = QGuiApplication::applicationDisplayName();
  // With the display name "Kovra 1.5", the title "Some metadata changed" is measured as "Some
  // metadata changed — Kovra 1.5", while an error box titled "Kovra 1.5" is measured as it is.
  if (!display_name.isEmpty() && !title.endsWith(display_name))
    shown += QStringLiteral(" \u2014 ") + display_name;
  QFont font = box.font();
  font.setBold(true);
  const int width = QFontMetrics(font).horizontalAdvance(shown) + 120;
  // The message box works out its own size when shown, so the width is forced from inside its
  // grid: a spacer of no height in a new last row, across every column. The layout owns the
  // spacer.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

TDialogButton ShowMessageBox(QWidget* parent, const TQuestion& question) {
  QMessageBox box(parent);
  box.setWindowTitle(question.title);
  box.setText(question.text);
  if (!question.details.isEmpty())
    box.setDetailedText(question.details);
  box.setIcon(question.kind == TDialogKind::Error ? QMessageBox::Critical : QMessageBox::Question);
  // Yes, OK and Continue share one role, so the answer is found by the widget clicked and not by
  // its role.
  std::vector<std::pair<QAbstractButton*, TDialogButton>> buttons;
  for (TDialogButton button : question.buttons) {
    QPushButton* widget = box.addButton(ButtonText(button), ButtonRole(button));
    buttons.emplace_back(widget, button);
    if (button == question.default_button)
      box.setDefaultButton(widget);
  }
  FitTitle(box, question.title);
  box.exec();
  for (const auto& [widget, button] : buttons)
    if (box.clickedButton() == widget)
      return button;
  return TDialogButton::None;
}

}  // namespace

void SetWaitCursor() {
  // Qt's override cursors form a stack, which is exactly the nesting wanted.
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

// Takes one entry off the stack; with none left it does nothing.
void RestoreCursor() {
  QApplication::restoreOverrideCursor();
}

TDialogButton AskQuestion(QWidget* parent, const TQuestion& question) {
  if (QuestionHandler())
    return QuestionHandler()(parent, question);
  return ShowMessageBox(parent, question);
}

void ShowError(QWidget* parent, const QString& text) {
  TQuestion question;
  question.title = QApplication::applicationDisplayName();
  question.text = text;
  question.kind = TDialogKind::Error;
  question.buttons = {TDialogButton::Ok};
  question.default_button = TDialogButton::Ok;
  AskQuestion(parent, question);
}

// With 12 items the text holds the heading, the first ten and a line with an ellipsis, and the
// details hold all 12. With exactly ten there are no details, and so no button for them.
void ShowFailures(QWidget* parent, const QString& heading, const QStringList& items) {
  // A box taller than the screen would hide its buttons.
  constexpr qsizetype kShown = 10;
  TQuestion question;
  question.title = QApplication::applicationDisplayName();
  question.text = heading + "\n" + items.mid(0, kShown).join('\n');
  if (items.size() > kShown) {
    question.text += QStringLiteral("\n\u2026");
    question.details = items.join('\n');
  }
  question.kind = TDialogKind::Error;
  question.buttons = {TDialogButton::Ok};
  question.default_button = TDialogButton::Ok;
  AskQuestion(parent, question);
}

// Only builds the question; nothing is asked until the result reaches AskQuestion.
TQuestion SaveChangesQuestion() {
  TQuestion question;
  question.title = TrQ("Some metadata changed");
  question.text = TrQ("Do you want to save changes?");
  question.kind = TDialogKind::Confirmation;
  question.buttons = {TDialogButton::Yes, TDialogButton::No, TDialogButton::Cancel};
  question.default_button = TDialogButton::Yes;
  return question;
}

// The old handler is moved out as the new one moves in, so a caller can keep it and put it back
// later.
TQuestionHandler SetQuestionHandler(TQuestionHandler handler) {
  return std::exchange(QuestionHandler(), std::move(handler));
}

QStringList ChooseFiles(QWidget* parent, const TOpenFileRequest& request) {
  if (FilesChooser())
    return FilesChooser()(parent, request);
  QFileDialog dialog(parent, request.title, request.folder, request.filter);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setViewMode(QFileDialog::Detail);
  dialog.setDefaultSuffix(request.default_suffix);
  dialog.setOption(QFileDialog::ReadOnly, false);
  if (dialog.exec() != QDialog::Accepted)
    return {};
  return dialog.selectedFiles();
}

QString ChooseFolder(QWidget* parent, const QString& title, const QString& folder) {
  if (FolderChooser())
    return FolderChooser()(parent, title, folder);
  return QFileDialog::getExistingDirectory(parent, title, folder);
}

TFilesChooser SetFilesChooser(TFilesChooser chooser) {
  return std::exchange(FilesChooser(), std::move(chooser));
}

TFolderChooser SetFolderChooser(TFolderChooser chooser) {
  return std::exchange(FolderChooser(), std::move(chooser));
}

int GetLabelHeight(const QFontMetrics& metrics) {
  // The full line height of the font, so that descenders and accents fit.
  return std::max(metrics.height(), metrics.boundingRect(QStringLiteral("Ay")).height());
}

void DrawTextRect(QPainter& painter, const QString& text, const QRect& rect, double horizontal,
                  double vertical, int margin, bool opaque) {
  painter.save();
  const QFontMetrics metrics = painter.fontMetrics();
  const int text_width = metrics.horizontalAdvance(text);
  const int text_height = metrics.height();
  // nearbyint rounds halves to even under the default rounding mode.
  int dx = static_cast<int>(std::nearbyint((rect.width() - 2 * margin - text_width) * horizontal));
  // In a rect 100 wide with margin 2, centred text 40 wide gets 56 * 0.5 = 28. Text 120 wide would
  // get -12, hiding its beginning, so it starts at the margin instead.
  if (dx < 0)
    dx = 0;
  // Unlike dx this may go below zero: centred text 16 high in a rect 10 high, with no margin, gets
  // -3 and loses the same amount at top and bottom.
  const int dy =
      static_cast<int>(std::nearbyint((rect.height() - 2 * margin - text_height) * vertical));
  // Intersecting keeps a clip the caller has already set; replacing it would let the text paint
  // outside that area.
  painter.setClipRect(rect, Qt::IntersectClip);
  if (opaque)
    painter.fillRect(rect, painter.brush());
  // Drawing at a point places the baseline there, so the ascent is added to reach it from the top
  // of the line.
  painter.drawText(QPoint(rect.left() + margin + dx, rect.top() + margin + dy + metrics.ascent()),
                   text);
  painter.restore();
}

}  // namespace kovra::ui
