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

// The report's first line for a run: the line above when every ticked photo
// reached every chosen target; otherwise how many photos reached every chosen
// target and how many only some ("Not everything arrived: 2 of 3 image(s)
// reached every chosen target, 1 only some of them."), so that a run in which
// one target took everything and the others nothing never reads as a
// success.
std::string UploadResultText(const TUploadResult& result);

// What a transfer is doing, in the interface language: "Connecting to
// Agency...", "Sending 20261215_hlv_ABC_007.jpg to Agency: 45%", "Waiting
// for Agency to confirm...".
std::string UploadStageText(const TUploadStage& stage);

// The report's lines: result_text, an empty line, and when the service was
// used (state not null) the login's outcome, one line per asset and the
// collection's outcome when the author asked for a collection. Error texts
// that hold line breaks stay as they are (several lines of the text box).
std::vector<std::string> ReportLines(const std::string& result_text,
                                     const TKovraZentaroUpload* state,
                                     const TKovraAuthorSettings& author);

// Why a photo did not reach a target, in words, with the detail.
std::string FailureReasonText(const TUploadFailure& failure);

// One line per failure: photo, target and reason, with the detail after ": ".
std::vector<std::string> FailureLines(const std::vector<TUploadFailure>& failures);

// ReportLines, then, when there are failure lines, an empty line (unless the
// lines end with one) and the failure lines.
std::vector<std::string> ReportLinesWithFailures(const std::string& result_text,
                                                 const TKovraZentaroUpload* state,
                                                 const TKovraAuthorSettings& author,
                                                 const std::vector<std::string>& failure_lines);

// The whole text of a run: ReportLinesWithFailures for its result line
// (UploadResultText of the result) and FailureLines, joined by LF.
std::string UploadReportText(const TUploadResult& result, const TKovraAuthorSettings& author);

}  // namespace kovra
