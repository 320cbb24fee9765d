/*
 * Turns an upload job into spool files on disk and items in the outbox journal, from which the
 * sender works later. TUploadPreparation::Queue first records a batch, whose id names the spool
 * files, then takes the photos one by one: build the copy, write it to the spool, collect one item
 * for the service and one per active target, record them together. The spool file has to exist
 * before its items do, since an item carries only the file's name and size. What goes wrong with
 * one photo or target is mostly noted as a failure and the loop goes on, while journal and spool
 * errors leave Queue as exceptions. The two service field functions turn the fields into JSON text
 * for the journal and back.
 */
#include "upload/kovra_outbox_queue.h"

#include <chrono>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/kovra_errors.h"
#include "base/kovra_temp_file.h"
#include "upload/kovra_agency_name.h"
#include "upload/kovra_redact.h"

namespace kovra {

namespace fs = std::filesystem;

namespace {

std::string FileNameOnly(const std::string& path) {
  return fs::path(path).filename().string();
}

// Photo stays at its default here; Queue sets it afterwards, to the photo's index or to kNotInJob.
TUploadFailure FailureOf(const std::string& photo, std::string target, TUploadFailureKind kind,
                         std::string detail = {}) {
  TUploadFailure failure;
  failure.PhotoName = FileNameOnly(photo);
  failure.TargetName = std::move(target);
  failure.Kind = kind;
  failure.Detail = std::move(detail);
  return failure;
}

}  // namespace

void WriteSpoolFile(const fs::path& path, const TBodyParts& body) {
  TTempFile file(path);
  for (const std::span<const std::uint8_t>& part : body)
    file.Write(part);
  // Commit comes after the last part, so a Write that raises never puts a partial file under the
  // spool name.
  file.Commit();
}

// The items of one photo share a single spool file, so the journal decides which names are free. A
// file that cannot be removed is left behind without an error.
void RemoveUnneededSpoolFiles(TOutboxJournal& journal, const std::vector<std::string>& names) {
  for (const std::string& name : journal.UnneededSpoolFiles(names)) {
    std::error_code ignored;
    fs::remove(journal.SpoolFolder() / name, ignored);
  }
}

// The keys must stay the same as those in ServiceFieldsOf: a key renamed on one side only would
// silently read back as an empty default.
std::string ServiceFieldsText(const TZentaroAssetFields& f) {
  nlohmann::json j = {
      {"FileName", f.FileName},
      {"FileNameHash", f.FileNameHash},
      {"HeadlineEng", f.HeadlineEng},
      {"HeadlineNat", f.HeadlineNat},
      {"CaptionEng", f.CaptionEng},
      {"CaptionNat", f.CaptionNat},
      {"KeywordsEng", f.KeywordsEng},
      {"KeywordsNat", f.KeywordsNat},
      {"CopyrightEng", f.CopyrightEng},
      {"CopyrightNat", f.CopyrightNat},
      {"InstructionsEng", f.InstructionsEng},
      {"InstructionsNat", f.InstructionsNat},
      {"CityEng", f.CityEng},
      {"CityNat", f.CityNat},
      {"StateEng", f.StateEng},
      {"StateNat", f.StateNat},
      {"Country", f.Country},
      {"DateCreated", f.DateCreated},
  };
  // A stray byte that is not UTF-8 must not lose the item.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

TZentaroAssetFields ServiceFieldsOf(const std::string& text) {
  TZentaroAssetFields f;
  // With exceptions turned off, broken text gives a discarded value, which is no object, so the
  // caller gets default fields instead of a parse error.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object())
    return f;
  const auto get = [&j](const char* key, auto& out) {
    const auto found = j.find(key);
    // A missing key leaves the field at its default, so text stored without that field can still
    // be read.
    if (found != j.end())
      found->get_to(out);
  };
  get("FileName", f.FileName);
  get("FileNameHash", f.FileNameHash);
  get("HeadlineEng", f.HeadlineEng);
  get("HeadlineNat", f.HeadlineNat);
  get("CaptionEng", f.CaptionEng);
  get("CaptionNat", f.CaptionNat);
  get("KeywordsEng", f.KeywordsEng);
  get("KeywordsNat", f.KeywordsNat);
  get("CopyrightEng", f.CopyrightEng);
  get("CopyrightNat", f.CopyrightNat);
  get("InstructionsEng", f.InstructionsEng);
  get("InstructionsNat", f.InstructionsNat);
  get("CityEng", f.CityEng);
  get("CityNat", f.CityNat);
  get("StateEng", f.StateEng);
  get("StateNat", f.StateNat);
  get("Country", f.Country);
  get("DateCreated", f.DateCreated);
  return f;
}

TUploadPreparation::TUploadPreparation(TOutboxJournal& journal,
                                       std::function<TDailyNumber()> next_number)
    : journal_(journal), next_number_(std::move(next_number)) {}

TQueuedUpload TUploadPreparation::Queue(TUploadJob job) {
  TQueuedUpload queued;
  for (const TUnsentPhoto& photo : job.NotSaved) {
    ++queued.CheckedCount;
    TUploadFailure failure =
        FailureOf(photo.FileName, {}, TUploadFailureKind::NotSaved, photo.Reason);
    failure.Photo = TUploadFailure::kNotInJob;
    queued.Failures.push_back(std::move(failure));
  }
  TOutboxBatch batch;
  batch.Created = OutboxNowMs();
  if (job.UseService) {
    batch.CollectionName = job.CollectionName;
    batch.EmbedIntoCollection = job.Author.ZentaroEmbedIntoCollection;
  }
  queued.Batch = journal_.AddBatch(batch);
  // One entry per photo of the job, queued or not: OutboxBatchResult takes its photo count from
  // this size.
  queued.Stamped.assign(job.Photos.size(), false);
  const std::vector<std::string> secrets = {job.Author.ZentaroPassword};
  // Once a number could not be stored, no agency item of this batch is
  // queued: it would need a number that is not safe to hand out.
  std::optional<std::string> counter_failure;
  std::vector<std::uint8_t> buffer;
  for (std::size_t i = 0; i < job.Photos.size(); ++i) {
    ++queued.CheckedCount;
    TUploadPhoto& photo = job.Photos[i];
    // The password is taken out of the detail before it is stored, as the text may come from any
    // exception caught below.
    const auto fail = [&](std::string target, TUploadFailureKind kind, std::string detail = {}) {
      TUploadFailure failure = FailureOf(photo.FileName, std::move(target), kind,
                                         RedactSecrets(std::move(detail), secrets));
      failure.Photo = i;
      queued.Failures.push_back(std::move(failure));
    };
    TUploadCopy copy;
    bool stamped = false;
    try {
      copy = BuildUploadCopy(photo, buffer, &stamped);
    } catch (const std::bad_alloc&) {
      // bad_alloc is a std::exception too; without this earlier handler a lack of memory would be
      // reported as an unreadable file.
      throw;
    } catch (const std::exception& e) {
      // The stamp may have been started before the exception, so the flag is kept on this path as
      // well.
      queued.Stamped[i] = stamped;
      fail({}, TUploadFailureKind::UnreadableFile, e.what());
      continue;
    }
    queued.Stamped[i] = stamped;
    // The spool name is the batch and the photo's place in it: unique, and
    // free of anything the photo's name holds.
    const std::string spool = std::to_string(queued.Batch) + "-" + std::to_string(i + 1) + ".jpg";
    WriteSpoolFile(journal_.SpoolFolder() / spool, copy.Parts());

    std::vector<TOutboxItem> items;
    TOutboxItem base;
    base.Batch = queued.Batch;
    base.Photo = photo.FileName;
    base.Spool = spool;
    // The sender compares this with the spool file's size and holds the item for the user when
    // they differ.
    base.Bytes = copy.Size();
    base.Created = OutboxNowMs();
    if (job.UseService) {
      TOutboxItem item = base;
      item.Kind = TOutboxKind::Service;
      item.Remote = FileNameOnly(photo.FileName);
      item.ServiceFields = ServiceFieldsText(photo.Service);
      items.push_back(std::move(item));
    }
    for (const TKovraSiteSettings& target : job.Targets) {
      if (!target.UploadActive)
        continue;
      TOutboxItem item = base;
      item.Target = target.UploadName;
      item.Remote = FileNameOnly(photo.FileName);
      if (IsAgencySource(target.UploadSource)) {
        // Checked before a number is drawn, so a refused name uses none up.
        if (!IsSafeAgencyNamePart(target.UploadSource) ||
            !IsSafeAgencyNamePart(job.Author.Photocode)) {
          fail(target.UploadName, TUploadFailureKind::AgencyNameRefused);
          continue;
        }
        // Only agency items are skipped: the service and the other targets still get theirs. The
        // first error's text is repeated for each skipped item.
        if (counter_failure) {
          fail(target.UploadName, TUploadFailureKind::CounterNotStored, *counter_failure);
          continue;
        }
        try {
          const TDailyNumber number = next_number_();
          item.AgencyNumber = number.Number;
          item.Remote =
              AgencyName(number.Date, target.UploadSource, job.Author.Photocode, number.Number);
        } catch (const std::bad_alloc&) {
          throw;
        } catch (const std::exception& e) {
          counter_failure = e.what();
          fail(target.UploadName, TUploadFailureKind::CounterNotStored, e.what());
          continue;
        }
      }
      items.push_back(std::move(item));
    }
    // No service and no target that took the photo: the file already written has no item and would
    // stay in the spool.
    if (items.empty()) {
      RemoveUnneededSpoolFiles(journal_, {spool});
      continue;
    }
    const std::vector<std::int64_t> ids = journal_.AddItems(items);
    queued.Items.insert(queued.Items.end(), ids.begin(), ids.end());
  }
  return queued;
}

}  // namespace kovra
