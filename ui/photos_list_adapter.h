// The window's view of the program's photo list: TPhotosList behind the
// interface the grid and the commands use.
#pragma once

#include "model/kovra_photos.h"
#include "settings/kovra_settings_items.h"
#include "ui/photo_list.h"

namespace kovra::ui {

class TPhotosListAdapter : public IPhotoList {
 public:
  // An owning list bound to settings, which must outlive it. Saving shows
  // the wait cursor.
  explicit TPhotosListAdapter(const TKovraSettings& settings);

  TPhotosList& List() { return list_; }

  int Count() const override { return list_.Count(); }
  int CheckedCount() const override { return list_.GetCheckedCount(); }
  bool IsChecked(int index) const override { return list_.Items(index).IsChecked(); }
  bool IsModified(int index) const override { return list_.Items(index).IsModified(); }
  bool IsUploaded(int index) const override { return list_.Items(index).IsUploaded(); }
  bool IsZAdvisory(int index) const override { return list_.Items(index).IsZAdvisory(); }
  std::string FileName(int index) const override { return list_.Items(index).FileName(); }
  std::int64_t FileSize(int index) const override { return list_.Items(index).FileSize(); }
  int Width(int index) const override { return list_.Items(index).Width(); }
  int Height(int index) const override { return list_.Items(index).Height(); }
  std::vector<std::uint8_t> Thumbnail(int index) const override;
  int Orientation(int index) const override {
    return list_.Items(index).ExifData().GetOrientation();
  }
  bool CheckRequiredData(int index, std::string& messages) const override {
    return list_.Items(index).CheckRequiredData(messages);
  }
  bool CheckRestrictions(int index, std::string& messages) const override {
    return list_.Items(index).CheckRestrictions(messages);
  }

  bool IsModified() const override { return list_.IsModified(); }
  bool IsCheckedModified() const override { return list_.IsCheckedModified(); }

  void ToggleChecked(int index) override { list_.ToggleChecked(index); }
  void SetChecked(int first, int second) override { list_.SetChecked(first, second); }
  void ChangeChecked(int index, bool checked) override { list_.ChangeChecked(index, checked); }
  void SetAllChecked() override { list_.SetAllChecked(); }
  void SetNoneChecked() override { list_.SetNoneChecked(); }
  void ToggleAll() override { list_.ToggleAll(); }

  void SaveModified(const std::function<void(int index)>& progress) override;

  void SetZAdvisory(int index, bool on) override;
  TPhotoProperties& Properties() override { return list_.Properties(); }
  void UpdateCheckedPhotosFromProperties() override { list_.UpdateCheckedPhotosFromProperties(); }
  void FillPropertiesFromCheckedPhotos() override { list_.FillPropertiesFromCheckedPhotos(); }

  int AddFile(const std::string& path, int thumb_width, int thumb_height) override;
  void Remove(int index) override { list_.Remove(list_.Items(index)); }
  bool HasUnsavedThumbnail(int index) const override {
    const TPhoto& photo = list_.Items(index);
    return photo.ThumbnailCreated() && !photo.FileName().empty();
  }
  void SaveThumbnail(int index) override { list_.Items(index).SaveThumbnail(); }

  TUploadPhoto TakeUploadPhoto(int index) override;
  void AfterUpload(int index, const TPhotoOutcome& outcome) override;

 private:
  TPhotosList list_;
};

}  // namespace kovra::ui
