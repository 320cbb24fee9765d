/*
 * Keeps photos in grid order beside an aggregate of the ticked ones, and runs ticking and saving
 * over them. Each item carries a deleter that knows whether the list owns the photo, so one vector
 * type serves owning and referring lists. The ticking methods here do not touch the aggregate
 * themselves: a caller refills it with FillPropertiesFromCheckedPhotos and pushes edits back with
 * UpdateCheckedPhotosFromProperties, which must run while the ticks are still those the aggregate
 * was filled from.
 */
#include "model/kovra_photos.h"

#include <algorithm>
#include <stdexcept>

namespace kovra {

void TPhotosList::TDeleter::operator()(TPhoto* photo) const {
  if (owns)
    std::default_delete<TPhoto>()(photo);
}

TPhotosList::TPhotosList(bool owns_photos, const TKovraSettings& settings)
    : owns_(owns_photos), properties_(settings) {}

TPhotosList::~TPhotosList() = default;

TPhoto& TPhotosList::Items(int index) const {
  // A negative index becomes a huge unsigned one, so at() raises for -1 just as it does for
  // Count().
  return *items_.at(static_cast<std::size_t>(index));
}

int TPhotosList::AddFile(const std::string& path, int thumb_width, int thumb_height) {
  auto photo = std::make_unique<TPhoto>(path, properties_.Settings());
  // Decoded once, at a reduced scale where the bounds allow it; the grid
  // paints from the thumbnail ever after.
  photo->CreateThumbnailIfMissing(thumb_width, thumb_height);
  // The photo joins the list only after loading and the thumbnail have succeeded; an error before
  // this frees it and leaves the list as it was.
  return Add(std::move(photo));
}

int TPhotosList::Add(std::unique_ptr<TPhoto> photo) {
  if (!owns_)
    throw std::logic_error("TPhotosList::Add: the list does not own its photos");
  if (!photo)
    throw std::invalid_argument("TPhotosList::Add: no photo");
  items_.emplace_back(photo.release(), TDeleter{true});
  return Count() - 1;
}

int TPhotosList::Add(TPhoto& photo) {
  if (owns_)
    throw std::logic_error("TPhotosList::Add: an owning list takes its photos by unique_ptr");
  // Only the address is kept, so the photo must outlive its place here. Added twice, it takes two
  // positions, and IndexOf and Remove find the first.
  items_.emplace_back(&photo, TDeleter{false});
  return Count() - 1;
}

int TPhotosList::IndexOf(const TPhoto& photo) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == &photo)
      return static_cast<int>(i);
  return -1;
}

int TPhotosList::Remove(TPhoto& photo) {
  const int index = IndexOf(photo);
  // In an owning list the erase frees the photo, so the caller's reference is dead afterwards.
  // Later photos move down by one.
  if (index >= 0)
    items_.erase(items_.begin() + index);
  return index;
}

int TPhotosList::GetCheckedCount() const {
  return static_cast<int>(
      std::count_if(items_.begin(), items_.end(), [](const TItem& p) { return p->IsChecked(); }));
}

bool TPhotosList::IsModified() const {
  return std::any_of(items_.begin(), items_.end(), [](const TItem& p) { return p->IsModified(); });
}

bool TPhotosList::IsCheckedModified() const {
  return std::any_of(items_.begin(), items_.end(),
                     [](const TItem& p) { return p->IsChecked() && p->IsModified(); });
}

bool TPhotosList::IsCheckedUploaded() const {
  return std::any_of(items_.begin(), items_.end(),
                     [](const TItem& p) { return p->IsChecked() && p->IsUploaded(); });
}

bool TPhotosList::IsZAdvisory() const {
  return std::any_of(items_.begin(), items_.end(),
                     [](const TItem& p) { return p->IsChecked() && p->IsZAdvisory(); });
}

void TPhotosList::SetChecked(int first, int second) {
  // SetChecked(5, 2) ticks positions 2 to 5. Indexes outside the list raise nothing:
  // SetChecked(-1, -1) unticks every photo.
  const int low = std::min(first, second);
  const int high = std::max(first, second);
  for (int i = 0; i < Count(); ++i) {
    const bool wanted = i >= low && i <= high;
    if (items_[static_cast<std::size_t>(i)]->IsChecked() != wanted)
      items_[static_cast<std::size_t>(i)]->SetIsChecked(wanted);
  }
}

void TPhotosList::ChangeChecked(int index, bool value) {
  TPhoto& photo = Items(index);
  if (photo.IsChecked() != value)
    photo.SetIsChecked(value);
}

void TPhotosList::ToggleChecked(int index) {
  TPhoto& photo = Items(index);
  photo.SetIsChecked(!photo.IsChecked());
}

void TPhotosList::SetAllChecked() {
  if (GetCheckedCount() == Count())
    return;
  for (const TItem& p : items_)
    p->SetIsChecked(true);
}

void TPhotosList::SetNoneChecked() {
  if (GetCheckedCount() == 0)
    return;
  for (const TItem& p : items_)
    p->SetIsChecked(false);
}

void TPhotosList::ToggleAll() {
  for (const TItem& p : items_)
    p->SetIsChecked(!p->IsChecked());
}

void TPhotosList::SetZAdvisory(const TPhoto& photo) {
  // Photos are told apart by address, so passing one that is not in this list leaves no main photo
  // in it.
  for (const TItem& p : items_)
    p->SetIsZAdvisory(p.get() == &photo);
}

void TPhotosList::SaveModified() {
  // The busy hook pair is closed however the loop ends.
  struct TBusyScope {
    const TPhotosList& list;
    explicit TBusyScope(const TPhotosList& l) : list(l) {
      if (list.OnBusyBegin)
        list.OnBusyBegin();
    }
    ~TBusyScope() {
      if (list.OnBusyEnd)
        list.OnBusyEnd();
    }
  } busy(*this);
  for (const TItem& p : items_) {
    if (!p->IsModified())
      continue;
    p->WritePropertiesToFileData(nullptr, nullptr);
    if (OnSaveProgress)
      OnSaveProgress(*p);
  }
}

void TPhotosList::FillPropertiesFromCheckedPhotos() {
  // Without the clearing, the first photo would be compared with the previous contents and one
  // ticked photo would show as several. Edits not yet pushed are lost here.
  properties_.ClearProperties();
  for (const TItem& p : items_)
    if (p->IsChecked())
      properties_.FillFromPhoto(*p);
}

// The aggregate itself is not changed, so its members still count as edited until the next refill.
void TPhotosList::UpdateCheckedPhotosFromProperties() {
  for (const TItem& p : items_)
    if (p->IsChecked())
      properties_.UpdatePhoto(*p);
}

}  // namespace kovra
