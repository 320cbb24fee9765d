/*
 * Implements IPhotoList over list_ and remembers in stamps_, by photo address, the state of each
 * photo's file when it was last read or written. AddFile, the saves and TakeNewPicture set the
 * stamp; ThumbnailStorer hands it to the background store, and KeepFromChangedFile compares it
 * before a photo is freed. An entry must go before its photo does. Makers and storers carry their
 * own data and do not refer to the adapter.
 */
#include "ui/photos_list_adapter.h"

#include <memory>
#include <optional>

#include "base/kovra_errors.h"
#include "base/kovra_scope_exit.h"
#include "model/kovra_code_check.h"
#include "model/kovra_field_limits.h"

namespace kovra::ui {

namespace {

// The settings every storer reads, shared by the tasks that may outlive a
// list; they stand for the defaults a load fills in, which a store never
// writes, and nothing changes them.
std::shared_ptr<const TKovraSettings> MakeWorkerSettings() {
  auto settings = std::make_shared<TKovraSettings>("en");
  settings->LoadEmptyItemsFromDefaults();
  // Set after the defaults are loaded, so false stands whatever they hold.
  settings->SetSaveThumb(false);
  return settings;
}

// Turns a file that cannot be stamped into an empty optional, which compares unequal to any stamp
// and so counts as a change.
std::optional<TFileStamp> CurrentStamp(const std::string& file_name) {
  try {
    return StampOf(file_name);
  } catch (const EKovraError&) {
    return std::nullopt;
  }
}

}  // namespace

TPhotosListAdapter::TPhotosListAdapter(const TKovraSettings& settings)
    : list_(true, settings), worker_settings_(MakeWorkerSettings()) {}

// The body runs while list_ and stamps_ still exist, so each photo is checked against its file
// before the list frees it.
TPhotosListAdapter::~TPhotosListAdapter() {
  for (int index = 0; index < list_.Count(); ++index)
    KeepFromChangedFile(list_.Items(index));
}

TPhotoFacts TPhotosListAdapter::Facts(int index) const {
  const TPhoto& photo = list_.Items(index);
  TPhotoFacts facts;
  facts.FileName = photo.FileName();
  facts.FileSize = photo.FileSize();
  facts.Width = photo.Width();
  facts.Height = photo.Height();
  facts.Orientation = photo.ExifData().GetOrientation();
  facts.IsChecked = photo.IsChecked();
  facts.IsModified = photo.IsModified();
  facts.IsUploaded = photo.IsUploaded();
  facts.IsZAdvisory = photo.IsZAdvisory();
  // A generated thumbnail counts as unsaved only when the photo has a file to store it in.
  facts.HasUnsavedThumbnail = photo.ThumbnailCreated() && !photo.FileName().empty();
  // Both checks run on every call, so Facts costs more than reading a flag.
  photo.CheckRequiredData(facts.MissingData);
  photo.CheckRestrictions(facts.Restrictions);
  return facts;
}

// Returns a copy, which stays valid when the photo changes or is removed.
std::vector<std::uint8_t> TPhotosListAdapter::Thumbnail(int index) const {
  const std::span<const std::uint8_t> data = list_.Items(index).ExifData().GetThumbnail().Data();
  return std::vector<std::uint8_t>(data.begin(), data.end());
}

void TPhotosListAdapter::SetZAdvisory(int index, bool on) {
  TPhoto& photo = list_.Items(index);
  // Switching on goes through the list, because the flag of another photo may have to be cleared;
  // switching off concerns this photo alone.
  if (on)
    list_.SetZAdvisory(photo);
  else
    photo.SetIsZAdvisory(false);
}

int TPhotosListAdapter::AddFile(const std::string& path) {
  // Taken before the file is read: a change made while it is read then
  // counts as a change, and keeps a generated thumbnail out of the file.
  const std::optional<TFileStamp> stamp = CurrentStamp(path);
  // If loading throws, nothing has been added to the list or to stamps_.
  const int index = list_.Add(std::make_unique<TPhoto>(path, list_.Properties().Settings()));
  if (stamp)
    stamps_[&list_.Items(index)] = *stamp;
  return index;
}

void TPhotosListAdapter::Remove(int index) {
  TPhoto& photo = list_.Items(index);
  KeepFromChangedFile(photo);
  // Erased while the address still belongs to this photo. A later photo could be allocated at the
  // same address and would inherit the stamp.
  stamps_.erase(&photo);
  list_.Remove(photo);
}

void TPhotosListAdapter::KeepFromChangedFile(TPhoto& photo) const {
  if (!photo.ThumbnailCreated())
    return;
  const auto loaded = stamps_.find(&photo);
  // A missing stamp, an unreadable file and a differing stamp all drop the mark of a generated
  // thumbnail waiting to be stored.
  if (loaded == stamps_.end() || CurrentStamp(photo.FileName()) != loaded->second)
    photo.ForgetThumbnailCreated();
}

void TPhotosListAdapter::SaveModified(const std::function<void(int index)>& progress) {
  // Stamps each photo as it is written, so the program's own save is not taken for a foreign
  // change. If a later photo fails, the earlier ones already have their new stamps.
  list_.OnSaveProgress = [this, &progress](TPhoto& photo) {
    TakeStamp(photo);
    progress(list_.IndexOf(photo));
  };
  // Runs on an exception too; otherwise list_ would keep a callback with a dangling reference to
  // progress.
  const TScopeExit detach([this] { list_.OnSaveProgress = nullptr; });
  list_.SaveModified();
}

void TPhotosListAdapter::SavePhoto(int index) {
  TPhoto& photo = list_.Items(index);
  // If this throws, TakeStamp is not reached and the old stamp stays, so a changed file is still
  // recognised.
  photo.WritePropertiesToFileData();
  TakeStamp(photo);
}

// For use after a write. When the file cannot be stamped the old entry is erased, as it no longer
// describes the file.
void TPhotosListAdapter::TakeStamp(const TPhoto& photo) {
  if (const std::optional<TFileStamp> stamp = CurrentStamp(photo.FileName()))
    stamps_[&photo] = *stamp;
  else
    stamps_.erase(&photo);
}

void TPhotosListAdapter::TakeNewPicture(int index) {
  TPhoto& photo = list_.Items(index);
  // Taken before the file is read, as when a photo is added.
  const std::optional<TFileStamp> stamp = CurrentStamp(photo.FileName());
  // Throws before stamps_ is touched, so after a failed read the old photo keeps its old stamp.
  photo.TakeNewPicture();
  if (stamp)
    stamps_[&photo] = *stamp;
  else
    stamps_.erase(&photo);
}

IPhotoList::TThumbnailMaker TPhotosListAdapter::ThumbnailMaker(int index, int width,
                                                               int height) const {
  const TPhoto& photo = list_.Items(index);
  if (!photo.ExifData().GetThumbnail().Empty() || photo.FileName().empty())
    return {};
  return
      [file = photo.FileName(), width, height] { return GenerateThumbnail(file, width, height); };
}

void TPhotosListAdapter::TakeThumbnail(int index, TJpegImage thumbnail) {
  list_.Items(index).TakeGeneratedThumbnail(std::move(thumbnail));
}

IPhotoList::TThumbnailStorer TPhotosListAdapter::ThumbnailStorer(int index) const {
  const TPhoto& photo = list_.Items(index);
  const auto loaded = stamps_.find(&photo);
  // A photo whose file was never stamped cannot be told from a changed one.
  if (!photo.ThumbnailCreated() || photo.FileName().empty() || loaded == stamps_.end())
    return {};
  TThumbnailToStore what{photo.FileName(), loaded->second, photo.ExifData().GetThumbnail()};
  // The shared pointer is copied from the member instead of capturing this, so the settings live
  // as long as the last storer.
  return [what = std::move(what), settings = worker_settings_] {
    return StoreGeneratedThumbnail(what, *settings);
  };
}

TUploadPhoto TPhotosListAdapter::TakeUploadPhoto(int index) {
  // The full qualification is needed: inside the class the plain name would find this method, not
  // the free function.
  return ::kovra::TakeUploadPhoto(list_.Items(index));
}

void TPhotosListAdapter::AfterUpload(int index, const TPhotoOutcome& outcome) {
  TPhoto& photo = list_.Items(index);
  // The marks stay in memory and reach the file with the photo's next save.
  if (outcome.Stamped)
    StampUploadIPTC(photo.IPTCData());
  if (outcome.Uploaded)
    photo.SetIsUploaded(true);
}

// The pointers are borrowed from list_ and hold only while those photos stay in it, so callers use
// them within one call. Order and repeated positions are kept.
std::vector<const TPhoto*> TPhotosListAdapter::PhotosAt(const std::vector<int>& indexes) const {
  std::vector<const TPhoto*> photos;
  for (int index : indexes)
    photos.push_back(&list_.Items(index));
  return photos;
}

std::string TPhotosListAdapter::CodesLeft(const std::vector<int>& indexes,
                                          const TCodeTable& codes) const {
  const std::vector<const TPhoto*> photos = PhotosAt(indexes);
  return CodesLeftMessage(FindCodesLeft(photos, codes));
}

std::string TPhotosListAdapter::OverLimit(const std::vector<int>& indexes) const {
  const std::vector<const TPhoto*> photos = PhotosAt(indexes);
  return OverLimitMessage(FieldsOverLimit(photos));
}

}  // namespace kovra::ui
