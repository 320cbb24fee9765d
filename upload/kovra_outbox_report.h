// What one Upload command came to once the outbox has worked its items: the
// same result the report window and kovra-cli print for a run, built from
// the batch's items in the journal and what could not be queued.
#pragma once

#include <vector>

#include "upload/kovra_outbox_journal.h"
#include "upload/kovra_outbox_queue.h"
#include "upload/kovra_upload_run.h"

namespace kovra {

// The result of the batch: a photo counts as uploaded when one of its items
// was sent and as complete when all were (and nothing of it failed to be
// queued). Every item not sent is a failure with its reason; one still
// waiting (the sender was stopped) counts as cancelled; a sent agency item
// whose local copy was not written is a failure line too. The service's
// lines come from its items. Author is copied into the result.
// Where the item goes: its target's name, or the service's.
std::string OutboxTargetName(const TOutboxItem& item);

// Why an item failed or waits for the user, in words (FailureReasonText);
// empty for an item without a reason.
std::string OutboxItemReason(const TOutboxItem& item);

// How an item that waits for the user to trust a server keeps what the
// refusal showed: the server's fingerprint, then the trusted one when
// another is trusted, a space between (fingerprints hold none).
std::string OutboxFingerprintDetail(const std::string& seen, const std::string& trusted);

TUploadResult OutboxBatchResult(const TQueuedUpload& queued, const std::vector<TOutboxItem>& items,
                                const TKovraAuthorSettings& author);

// OutboxBatchResult of a batch whose items have all ended, and then the
// service's collection of what the batch brought there when the author asks
// for one (ZentaroEmbedIntoCollection), titled as the batch says: a login
// and a request, so never on the window's thread. proxy_setting is the
// setting ZentaroProxy.
TUploadResult FinishOutboxBatch(TOutboxJournal& journal, const TQueuedUpload& queued,
                                const TKovraAuthorSettings& author,
                                const std::string& proxy_setting, const TWebTestOptions& web = {});

}  // namespace kovra
