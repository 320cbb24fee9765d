// What the main window needs of the loaded photos: the facts of a photo, its
// thumbnail, ticking, the property set over the ticked photos, and adding,
// removing, saving and uploading. The window works only through this, so the
// grid and the commands do not depend on how photos are stored (the tests
// drive the window over a list in memory).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "metadata/kovra_exif_thumbnail.h"
#include "model/kovra_code_table.h"
#include "model/kovra_generated_thumbnail.h"
#include "model/kovra_photo_properties.h"
#include "model/kovra_template.h"
#include "model/kovra_tick_rule.h"
#include "upload/kovra_upload_copy.h"
#include "upload/kovra_upload_run.h"

namespace kovra::ui {

// What a card shows, the status bar names and the commands look at, taken
// from one photo in one call.
struct TPhotoFacts {
  std::string FileName;  // full path, UTF-8
  std::int64_t FileSize = 0;
  int Width = 0;
  int Height = 0;
  int Orientation = 1;  // how the camera was held: Exif orientation 1..8 (1 upright)
  bool IsChecked = false;
  bool IsModified = false;
  bool IsUploaded = false;   // since the program started
  bool IsZAdvisory = false;  // the main photo
  // A generated thumbnail that its file does not have yet.
  bool HasUnsavedThumbnail = false;
  // The missing-data messages (CheckRequiredData), one per line; empty when
  // the photo has everything an upload needs.
  std::string MissingData;
  // The restriction messages (CheckRestrictions), one per line.
  std::string Restrictions;
};

class IPhotoList {
 public:
  virtual ~IPhotoList() = default;

  // Photos are addressed by their position 0..Count()-1 in grid order.
  virtual int Count() const = 0;
  virtual TPhotoFacts Facts(int index) const = 0;
  // The encoded (JPEG) Exif thumbnail; empty when the photo has none.
  virtual std::vector<std::uint8_t> Thumbnail(int index) const = 0;

  // Changes the ticks as a click or a tick command asks (TTickStep).
  virtual void Tick(const TTickStep& step) = 0;
  // Main photo: on makes the photo the list's only main photo; off clears its
  // flag. Every photo whose flag changes becomes modified.
  virtual void SetZAdvisory(int index, bool on) = 0;

  // The property set over the ticked photos, which the editor shows and
  // edits. It lives as long as the list.
  virtual TPhotoProperties& Properties() = 0;
  virtual void UpdateCheckedPhotosFromProperties() = 0;
  virtual void FillPropertiesFromCheckedPhotos() = 0;

  // Loads a JPEG file as a new, unticked photo at the end of the list: its
  // metadata and its Exif thumbnail, nothing of its picture (a photo without
  // a thumbnail gets one made later, see ThumbnailMaker). Returns the new
  // position. Raises EKovraError when the file cannot be read; the list is
  // then unchanged.
  virtual int AddFile(const std::string& path) = 0;
  // Removes and frees the photo at a position; its file stays on disk.
  virtual void Remove(int index) = 0;

  // Writes every modified photo, ticked or not, in list order; progress is
  // told the position of each photo written. Raises EKovraError at the first
  // photo that cannot be written; the photos before it stay written.
  virtual void SaveModified(const std::function<void(int index)>& progress) = 0;
  // Writes the pending edits of the photo at a position into its file, as
  // SaveModified writes each photo. Raises EKovraError when it cannot (the
  // photo stays modified): EPictureChanged when its file now holds another
  // picture.
  virtual void SavePhoto(int index) = 0;
  // After a save raised EPictureChanged for the photo at a position and the
  // user chose to write onto the new picture: reads the file again, its
  // picture, size and blocks too; the fields the user edited stay and the
  // photo stays modified, so the next save writes them onto the new picture.
  // Raises EKovraError when the file cannot be read; the photo is then as it
  // was.
  virtual void TakeNewPicture(int index) = 0;

  // Generated thumbnails: the work is done by worker threads, each task with
  // copies of all it needs, so that it never touches the list and may run on
  // while the list changes (its photo even removed).
  //
  // Makes the thumbnail of a photo from its file; raises EKovraError when the
  // file cannot be read or its picture decoded.
  using TThumbnailMaker = std::function<TJpegImage()>;
  // Stores a generated thumbnail into the photo's file, unless the file
  // changed since the photo was loaded; raises EKovraError when the file
  // cannot be rewritten (it is then as it was).
  using TThumbnailStorer = std::function<TThumbnailStoreOutcome()>;
  // The maker for a photo that has no thumbnail within width x height, or an
  // empty function when the photo has one (its file's or a generated one).
  virtual TThumbnailMaker ThumbnailMaker(int index, int width, int height) const = 0;
  // Gives the photo the thumbnail its maker made: the grid shows it from now
  // on, and it waits to be stored (HasUnsavedThumbnail).
  virtual void TakeThumbnail(int index, TJpegImage thumbnail) = 0;
  // The storer of the photo's generated thumbnail that waits to be stored,
  // or an empty function when none waits.
  virtual TThumbnailStorer ThumbnailStorer(int index) const = 0;
  // The photo's generated thumbnail no longer waits to be stored: a storer
  // stored it or found the file changed, or the window stores it from a
  // copy. The photo keeps showing it.
  virtual void ThumbnailSettled(int index) = 0;

  // The upload: what a run takes of the photo (called on the window's
  // thread; the run then needs nothing more of the list), and what the run's
  // outcome leaves in it: the IPTC marks of an upload in memory when the copy
  // was started, the uploaded flag when the photo reached a target.
  virtual TUploadPhoto TakeUploadPhoto(int index) = 0;
  virtual void AfterUpload(int index, const TPhotoOutcome& outcome) = 0;

  // Applies a template to every ticked photo through its setters
  // (ApplyTemplateToChecked): the property set's pending edits are pushed
  // first and the set is filled again after. Returns how many photos changed.
  virtual int ApplyTemplate(const TTemplate& tmpl, const TTemplateApplyOptions& options) = 0;
  // What the checks before a save or an upload read in the texts of the
  // photos at the positions, as the lines they show (translated, one a line,
  // empty when there is nothing): the codes left in a text, known to codes
  // or not (CodesLeftMessage), and the values longer than the IPTC dataset
  // an agency files them in (OverLimitMessage).
  virtual std::string CodesLeft(const std::vector<int>& indexes, const TCodeTable& codes) const = 0;
  virtual std::string OverLimit(const std::vector<int>& indexes) const = 0;

  // Over the whole list; by default from the facts of each photo, which a
  // list may answer faster.
  virtual int CheckedCount() const;
  // Some photo is modified; some photo is both ticked and modified.
  virtual bool IsModified() const;
  virtual bool IsCheckedModified() const;
};

}  // namespace kovra::ui
