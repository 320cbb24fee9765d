// An in-memory photo list for driving the main window in tests: photos are
// plain records whose flags the tests set and read, and every call the window
// makes that changes the list is recorded.
#pragma once

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/kovra_errors.h"
#include "model/kovra_code_expansion.h"
#include "model/kovra_photo_properties.h"
#include "model/kovra_tick_rule.h"
#include "settings/kovra_settings_items.h"
#include "ui/photo_list.h"

namespace kovra::test {

struct TFakePhoto {
  std::string path;
  std::int64_t size = 1536;
  int width = 6000;
  int height = 4000;
  bool checked = false;
  bool modified = false;
  bool uploaded = false;
  bool main_photo = false;
  bool complete = true;        // required data present
  bool known_category = true;  // restrictions met
  std::vector<std::uint8_t> thumbnail;
  std::string headline;  // the one field the fake's property set shows
  int orientation = 1;
  bool unsaved_thumbnail = false;
};

// A small landscape JPEG thumbnail.
inline std::vector<std::uint8_t> MakeThumbnail(int width = 160, int height = 120) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(40, 90, 160));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// The width of the thumbnail a worker makes for a fake photo: its own, so
// that a thumbnail given to the wrong photo shows.
inline int MadeThumbnailWidth(const std::string& path) {
  return 100 + static_cast<int>(std::hash<std::string>()(path) % 97);
}

class TFakePhotoList : public ui::IPhotoList {
  using TPhotoFacts = ui::TPhotoFacts;

 public:
  std::vector<TFakePhoto> photos;
  std::vector<std::string> added;              // paths passed to AddFile, in order
  std::vector<std::string> saved;              // paths written by SaveModified, in order
  std::vector<std::string> removed;            // paths removed, in order
  std::string fail_thumbnail_on;               // a thumbnail's storer raises for this path
  std::string fail_on;                         // AddFile raises for this path
  bool fail_all = false;                       // AddFile raises for every path
  std::function<void()> on_add;                // runs inside every AddFile
  std::function<void()> after_progress;        // runs after each progress call of a save
  int pushes = 0;                              // UpdateCheckedPhotosFromProperties calls
  std::vector<std::string> templates_applied;  // names, in order
  std::vector<std::string> new_pictures;       // paths passed to TakeNewPicture, in order
  int thumbnail_reads = 0;

  TFakePhotoList() { settings_.LoadEmptyItemsFromDefaults(); }

  // The ticked photos differ in a field (the headline stands for any).
  void SetMultipleValues(bool multi) {
    properties_.HeadlineEng.IsNull = multi;
    properties_.HeadlineEng.IsMulti = multi;
  }
  // An edit waits in the property set to be pushed into the ticked photos.
  void SetPendingEdit(bool pending) {
    properties_.HeadlineEng.NewValue = properties_.HeadlineEng.OldValue + (pending ? "+" : "");
  }

  void AddPhotos(int count) {
    for (int i = 0; i < count; ++i) {
      TFakePhoto photo;
      photo.path = "/photos/" + std::to_string(photos.size() + 1) + ".jpg";
      photo.thumbnail = MakeThumbnail();
      photos.push_back(photo);
    }
  }
  std::set<int> Checked() const {
    std::set<int> result;
    for (int i = 0; i < Count(); ++i)
      if (photos[i].checked)
        result.insert(i);
    return result;
  }

  int Count() const override { return static_cast<int>(photos.size()); }
  TPhotoFacts Facts(int i) const override {
    const TFakePhoto& photo = photos.at(i);
    TPhotoFacts facts;
    facts.FileName = photo.path;
    facts.FileSize = photo.size;
    facts.Width = photo.width;
    facts.Height = photo.height;
    facts.Orientation = photo.orientation;
    facts.IsChecked = photo.checked;
    facts.IsModified = photo.modified;
    facts.IsUploaded = photo.uploaded;
    facts.IsZAdvisory = photo.main_photo;
    facts.HasUnsavedThumbnail = photo.unsaved_thumbnail;
    if (!photo.complete)
      facts.MissingData = "Headline is empty.\nKeywords is empty.";
    if (!photo.known_category)
      facts.Restrictions = "Category not set.";
    return facts;
  }
  std::vector<std::uint8_t> Thumbnail(int i) const override {
    ++const_cast<TFakePhotoList*>(this)->thumbnail_reads;
    return photos.at(i).thumbnail;
  }

