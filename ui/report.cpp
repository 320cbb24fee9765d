/*
 * Builds a modal dialog around one read-only text box and fills it with the outcome of an upload.
 * The constructor lays out the empty box above a Close button, FillIt has ReportLinesWithFailures
 * turn its arguments into lines, and ShowIt calls FillIt before it runs the dialog. The box is the
 * only place the report is kept, and a new fill replaces the old text.
 */
#include "ui/report.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/kovra_toolkit.h"
#include "ui/kovra_tr.h"
#include "upload/kovra_upload_report.h"

namespace kovra::ui {

TfrmReport::TfrmReport(QWidget* parent) : QDialog(parent) {
  setObjectName("frmReport");
  setWindowTitle(TrQ("Upload report"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->setSpacing(5);

  memReport = new QPlainTextEdit(this);
  memReport->setObjectName("memReport");
  memReport->setReadOnly(true);
  // Long lines (a whole error page) scroll sideways instead of wrapping.
  memReport->setLineWrapMode(QPlainTextEdit::NoWrap);
  memReport->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  memReport->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  layout->addWidget(memReport, 1);

  panTargetsTools = new QWidget(this);
  panTargetsTools->setObjectName("panTargetsTools");
  panTargetsTools->setFixedHeight(40);
  auto* tools = new QHBoxLayout(panTargetsTools);
  tools->setContentsMargins(0, 0, 0, 0);
  btnClose = new QPushButton(TrQ("Close"), panTargetsTools);
  btnClose->setObjectName("btnClose");
  btnClose->setFixedWidth(100);
  btnClose->setDefault(true);
  tools->addStretch(1);
  tools->addWidget(btnClose);
  layout->addWidget(panTargetsTools);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

  resize(668, 480);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Centred on the area the desktop leaves free. With 1920 x 1040 free at (0, 0) the centre is
    // (959, 519), so the 668 x 480 window starts at (626, 280). With no primary screen the
    // position is left to the window system.
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

TfrmReport::~TfrmReport() = default;

void TfrmReport::FillIt(const std::string& result_text, const TKovraZentaroUpload* state,
                        const TKovraAuthorSettings& author,
                        const std::vector<std::string>& failures) {
  QStringList text;
  for (const std::string& line : ReportLinesWithFailures(result_text, state, author, failures))
    text << ToQString(line);
  // Set as plain text, so the markup of an error page is shown as it came instead of being
  // rendered.
  memReport->setPlainText(text.join('\n'));
}

int TfrmReport::ShowIt(const std::string& result_text, const TKovraZentaroUpload* state,
                       const TKovraAuthorSettings& author,
                       const std::vector<std::string>& failures) {
  FillIt(result_text, state, author, failures);
  return exec();
}

}  // namespace kovra::ui
