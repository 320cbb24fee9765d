// The text an upload ends with: the result line, what the service answered,
// and a line for every photo that did not reach a target. The report window
// shows it; kovra-cli prints it.
#pragma once

#include <string>
#include <vector>

#include "settings/kovra_settings_items.h"
#include "upload/kovra_upload_run.h"
#include "upload/kovra_zentaro.h"

namespace kovra {

// "%d image(s) of %d uploaded successfully."
std::string UploadResultText(int uploaded, int checked);

// The report's lines: result_text, an empty line, and when the service was
// used (state not null) the login's outcome, one line per asset and the
// collection's outcome when the author asked for a collection. Error texts
// that hold line breaks stay as they are (several lines of the text box).
std::vector<std::string> ReportLines(const std::string& result_text,
                                     const TKovraZentaroUpload* state,
                                     const TKovraAuthorSettings& author);

// One line per failure: photo, target and reason, with the detail after ": ".
std::vector<std::string> FailureLines(const std::vector<TUploadFailure>& failures);

// ReportLines, then, when there are failure lines, an empty line (unless the
// lines end with one) and the failure lines.
std::vector<std::string> ReportLinesWithFailures(const std::string& result_text,
                                                 const TKovraZentaroUpload* state,
                                                 const TKovraAuthorSettings& author,
                                                 const std::vector<std::string>& failure_lines);

// The whole text of a run: ReportLinesWithFailures for its result and
// FailureLines, joined by LF.
std::string UploadReportText(const TUploadResult& result, const TKovraAuthorSettings& author);

}  // namespace kovra