  // The ticking operations the tick steps are made of.
  void Tick(const TTickStep& step) override { ApplyTickStep(*this, step); }
  void ToggleChecked(int i) { photos.at(i).checked = !photos.at(i).checked; }
  void SetChecked(int first, int second) {
    const auto [low, high] = std::minmax(first, second);
    for (int i = 0; i < Count(); ++i)
      photos[i].checked = i >= low && i <= high;
  }
  void ChangeChecked(int i, bool checked) { photos.at(i).checked = checked; }
  void SetAllChecked() {
    for (auto& p : photos)
      p.checked = true;
  }
  void SetNoneChecked() {
    for (auto& p : photos)
      p.checked = false;
  }
  void ToggleAll() {
    for (auto& p : photos)
      p.checked = !p.checked;
  }

  void SaveModified(const std::function<void(int)>& progress) override {
    for (int i = 0; i < Count(); ++i) {
      if (!photos[i].modified)
        continue;
      saved.push_back(photos[i].path);
      photos[i].modified = false;
      progress(i);
      if (after_progress)
        after_progress();
    }
  }
  void SavePhoto(int index) override {
    saved.push_back(photos.at(index).path);
    photos.at(index).modified = false;
  }
  void TakeNewPicture(int index) override { new_pictures.push_back(photos.at(index).path); }
  void SetZAdvisory(int index, bool on) override {
    for (int i = 0; i < Count(); ++i) {
      const bool flag = i == index ? on : (on ? false : photos[i].main_photo);
      if (photos[i].main_photo != flag) {
        photos[i].main_photo = flag;
        photos[i].modified = true;
      }
    }
  }
  TPhotoProperties& Properties() override { return properties_; }
  void UpdateCheckedPhotosFromProperties() override {
    ++pushes;
    if (!properties_.HeadlineEng.IsEdited())
      return;
    for (auto& p : photos)
      if (p.checked && p.headline != properties_.HeadlineEng.NewValue) {
        p.headline = properties_.HeadlineEng.NewValue;
        p.modified = true;
      }
  }
  void FillPropertiesFromCheckedPhotos() override {
    properties_.ClearProperties();
    for (const auto& p : photos)
      if (p.checked)
        properties_.HeadlineEng.Fill(p.headline);
  }
  // Added photos have no thumbnail when add_without_thumbnails is set.
  bool add_without_thumbnails = false;
  int AddFile(const std::string& path) override {
    if (on_add)
      on_add();
    if (path == fail_on || fail_all)
      throw EReadError();
    added.push_back(path);
    TFakePhoto photo;
    photo.path = path;
    if (!add_without_thumbnails)
      photo.thumbnail = MakeThumbnail();
    photos.push_back(photo);
    return Count() - 1;
  }
  void Remove(int i) override {
    removed.push_back(photos.at(i).path);
    photos.erase(photos.begin() + i);
  }
  // The fake's photos have no file: a run reports them as unreadable.
  TUploadPhoto TakeUploadPhoto(int i) override {
    TUploadPhoto photo;
    photo.FileName = photos.at(i).path;
    return photo;
  }
  void AfterUpload(int i, const TPhotoOutcome& outcome) override {
    if (outcome.Uploaded)
      photos.at(i).uploaded = true;
  }
  // The fake's one field: a template's English headline, replaced.
  int ApplyTemplate(const TTemplate& tmpl, const TTemplateApplyOptions&) override {
    UpdateCheckedPhotosFromProperties();
    templates_applied.push_back(tmpl.name);
    int changed = 0;
    const TTemplateField* headline = tmpl.Find(*FindPhotoField("HeadlineEng"));
    for (auto& p : photos)
      if (p.checked && headline && headline->mode == TTemplateMode::Replace &&
          p.headline != headline->value) {
        p.headline = headline->value;
        p.modified = true;
        ++changed;
      }
    FillPropertiesFromCheckedPhotos();
    return changed;
  }
  // "path: code" for each code in a headline; "path: N bytes" for a headline
  // over Headline's 256 bytes.
  std::string CodesLeft(const std::vector<int>& indexes, const TCodeTable& codes) const override {
    std::string lines;
    for (int i : indexes)
      for (const TCodeAt& at : FindCodes(photos.at(i).headline, codes.Delimiter()))
        lines += (lines.empty() ? "" : "\n") + photos[i].path + ": " + at.code;
    return lines;
  }
  std::string OverLimit(const std::vector<int>& indexes) const override {
    std::string lines;
    for (int i : indexes)
      if (photos.at(i).headline.size() > 256)
        lines += (lines.empty() ? "" : "\n") + photos[i].path + ": " +
                 std::to_string(photos[i].headline.size()) + " bytes";
    return lines;
  }
  // A photo added without a thumbnail has one made on a worker; the storers
  // run on workers too and only note the path, under a lock.
  TThumbnailMaker ThumbnailMaker(int i, int, int) const override {
    if (!photos.at(i).thumbnail.empty())
      return {};
    return [bytes = MakeThumbnail(MadeThumbnailWidth(photos[i].path), 80), log = log_,
            path = photos[i].path] {
      std::unique_lock lock(log->mutex);
      ++log->in_maker;
      log->released.wait(lock, [&log] { return !log->held; });
      --log->in_maker;
      log->made.push_back(path);
      return TJpegImage::FromData(bytes);
    };
  }
  void TakeThumbnail(int i, TJpegImage thumbnail) override {
    const auto data = thumbnail.Data();
    photos.at(i).thumbnail.assign(data.begin(), data.end());
    photos[i].unsaved_thumbnail = true;
  }
  TThumbnailStorer ThumbnailStorer(int i) const override {
    if (!photos.at(i).unsaved_thumbnail)
      return {};
    return [log = log_, path = photos[i].path, fail = path_fails(i)] {
      if (fail)
        throw EFileError("Cannot write \"" + path + "\"");
      const std::lock_guard lock(log->mutex);
      log->stored.push_back(path);
      return TThumbnailStoreOutcome::Stored;
    };
  }
  void ThumbnailSettled(int i) override { photos.at(i).unsaved_thumbnail = false; }
  // While held, a worker that makes a thumbnail waits.
  void HoldMakers(bool held) {
    {
      const std::lock_guard lock(log_->mutex);
      log_->held = held;
    }
    log_->released.notify_all();
  }
  // Workers inside a maker (held there while HoldMakers is on).
  int InMaker() const {
    const std::lock_guard lock(log_->mutex);
    return log_->in_maker;
  }
  // The paths whose thumbnails the workers made so far, in the order made.
  std::vector<std::string> ThumbnailsMade() const {
    const std::lock_guard lock(log_->mutex);
    return log_->made;
  }
  // The paths whose thumbnails the workers stored so far, sorted.
  std::vector<std::string> ThumbnailsStored() const {
    const std::lock_guard lock(log_->mutex);
    std::vector<std::string> stored = log_->stored;
    std::sort(stored.begin(), stored.end());
    return stored;
  }

 private:
  struct TWorkerLog {
    mutable std::mutex mutex;
    std::condition_variable released;
    bool held = false;
    int in_maker = 0;
    std::vector<std::string> made;
    std::vector<std::string> stored;
  };
  bool path_fails(int i) const { return photos.at(i).path == fail_thumbnail_on; }

  std::shared_ptr<TWorkerLog> log_ = std::make_shared<TWorkerLog>();
  TKovraSettings settings_;
  TPhotoProperties properties_{settings_};
};

}  // namespace kovra::test
