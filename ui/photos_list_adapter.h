// The window's view of the program's photo list: TPhotosList behind the
// interface the grid and the commands use.
#pragma once

#include <memory>
#include <unordered_map>

#include "model/kovra_generated_thumbnail.h"
#include "model/kovra_photos.h"
#include "settings/kovra_settings_items.h"
#include "ui/photo_list.h"

namespace kovra::ui {

class TPhotosListAdapter : public IPhotoList {
 public:
  // An owning list bound to settings, which must outlive it.
  explicit TPhotosListAdapter(const TKovraSettings& settings);
  ~TPhotosListAdapter() override;

  TPhotosList& List() { return list_; }

  int Count() const override { return list_.Count(); }
  TPhotoFacts Facts(int index) const override;
  std::vector<std::uint8_t> Thumbnail(int index) const override;

  void Tick(const TTickStep& step) override { ApplyTickStep(list_, step); }
  void SetZAdvisory(int index, bool on) override;

  TPhotoProperties& Properties() override { return list_.Properties(); }
  void UpdateCheckedPhotosFromProperties() override { list_.UpdateCheckedPhotosFromProperties(); }
  void FillPropertiesFromCheckedPhotos() override { list_.FillPropertiesFromCheckedPhotos(); }

  int AddFile(const std::string& path) override;
  void Remove(int index) override;
  void SaveModified(const std::function<void(int index)>& progress) override;
  void SavePhoto(int index) override;
  void TakeNewPicture(int index) override;

  TThumbnailMaker ThumbnailMaker(int index, int width, int height) const override;
  void TakeThumbnail(int index, TJpegImage thumbnail) override;
  TThumbnailStorer ThumbnailStorer(int index) const override;
  void ThumbnailSettled(int index) override { list_.Items(index).ForgetThumbnailCreated(); }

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
  // A photo with a generated thumbnail stores it into its file as it goes
  // (SaveThumb); one whose file another program changed must not.
  void KeepFromChangedFile(TPhoto& photo) const;
  // After the photo's file was written by this program: what it holds now is
  // what a later store of a generated thumbnail checks against.
  void TakeStamp(const TPhoto& photo);

  TPhotosList list_;
  // The file of each photo as it was when the photo was loaded or last
  // saved: a generated thumbnail is stored only into that file.
  std::unordered_map<const TPhoto*, TFileStamp> stamps_;
  // The workers' own settings: a store loads the file with them while the
  // window's settings may change. Never changed after construction.
  std::shared_ptr<const TKovraSettings> worker_settings_;
};

}  // namespace kovra::ui
