// The window's view of the program's photo list: TPhotosList behind the
// interface the grid and the commands use.
#pragma once

#include "model/kovra_photos.h"
#include "settings/kovra_settings_items.h"
#include "ui/photo_list.h"

namespace kovra::ui {

class TPhotosListAdapter : public IPhotoList {
 public:
  // An owning list bound to settings, which must outlive it.
  explicit TPhotosListAdapter(const TKovraSettings& settings);

  TPhotosList& List() { return list_; }

  int Count() const override { return list_.Count(); }
  TPhotoFacts Facts(int index) const override;
  std::vector<std::uint8_t> Thumbnail(int index) const override;

  void Tick(const TTickStep& step) override { ApplyTickStep(list_, step); }
  void SetZAdvisory(int index, bool on) override;

  TPhotoProperties& Properties() override { return list_.Properties(); }
  void UpdateCheckedPhotosFromProperties() override { list_.UpdateCheckedPhotosFromProperties(); }
  void FillPropertiesFromCheckedPhotos() override { list_.FillPropertiesFromCheckedPhotos(); }

  int AddFile(const std::string& path, int thumb_width, int thumb_height) override {
    return list_.AddFile(path, thumb_width, thumb_height);
  }
  void Remove(int index) override { list_.Remove(list_.Items(index)); }
  void SaveModified(const std::function<void(int index)>& progress) override;
  void SaveThumbnail(int index) override { list_.Items(index).SaveThumbnail(); }

  TUploadPhoto TakeUploadPhoto(int index) override;
  void AfterUpload(int index, const TPhotoOutcome& outcome) override;

  int ApplyTemplate(const TTemplate& tmpl, const TTemplateApplyOptions& options) override {
    return ApplyTemplateToChecked(tmpl, list_, options);
  }
  std::string CodesLeft(const std::vector<int>& indexes, const TCodeTable& codes) const override;
  std::string OverLimit(const std::vector<int>& indexes) const override;

  int CheckedCount() const override { return list_.GetCheckedCount(); }
  bool IsModified() const override { return list_.IsModified(); }
  bool IsCheckedModified() const override { return list_.IsCheckedModified(); }

 private:
  std::vector<const TPhoto*> PhotosAt(const std::vector<int>& indexes) const;

  TPhotosList list_;
};

}  // namespace kovra::ui
