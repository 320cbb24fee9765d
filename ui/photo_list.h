// What the main window needs of the loaded photos: the facts a card shows,
// the ticking operations, the property set over the ticked photos, and
// adding, removing and saving. The window works only through this, so the
// grid and the commands do not depend on how photos are stored.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/kovra_photo_properties.h"
#include "upload/kovra_upload_copy.h"
#include "upload/kovra_upload_run.h"

namespace kovra::ui {

class IPhotoList {
 public:
  virtual ~IPhotoList() = default;

  // Photos are addressed by their position 0..Count()-1 in grid order.
  virtual int Count() const = 0;
  virtual int CheckedCount() const = 0;

  virtual bool IsChecked(int index) const = 0;
  virtual bool IsModified(int index) const = 0;
  virtual bool IsUploaded(int index) const = 0;
  virtual bool IsZAdvisory(int index) const = 0;
  virtual std::string FileName(int index) const = 0;  // full path, UTF-8
  virtual std::int64_t FileSize(int index) const = 0;
  virtual int Width(int index) const = 0;
  virtual int Height(int index) const = 0;
  // The encoded (JPEG) Exif thumbnail; empty when the photo has none.
  virtual std::vector<std::uint8_t> Thumbnail(int index) const = 0;
  // How the camera was held: the Exif orientation 1..8 (1 upright).
  virtual int Orientation(int index) const = 0;
  // Append the photo's missing-data (respectively restriction) messages to
  // messages, one per line; return false when there was any.
  virtual bool CheckRequiredData(int index, std::string& messages) const = 0;
  virtual bool CheckRestrictions(int index, std::string& messages) const = 0;

  // Some photo is modified; some photo is both ticked and modified.
  virtual bool IsModified() const = 0;
  virtual bool IsCheckedModified() const = 0;

  // Ticking: invert one; tick exactly the range between two positions (in
  // either order) and untick the rest; set one; tick all; untick all; invert all.
  virtual void ToggleChecked(int index) = 0;
  virtual void SetChecked(int first, int second) = 0;
  virtual void ChangeChecked(int index, bool checked) = 0;
  virtual void SetAllChecked() = 0;
  virtual void SetNoneChecked() = 0;
  virtual void ToggleAll() = 0;

  // Writes every modified photo, ticked or not, in list order; progress is
  // told the position of each photo written. Raises EKovraError at the first
  // photo that cannot be written; the photos before it stay written.
  virtual void SaveModified(const std::function<void(int index)>& progress) = 0;

  // Main photo: on makes the photo the list's only main photo; off clears its
  // flag. Every photo whose flag changes becomes modified.
  virtual void SetZAdvisory(int index, bool on) = 0;

  // The property set over the ticked photos, which the editor shows and
  // edits. It lives as long as the list.
  virtual TPhotoProperties& Properties() = 0;
  virtual void UpdateCheckedPhotosFromProperties() = 0;
  virtual void FillPropertiesFromCheckedPhotos() = 0;

  // Loads a JPEG file as a new, unticked photo at the end of the list; a file
  // without an Exif thumbnail gets one generated within the bounds. Returns
  // the new position. Raises EKovraError when the file cannot be read; the
  // list is then unchanged.
  virtual int AddFile(const std::string& path, int thumb_width, int thumb_height) = 0;
  // Removes and frees the photo at a position; its file stays on disk.
  virtual void Remove(int index) = 0;

  // The upload: what a run takes of the photo (called on the window's
  // thread; the run then needs nothing more of the list), and what the run's
  // outcome leaves in it: the IPTC marks of an upload in memory when the copy
  // was started, the uploaded flag when the photo reached a target.
  virtual TUploadPhoto TakeUploadPhoto(int index) = 0;
  virtual void AfterUpload(int index, const TPhotoOutcome& outcome) = 0;

  // The photo holds a thumbnail generated when it was added that its file
  // does not have yet.
  virtual bool HasUnsavedThumbnail(int index) const = 0;
  // Writes that thumbnail into the file now (the other metadata of the file
  // stays as it is). Raises EKovraError when the file cannot be rewritten; it
  // is then untouched and the thumbnail stays unsaved.
  virtual void SaveThumbnail(int index) = 0;
};

}  // namespace kovra::ui
