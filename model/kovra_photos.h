// The ordered list of loaded photos, in grid order, with the aggregate over
// the ticked ones and the operations the commands need: ticking in the ways
// the grid asks for, the single main photo, and saving every modified photo.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "model/kovra_photo.h"
#include "model/kovra_photo_properties.h"

namespace kovra {

class TPhotosList {
 public:
  // An owning list frees each photo it removes and all photos at its end; a
  // list that does not own its photos only refers to them. The settings must
  // outlive the list.
  TPhotosList(bool owns_photos, const TKovraSettings& settings);
  ~TPhotosList();
  TPhotosList(const TPhotosList&) = delete;
  TPhotosList& operator=(const TPhotosList&) = delete;

  // The aggregate over the ticked photos.
  TPhotoProperties& Properties() { return properties_; }
  const TPhotoProperties& Properties() const { return properties_; }

  // Called after each photo SaveModified wrote.
  std::function<void(TPhoto& photo)> OnSaveProgress;
  // Called around long work (SaveModified), so the window can show a busy
  // cursor; End is called however the work ends.
  std::function<void()> OnBusyBegin;
  std::function<void()> OnBusyEnd;

  int Count() const { return static_cast<int>(items_.size()); }
  // index 0..Count()-1; raises std::out_of_range otherwise.
  TPhoto& Items(int index) const;
  // Appends and returns the new position. The owning list takes the photo;
  // the other form is for lists that do not own their photos (each raises
  // std::logic_error on the other kind of list).
  int Add(std::unique_ptr<TPhoto> photo);
  int Add(TPhoto& photo);
  // Loads a JPEG file as a new, unticked photo at the end of an owning list;
  // a file without an Exif thumbnail gets one generated within the bounds.
  // Returns the new position. Raises what loading raises (EKovraError); the
  // list is then unchanged.
  int AddFile(const std::string& path, int thumb_width, int thumb_height);
  // Removes the photo (freeing it when the list owns it) and returns its
  // former position, or -1 when the list does not hold it.
  int Remove(TPhoto& photo);
  int IndexOf(const TPhoto& photo) const;

  int GetCheckedCount() const;
  bool IsModified() const;
  bool IsCheckedModified() const;
  bool IsCheckedUploaded() const;
  // Some photo is both ticked and the main photo.
  bool IsZAdvisory() const;

  // Ticking goes through each photo's SetIsChecked, so its hooks are asked.
  // Ticks exactly the positions between the two indexes (both included, in
  // either order) and unticks the others; photos already in the wanted state
  // are not touched.
  void SetChecked(int first, int second);
  void ChangeChecked(int index, bool value);
  void ToggleChecked(int index);
  void SetAllChecked();
  void SetNoneChecked();
  void ToggleAll();

  // Makes that photo the only main photo; every photo whose flag changes
  // becomes modified.
  void SetZAdvisory(const TPhoto& photo);

  // Writes every modified photo, ticked or not, in list order with the first
  // upload target and author of the settings, calling OnSaveProgress after
  // each. An error ends the saving at that photo and passes on; the photos
  // written before stay written.
  void SaveModified();

  // Refills Properties from the ticked photos.
  void FillPropertiesFromCheckedPhotos();
  // Pushes the edited members of Properties into every ticked photo.
  void UpdateCheckedPhotosFromProperties();

 private:
  struct TDeleter {
    bool owns = true;
    void operator()(TPhoto* photo) const;
  };
  using TItem = std::unique_ptr<TPhoto, TDeleter>;

  bool owns_;
  TPhotoProperties properties_;
  std::vector<TItem> items_;
};

}  // namespace kovra
