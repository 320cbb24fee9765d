#include "ui/photos_list_adapter.h"

#include "base/kovra_scope_exit.h"
#include "model/kovra_code_check.h"
#include "model/kovra_field_limits.h"

namespace kovra::ui {

TPhotosListAdapter::TPhotosListAdapter(const TKovraSettings& settings) : list_(true, settings) {}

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
  facts.HasUnsavedThumbnail = photo.ThumbnailCreated() && !photo.FileName().empty();
  photo.CheckRequiredData(facts.MissingData);
  photo.CheckRestrictions(facts.Restrictions);
  return facts;
}

std::vector<std::uint8_t> TPhotosListAdapter::Thumbnail(int index) const {
  const std::span<const std::uint8_t> data = list_.Items(index).ExifData().GetThumbnail().Data();
  return std::vector<std::uint8_t>(data.begin(), data.end());
}

void TPhotosListAdapter::SetZAdvisory(int index, bool on) {
  TPhoto& photo = list_.Items(index);
  if (on)
    list_.SetZAdvisory(photo);
  else
    photo.SetIsZAdvisory(false);
}

void TPhotosListAdapter::SaveModified(const std::function<void(int index)>& progress) {
  list_.OnSaveProgress = [this, &progress](TPhoto& photo) { progress(list_.IndexOf(photo)); };
  const TScopeExit detach([this] { list_.OnSaveProgress = nullptr; });
  list_.SaveModified();
}

TUploadPhoto TPhotosListAdapter::TakeUploadPhoto(int index) {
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
