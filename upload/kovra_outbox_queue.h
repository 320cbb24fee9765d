// Queuing an Upload command: the one preparation behind the window's Upload
// and kovra-cli upload once the checks have passed and the targets are
// chosen. For each photo the upload copy is built at once from the photo as
// it is now and written durably into the spool (later edits change nothing
// queued), the agency items get their name with a daily number stored in the
// configuration before the item is recorded, and one item per chosen target
// (and one for the service) is recorded in the journal. The sender
// (kovra_outbox_sender.h) takes it from there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "settings/kovra_daily_counter.h"
#include "upload/kovra_outbox_journal.h"
#include "upload/kovra_upload_run.h"

namespace kovra {

struct TQueuedUpload {
  std::int64_t Batch = 0;
  std::vector<std::int64_t> Items;  // in queue order
  // The photos' outcome so far: every photo of the job counted (those left
  // out as not saved included), and what could not be queued: unreadable
  // files, agency names refused, numbers that could not be stored.
  int CheckedCount = 0;
  std::vector<TUploadFailure> Failures;
  // Per photo of the job: its copy was started, so the IPTC marks of an
  // upload (StampUploadIPTC) belong in the photo in memory too.
  std::vector<bool> Stamped;
};

class TUploadPreparation {
 public:
  // next_number hands out the agency's daily numbers, each stored before it
  // is handed out (TakeDailyNumber of the configuration file); when it
  // raises, that item and every later agency item of the batch are not
  // queued and each is reported as CounterNotStored.
  TUploadPreparation(TOutboxJournal& journal, std::function<TDailyNumber()> next_number);

  // Queues the job (its Web options and ProtectedFiles are not used: the
  // sender has its own). Raises EOutboxError when the journal cannot record
  // (nothing of the failing photo is queued then; photos before it stay
  // queued), EFileError when the spool cannot be written.
  TQueuedUpload Queue(TUploadJob job);

 private:
  TOutboxJournal& journal_;
  std::function<TDailyNumber()> next_number_;
};

// Writes the spool file durably: a temporary file beside it, flushed to disk,
// renamed, and the folder flushed. Raises EFileError.
void WriteSpoolFile(const std::filesystem::path& path, const TBodyParts& body);

// Removes the spool files of these names that no item still needs.
void RemoveUnneededSpoolFiles(TOutboxJournal& journal, const std::vector<std::string>& names);

// The service fields as the journal keeps them, and back.
std::string ServiceFieldsText(const TZentaroAssetFields& fields);
TZentaroAssetFields ServiceFieldsOf(const std::string& text);

}  // namespace kovra
