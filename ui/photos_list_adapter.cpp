#include "ui/photos_list_adapter.h"

#include <memory>

#include "ui/kovra_toolkit.h"

namespace kovra::ui {

namespace {

// Restores a list's progress handler however the save ends.
class TProgressScope {
 public:
  TProgressScope(TPhotosList& list, std::function<void(TPhoto&)> handler) : list_(list) {
    list_.OnSaveProgress = std::move(handler);
  }
  ~TProgressScope() { list_.OnSaveProgress = nullptr; }
  TProgressScope(const TProgressScope&) = delete;
  TProgressScope& operator=(const TProgressScope&) = delete;

 private:
  TPhotosList& list_;
};

}  // namespace

TPhotosListAdapter::TPhotosListAdapter(const TKovraSettings& settings) : list_(true, settings) {
  list_.OnBusyBegin = [] { SetWaitCursor(); };
  list_.OnBusyEnd = [] { RestoreCursor(); };
}

std::vector<std::uint8_t> TPhotosListAdapter::Thumbnail(int index) const {
  const std::span<const std::uint8_t> data = list_.Items(index).ExifData().GetThumbnail().Data();
  return std::vector<std::uint8_t>(data.begin(), data.end());
}

void TPhotosListAdapter::SaveModified(const std::function<void(int index)>& progress) {
  const TProgressScope scope(list_,
                             [this, &progress](TPhoto& photo) { progress(list_.IndexOf(photo)); });
  list_.SaveModified();
}

void TPhotosListAdapter::SetZAdvisory(int index, bool on) {
  TPhoto& photo = list_.Items(index);
  if (on)
    list_.SetZAdvisory(photo);
  else
    photo.SetIsZAdvisory(false);
}

int TPhotosListAdapter::AddFile(const std::string& path, int thumb_width, int thumb_height) {
  return list_.AddFile(path, thumb_width, thumb_height);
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

}  // namespace kovra::ui
