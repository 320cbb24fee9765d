/*
 * Builds the report of one batch from two sources: the failures noted while queuing and the states
 * of the items in the journal. OutboxBatchResult assigns each item to its photo by the number in
 * the spool name, tallies what was sent and missed, and turns unsent items into failure lines or
 * service assets. The journal keeps only a reason number and one detail text per item, so
 * FailureOf takes that text apart again according to the kind. FinishOutboxBatch adds the
 * service's collection step on top, which needs the items to have ended first.
 */
#include "upload/kovra_outbox_report.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string>

#include "settings/kovra_lists.h"
#include "settings/kovra_strings.h"
#include "upload/kovra_upload_report.h"
#include "upload/kovra_web_mac.h"
#include "upload/kovra_zentaro_fields.h"

namespace kovra {

namespace {

// The photo's place in the job, from its spool name "BATCH-N.jpg".
std::size_t PhotoIndex(const TOutboxItem& item) {
  const std::size_t dash = item.Spool.find('-');
  std::size_t number = 0;
  if (dash != std::string::npos)
    std::from_chars(item.Spool.data() + dash + 1, item.Spool.data() + item.Spool.size(), number);
  return number > 0 ? number - 1 : 0;
}

TUploadFailure FailureOf(const TOutboxItem& item, TUploadFailureKind kind) {
  TUploadFailure failure;
  failure.Photo = PhotoIndex(item);
  failure.PhotoName = std::filesystem::path(item.Photo).filename().string();
  failure.TargetName = OutboxTargetName(item);
  failure.Kind = kind;
  failure.Detail = item.Detail;
  if (kind == TUploadFailureKind::CertificateNotTrusted ||
      kind == TUploadFailureKind::HostKeyUnknown || kind == TUploadFailureKind::HostKeyChanged) {
    // Splits what OutboxFingerprintDetail joined. Without a space the whole text is the server's
    // fingerprint and the trusted one stays empty.
    const std::size_t space = item.Detail.find(' ');
    failure.Fingerprint = item.Detail.substr(0, space);
    if (space != std::string::npos)
      failure.TrustedFingerprint = item.Detail.substr(space + 1);
    failure.Detail.clear();
  }
  if (kind == TUploadFailureKind::Incomplete) {
    // The journal keeps "held/size" as the detail of an incomplete store.
    const std::size_t slash = item.Detail.find('/');
    // "5000/12000" gives Held 5000 and Size 12000. Text without a slash is kept as the detail.
    if (slash != std::string::npos) {
      std::from_chars(item.Detail.data(), item.Detail.data() + slash, failure.Held);
      std::from_chars(item.Detail.data() + slash + 1, item.Detail.data() + item.Detail.size(),
                      failure.Size);
      failure.Detail.clear();
    }
  }
  return failure;
}

}  // namespace

std::string OutboxTargetName(const TOutboxItem& item) {
  return item.Kind == TOutboxKind::Service ? ServiceName() : item.Target;
}

std::string OutboxItemReason(const TOutboxItem& item) {
  // 0 means no reason; other values are TUploadFailureKind numbers stored by the sender.
  if (item.Reason == 0)
    return {};
  return FailureReasonText(FailureOf(item, static_cast<TUploadFailureKind>(item.Reason)));
}

std::string OutboxFingerprintDetail(const std::string& seen, const std::string& trusted) {
  return trusted.empty() ? seen : seen + " " + trusted;
}

TUploadResult OutboxBatchResult(const TQueuedUpload& queued, const std::vector<TOutboxItem>& items,
                                const TKovraAuthorSettings& author) {
  TUploadResult result;
  result.Author = author;
  result.CheckedCount = queued.CheckedCount;
  result.Failures = queued.Failures;
  const std::size_t photos = queued.Stamped.size();
  std::vector<int> sent(photos, 0);
  std::vector<int> missed(photos, 0);
  // A target refused while queuing has no item, so it is counted here; otherwise a photo sent to
  // its remaining targets would pass as complete.
  for (const TUploadFailure& failure : queued.Failures)
    if (failure.Photo < photos)
      ++missed[failure.Photo];
  for (const TOutboxItem& item : items) {
    const std::size_t photo = PhotoIndex(item);
    const bool arrived = item.State == TOutboxState::Sent;
    if (photo < photos)
      ++(arrived ? sent : missed)[photo];
    if (item.Kind == TOutboxKind::Service) {
      // Created by the first service item, so a batch without any keeps Service null, which
      // FinishOutboxBatch tests.
      if (!result.Service) {
        result.Service = std::make_unique<TKovraZentaroUpload>();
        result.Service->LoggedIn = true;
      }
      if (!arrived && item.Reason == static_cast<int>(TUploadFailureKind::ServiceDenied)) {
        // The login was refused: the report says so once, not per photo.
        result.Service->LoggedIn = false;
        result.Service->LoginError = item.Detail;
      } else {
        auto asset = std::make_unique<TKovraZentaroAsset>();
        asset->PhotoFileName = item.Photo;
        asset->Uploaded = arrived;
        asset->Id = static_cast<std::int32_t>(item.AssetId);
        // The sender stores ServiceUpload only when the asset had been created and its file then
        // failed. Created also picks which of the two error fields gets the detail.
        asset->Created =
            arrived || item.Reason == static_cast<int>(TUploadFailureKind::ServiceUpload);
        (asset->Created ? asset->UploadError : asset->CreateError) = arrived ? "" : item.Detail;
        result.Service->Assets.push_back(std::move(asset));
      }
      // An item still waiting or being sent goes on and becomes a Cancelled line below.
      if (!arrived && item.State != TOutboxState::Waiting && item.State != TOutboxState::Sending)
        continue;  // the service's lines tell it
    }
    if (arrived) {
      // The photo did arrive and stays counted as sent; this line only tells of the missing local
      // copy.
      if (item.Reason == static_cast<int>(TUploadFailureKind::LocalCopyNotSaved))
        result.Failures.push_back(FailureOf(item, TUploadFailureKind::LocalCopyNotSaved));
      continue;
    }
    // An item waiting for a retry may carry the reason of its last attempt, yet it is listed as
    // Cancelled because it has not ended in failure.
    const bool stopped = item.State == TOutboxState::Waiting ||
                         item.State == TOutboxState::Sending ||
                         item.State == TOutboxState::Cancelled;
    result.Failures.push_back(
        FailureOf(item, stopped ? TUploadFailureKind::Cancelled
                                : static_cast<TUploadFailureKind>(
                                      item.Reason == 0 ? static_cast<int>(TUploadFailureKind::Error)
                                                       : item.Reason)));
    if (stopped)
      result.Cancelled = true;
  }
  // With two targets, 2 sent and 0 missed counts as uploaded and complete, 1 and 1 as uploaded
  // only, 0 and 2 as neither. A photo without items has 0 missed, so complete asks for something
  // sent too.
  for (std::size_t i = 0; i < photos; ++i) {
    if (sent[i] > 0)
      ++result.UploadedCount;
    if (sent[i] > 0 && missed[i] == 0)
      ++result.CompleteCount;
  }
  return result;
}

TUploadResult FinishOutboxBatch(TOutboxJournal& journal, const TQueuedUpload& queued,
                                const TKovraAuthorSettings& author,
                                const std::string& proxy_setting, const TWebTestOptions& web) {
  TUploadResult result = OutboxBatchResult(queued, journal.ItemsOfBatch(queued.Batch), author);
  TKovraZentaroUpload* service = result.Service.get();
  // Nothing to collect without a service item, after a refused login, when the author wants no
  // collection, or when no asset arrived.
  if (service == nullptr || !service->LoggedIn || !author.ZentaroEmbedIntoCollection ||
      std::none_of(service->Assets.begin(), service->Assets.end(),
                   [](const auto& asset) { return asset->Uploaded; }))
    return result;
  if (const auto batch = journal.Batch(queued.Batch))
    service->CollectionName = batch->CollectionName;
  const std::optional<TZentaroAuthorFields> fields = ZentaroAuthorFieldsOf(author, proxy_setting);
  // The result was built from journal items and holds no login of the sender's, so a new one is
  // needed before the collection request.
  if (fields && ZentaroLogin(*service, *fields, {}, web))
    ZentaroEmbedIntoCollection(*service, *fields, {}, web);
  else
    service->CollectionError = fields ? service->LoginError : Tr(rs::ServiceProxyRefused);
  // The assets did arrive, so a login that fails only now is told in CollectionError and must not
  // make the whole service look refused.
  service->LoggedIn = true;
  return result;
}

}  // namespace kovra
