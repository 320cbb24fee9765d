// The report window of an upload: the result line, what the Zentaro service
// answered, and a line for every photo that did not reach a target.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "settings/kovra_settings_items.h"
#include "upload/kovra_zentaro.h"

class QPlainTextEdit;
class QPushButton;

namespace kovra::ui {

class TfrmReport : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmReport(QWidget* parent = nullptr);
  ~TfrmReport() override;

  // Fills the text box (FillIt) and shows the window modally.
  int ShowIt(const std::string& result_text, const TKovraZentaroUpload* state,
             const TKovraAuthorSettings& author, const std::vector<std::string>& failures = {});
  // The lines of the report (ReportLinesWithFailures); state is null when the
  // service was not used.
  void FillIt(const std::string& result_text, const TKovraZentaroUpload* state,
              const TKovraAuthorSettings& author, const std::vector<std::string>& failures = {});

 private:
  QPlainTextEdit* memReport = nullptr;
  QWidget* panTargetsTools = nullptr;
  QPushButton* btnClose = nullptr;
};

}  // namespace kovra::ui
