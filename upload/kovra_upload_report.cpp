/*
 * Puts the outcome of an upload run, and its progress while it runs, into words in the interface
 * language. The report is built in layers: the result line comes first, then what the service
 * said, then one line for each failure, and UploadReportText joins them into one text. The
 * functions keep no state and work only on what they are given, so the layers can also be used
 * separately by a caller that shows lines instead of one text.
 */
#include "upload/kovra_upload_report.h"

#include <filesystem>

#include "settings/kovra_strings.h"

namespace kovra {

namespace {

std::string FileNameOnly(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// kind added later without its text here. Error, and a value outside the enumeration, end at the
// general text after the switch.
const TResString& ReasonOf(TUploadFailureKind kind) {
  using K = TUploadFailureKind;
  switch (kind) {
    case K::UnreadableFile:
      return rs::FailUnreadableFile;
    case K::NotReachable:
      return rs::FailNotReachable;
    case K::LoginRefused:
      return rs::FailLoginRefused;
    case K::ServerReply:
      return rs::FailServerReply;
    case K::TimedOut:
      return rs::FailTimedOut;
    case K::BrokeOff:
      return rs::FailBrokeOff;
    case K::Incomplete:
      return rs::FailIncomplete;
    case K::BadName:
      return rs::FailBadName;
    case K::Cancelled:
      return rs::FailCancelled;
    case K::NotTriedNotReachable:
      return rs::FailNotTriedNotReachable;
    case K::NotTriedLoginRefused:
      return rs::FailNotTriedLoginRefused;
    case K::NotTriedStalled:
      return rs::FailNotTriedStalled;
    case K::NotSaved:
      return rs::FailNotSaved;
    case K::AgencyNameRefused:
      return rs::FailAgencyName;
    case K::ServiceDenied:
      return rs::FailServiceDenied;
    case K::AssetNotCreated:
      return rs::FailAssetNotCreated;
    case K::ServiceUpload:
      return rs::FailServiceUpload;
    case K::LocalCopyNotSaved:
      return rs::FailLocalCopy;
    case K::CounterNotStored:
      return rs::FailCounterNotStored;
    case K::NotSecure:
      return rs::FailNotSecure;
    case K::SecureFailed:
      return rs::FailSecureFailed;
    case K::CertificateNotTrusted:
      return rs::FailCertificateNotTrusted;
    case K::HostKeyUnknown:
      return rs::FailHostKeyUnknown;
    case K::HostKeyChanged:
      return rs::FailHostKeyChanged;
    case K::KeyFile:
      return rs::FailKeyFile;
    case K::UnknownProtocol:
      return rs::FailUnknownProtocol;
    case K::NotTriedIdentity:
      return rs::FailNotTriedIdentity;
    case K::Error:
      break;
  }
  return rs::FailError;
}

// The reason in words, with the numbers and fingerprints it names.
std::string ReasonText(const TUploadFailure& failure) {
  using K = TUploadFailureKind;
  // Kinds whose text has places for numbers or fingerprints must be filled in here, since the last
  // line passes no arguments. A new text with such places needs its own case.
  switch (failure.Kind) {
    case K::Incomplete:
      return Tr(rs::FailIncomplete, {std::to_string(failure.Held), std::to_string(failure.Size)});
    case K::CertificateNotTrusted:
      // One kind covers two situations: a trusted fingerprint in the failure means that the target
      // pins another certificate, so both are shown to compare, the server's first and the pinned
      // one second.
      if (!failure.TrustedFingerprint.empty())
        return Tr(rs::FailCertificateChanged, {failure.Fingerprint, failure.TrustedFingerprint});
      return Tr(rs::FailCertificateNotTrusted, {failure.Fingerprint});
    case K::HostKeyUnknown:
      return Tr(rs::FailHostKeyUnknown, {failure.Fingerprint});
    case K::HostKeyChanged:
      return Tr(rs::FailHostKeyChanged,
                {failure.TargetName, failure.Fingerprint, failure.TrustedFingerprint});
    default:
      break;
  }
  return Tr(ReasonOf(failure.Kind));
}

}  // namespace

std::string UploadResultText(int uploaded, int checked) {
  return Tr(rs::UploadResult, {std::to_string(uploaded), std::to_string(checked)});
}

std::string UploadResultText(const TUploadResult& result) {
  // The plain wording is used only when every checked photo is complete. Otherwise the photos
  // counted as uploaded but not as complete are given apart: 10 checked, 8 uploaded and 6 complete
  // give the numbers 6, 10 and 2.
  if (result.CompleteCount == result.CheckedCount)
    return UploadResultText(result.UploadedCount, result.CheckedCount);
  return Tr(rs::UploadResultPartial,
            {std::to_string(result.CompleteCount), std::to_string(result.CheckedCount),
             std::to_string(result.UploadedCount - result.CompleteCount)});
}

std::string UploadStageText(const TUploadStage& stage) {
  switch (stage.Stage) {
    case TTransferStage::Connecting:
      return Tr(rs::UploadConnecting, {stage.TargetName});
    case TTransferStage::Sending:
      return Tr(rs::UploadSending,
                {stage.FileName, stage.TargetName, std::to_string(stage.Percent)});
    case TTransferStage::Confirming:
      // Leaves the switch for the return below it, so that every path returns a text. Percent
      // appears only in the sending text.
      break;
  }
  return Tr(rs::UploadConfirming, {stage.TargetName});
}

// Returns at least two lines, the result and an empty one, which ReportLinesWithFailures relies on
// when it looks at the last line. A null state means there is nothing to tell about the service; a
// refused login ends the report there, without any lines for assets or the collection.
std::vector<std::string> ReportLines(const std::string& result_text,
                                     const TKovraZentaroUpload* state,
                                     const TKovraAuthorSettings& author) {
  std::vector<std::string> lines = {result_text, ""};
  if (state == nullptr)
    return lines;
  if (!state->LoggedIn) {
    lines.push_back(Tr(rs::ServiceDenied, {state->LoginError}));
    return lines;
  }
  lines.push_back(Tr(rs::ServiceGranted));
  bool any_uploaded = false;
  for (const auto& asset : state->Assets) {
    const std::string name = FileNameOnly(asset->PhotoFileName);
    // Creation is looked at before the upload, so an asset that was never created is reported with
    // its creation error and not also as a failed upload.
    if (!asset->Created) {
      lines.push_back(Tr(rs::AssetCreationFailed, {name, asset->CreateError}));
    } else if (asset->Uploaded) {
      lines.push_back(Tr(rs::FileUploaded, {name}));
      any_uploaded = true;
    } else {
      lines.push_back(Tr(rs::FileUploadFailed, {name, asset->UploadError}));
    }
  }
  if (author.ZentaroEmbedIntoCollection) {
    // A missing collection is reported as a failure only when some file reached the service. If no
    // file did, the lines above already tell why, and no collection line is added.
    if (state->Embedded)
      lines.push_back(Tr(rs::CollectionEmbedded, {state->CollectionName}));
    else if (any_uploaded)
      lines.push_back(Tr(rs::CollectionFailed, {state->CollectionError}));
  }
  return lines;
}

std::string FailureReasonText(const TUploadFailure& failure) {
  std::string reason = ReasonText(failure);
  if (!failure.Detail.empty())
    reason += ": " + failure.Detail;
  return reason;
}

std::vector<std::string> FailureLines(const std::vector<TUploadFailure>& failures) {
  std::vector<std::string> lines;
  for (const TUploadFailure& failure : failures) {
    const std::string reason = FailureReasonText(failure);
    // A failure that belongs to no target gets a wording without one, so that no empty name shows
    // up in the line.
    if (failure.TargetName.empty())
      lines.push_back(Tr(rs::FailureLineNoTarget, {failure.PhotoName, reason}));
    else
      lines.push_back(Tr(rs::FailureLine, {failure.PhotoName, failure.TargetName, reason}));
  }
  return lines;
}

std::vector<std::string> ReportLinesWithFailures(const std::string& result_text,
                                                 const TKovraZentaroUpload* state,
                                                 const TKovraAuthorSettings& author,
                                                 const std::vector<std::string>& failure_lines) {
  std::vector<std::string> lines = ReportLines(result_text, state, author);
  if (!failure_lines.empty()) {
    // Puts one empty line before the failures. Without service lines the report already ends in an
    // empty line, and a second one would widen the gap.
    if (!lines.back().empty())
      lines.push_back("");
    lines.insert(lines.end(), failure_lines.begin(), failure_lines.end());
  }
  return lines;
}

std::string UploadReportText(const TUploadResult& result, const TKovraAuthorSettings& author) {
  const std::vector<std::string> lines = ReportLinesWithFailures(
      UploadResultText(result), result.Service.get(), author, FailureLines(result.Failures));
  std::string text;
  // The line break goes between lines, not after the last one. With neither service lines nor
  // failures the list still ends in its empty line, so the text then ends in a line break after
  // the result.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0)
      text += '\n';
    text += lines[i];
  }
  return text;
}

}  // namespace kovra
