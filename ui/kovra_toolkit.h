// Small services of the widget toolkit shared by every window: the wait
// cursor, the question dialog and the file choosers (both replaceable, so
// tests can answer them), and the text helpers of the grid's painting.
#pragma once

#include <QColor>
#include <QFontMetrics>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;
class QWidget;

namespace kovra::ui {

// The core holds text as UTF-8 bytes; widgets hold QString.
inline QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string ToStdString(const QString& text) {
  return text.toStdString();
}

// The settings keep colours as the toolkit of the first version did:
// 0x00BBGGRR, red in the low byte.
inline QColor ToQColor(std::int32_t color) {
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// Shows the hourglass until the matching RestoreCursor. Calls nest: only the
// outermost RestoreCursor brings back the cursor shown before the first call.
void SetWaitCursor();
void RestoreCursor();

// Pairs SetWaitCursor with RestoreCursor, also when an exception leaves the scope.
class TWaitCursor {
 public:
  TWaitCursor() { SetWaitCursor(); }
  ~TWaitCursor() { RestoreCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

enum class TDialogKind { Confirmation, Error };
enum class TDialogButton { None, Yes, No, Cancel, Ok, Continue };

struct TQuestion {
  QString title;
  QString text;
  TDialogKind kind = TDialogKind::Confirmation;
  std::vector<TDialogButton> buttons;  // in the order shown
  TDialogButton default_button = TDialogButton::None;
  // Shown on request below the text (the toolkit's "Show Details..."); empty: none.
  QString details;
};

// Shows a modal question and returns the button pressed; closing the dialog
// any other way answers TDialogButton::None.
TDialogButton AskQuestion(QWidget* parent, const TQuestion& question);
// Shows an error message with one "OK" button (through AskQuestion).
void ShowError(QWidget* parent, const QString& text);
// Shows one error message for many items that failed ("path: reason"): the
// heading and the first items in the text, every item in the details when
// they do not all fit.
void ShowFailures(QWidget* parent, const QString& heading, const QStringList& items);

// "Kovra" and the build's version ("Kovra 1.5"): the main window's title and
// the About box's heading.
QString ProgramTitle();

// The question every unsaved change raises: "Yes" (default), "No", "Cancel".
TQuestion SaveChangesQuestion();

using TQuestionHandler = std::function<TDialogButton(QWidget* parent, const TQuestion& question)>;
// Replaces the dialog by handler (an empty handler brings the dialog back);
// returns the handler that was installed before.
TQuestionHandler SetQuestionHandler(TQuestionHandler handler);

// The file and folder choosers. Each returns the chosen paths, or nothing
// when the user cancelled.
struct TOpenFileRequest {
  QString title;
  QString filter;  // Qt's form: "JPEG Image File (*.jpg *.jpeg)"
  QString default_suffix;
  QString folder;
};
QStringList ChooseFiles(QWidget* parent, const TOpenFileRequest& request);
QString ChooseFolder(QWidget* parent, const QString& title, const QString& folder);

using TFilesChooser = std::function<QStringList(QWidget*, const TOpenFileRequest&)>;
using TFolderChooser =
    std::function<QString(QWidget*, const QString& title, const QString& folder)>;
// Replace the choosers (empty: the real dialogs); return the previous ones.
TFilesChooser SetFilesChooser(TFilesChooser chooser);
TFolderChooser SetFolderChooser(TFolderChooser chooser);

// Height of one line of text ("Ay") in the given font.
int GetLabelHeight(const QFontMetrics& metrics);

// Draws text inside rect, placed by horizontal and vertical (0 = left/top,
// 0.5 = centred, 1 = right/bottom) within margin pixels of the edges. Text
// that does not fit is cut at the rectangle, never wrapped; text wider than
// the space starts at the left margin. Opaque fills rect with the painter's
// brush first. The painter's state is left as it was.
void DrawTextRect(QPainter& painter, const QString& text, const QRect& rect, double horizontal,
                  double vertical, int margin, bool opaque);

}  // namespace kovra::ui
