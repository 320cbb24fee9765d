// The settings model: every persistent choice of the user, each held in a
// small holder that knows its built-in default and whether a value was given.
// The configuration reader sets only what the file holds, then
// LoadEmptyItemsFromDefaults fills every remaining gap in one sweep, so a
// value read from the file (even an empty text) is never overwritten.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/kovra_dates.h"

namespace kovra {

// A colour of the widget toolkit: red in the low byte (0x00BBGGRR).
using TColor = std::int32_t;

enum class TWindowState { Normal = 0, Minimized = 1, Maximized = 2, FullScreen = 3 };

// One value with its built-in default. Value starts as the zero value of T and
// is read as is, whether or not a value was given.
template <typename T>
class TKovraSimpleSetting {
 public:
  explicit TKovraSimpleSetting(T default_value) : default_value_(std::move(default_value)) {}
  TKovraSimpleSetting(const TKovraSimpleSetting&) = delete;
  TKovraSimpleSetting& operator=(const TKovraSimpleSetting&) = delete;

  const T& Value() const { return value_; }
  // True once SetValue or InitValueIfEmpty has run; never returns to false.
  bool HasValue() const { return has_value_; }

  void SetValue(T value) {
    value_ = std::move(value);
    has_value_ = true;
  }
  // Applies the default when no value was given; otherwise does nothing.
  void InitValueIfEmpty() {
    if (!has_value_)
      SetValue(default_value_);
  }

 private:
  T value_{};
  T default_value_;
  bool has_value_ = false;
};

// One upload target. A new target has every text empty and is inactive.
struct TKovraSiteSettings {
  bool UploadActive = false;
  std::string UploadName;
  std::string UploadPassword;
  std::string UploadPort;  // kept exactly as typed; the FTP client gets it unchanged
  std::string UploadSource;
  std::string UploadUrl;
  std::string UploadUser;

  void Assign(const TKovraSiteSettings& source) { *this = source; }
  bool operator==(const TKovraSiteSettings&) const = default;
};

// One author (photographer). Only the first author of the list is used; the
// others are kept and written back unchanged.
struct TKovraAuthorSettings {
  TDateTime CounterDate = 0;  // the day DailyCounter belongs to, whole days
  std::int32_t DailyCounter = 0;
  std::string AuthorFamilyEng;
  std::string AuthorFamilyNat;
  std::string AuthorNameEng;
  std::string AuthorNameNat;
  std::string Photocode;
  bool ZentaroInUse = false;
  std::string ZentaroAddress;
  std::string ZentaroLogin;
  std::string ZentaroPassword;
  bool ZentaroEmbedIntoCollection = false;

  void Assign(const TKovraAuthorSettings& source) { *this = source; }
  bool operator==(const TKovraAuthorSettings&) const = default;
};

// An owning list of entries with owned copies of its built-in default entries.
// Copies are explicit (Assign, CreateWithDefaultsFrom) and always deep.
template <typename T>
class TKovraSettingsList {
 public:
  TKovraSettingsList() = default;
  TKovraSettingsList(TKovraSettingsList&&) noexcept = default;
  TKovraSettingsList& operator=(TKovraSettingsList&&) noexcept = default;
  TKovraSettingsList(const TKovraSettingsList&) = delete;
  TKovraSettingsList& operator=(const TKovraSettingsList&) = delete;

  // An empty list without value whose default entries are copies of the
  // source's entries in use (not of its defaults); the source is untouched.
  // Followed by InitValueIfEmpty this gives an independent working copy.
  static TKovraSettingsList CreateWithDefaultsFrom(const TKovraSettingsList& source) {
    TKovraSettingsList list;
    list.default_items_ = CopyOf(source.items_);
    return list;
  }

  // Replaces entries, default entries and HasValue by deep copies of the source's.
  void Assign(const TKovraSettingsList& source) {
    if (&source == this)
      return;
    items_ = CopyOf(source.items_);
    default_items_ = CopyOf(source.default_items_);
    has_value_ = source.has_value_;
  }

  // Appends an entry (the list takes ownership) and marks the list as given.
  void Add(std::unique_ptr<T> entry) {
    items_.push_back(std::move(entry));
    has_value_ = true;
  }
  void AddDefault(std::unique_ptr<T> entry) { default_items_.push_back(std::move(entry)); }

  int Count() const { return static_cast<int>(items_.size()); }
  // The entry at a 0-based index; an index outside 0..Count()-1 raises std::out_of_range.
  T& Items(int index) { return *items_.at(static_cast<std::size_t>(index)); }
  const T& Items(int index) const { return *items_.at(static_cast<std::size_t>(index)); }
  int DefaultCount() const { return static_cast<int>(default_items_.size()); }
  const T& DefaultItems(int index) const {
    return *default_items_.at(static_cast<std::size_t>(index));
  }
  bool HasValue() const { return has_value_; }

  // Without a value, appends copies of the default entries and takes a value.
  void InitValueIfEmpty() {
    if (has_value_)
      return;
    for (const auto& entry : default_items_)
      items_.push_back(std::make_unique<T>(*entry));
    has_value_ = true;
  }

  // Target lists only: removes an entry; the list counts as given afterwards,
  // so deleting every target does not bring the defaults back.
  void Delete(int index) requires std::same_as<T, TKovraSiteSettings> {
    items_.erase(items_.begin() + IndexChecked(index));
    has_value_ = true;
  }
  bool HasActive() const requires std::same_as<T, TKovraSiteSettings> {
    for (const auto& entry : items_)
      if (entry->UploadActive)
        return true;
    return false;
  }

 private:
  using TEntries = std::vector<std::unique_ptr<T>>;

  static TEntries CopyOf(const TEntries& entries) {
    TEntries copy;
    copy.reserve(entries.size());
    for (const auto& entry : entries)
      copy.push_back(std::make_unique<T>(*entry));
    return copy;
  }
  std::ptrdiff_t IndexChecked(int index) const {
    (void)items_.at(static_cast<std::size_t>(index));
    return index;
  }

  TEntries items_;
  TEntries default_items_;
  bool has_value_ = false;
};

using TKovraAuthorSettingsList = TKovraSettingsList<TKovraAuthorSettings>;
using TKovraSiteSettingsList = TKovraSettingsList<TKovraSiteSettings>;

// The interface-language code the translation support settled on at start
// (empty when it found no catalogue); it becomes the default of Language for
// settings objects created afterwards. Set by the language module.
void SetStartupLanguage(std::string code);
const std::string& StartupLanguage();

// All settings of the program. Create records the defaults without applying
// them; LoadEmptyItemsFromDefaults applies them to every value still unset.
class TKovraSettings {
 public:
  // language_default: see SetStartupLanguage. The national default instructions
  // are translated for the interface language in force at this moment.
  explicit TKovraSettings(std::string language_default = StartupLanguage());
  TKovraSettings(const TKovraSettings&) = delete;
  TKovraSettings& operator=(const TKovraSettings&) = delete;

  void LoadEmptyItemsFromDefaults();

  TKovraAuthorSettingsList& AuthorSettingsList() { return author_settings_list_; }
  const TKovraAuthorSettingsList& AuthorSettingsList() const { return author_settings_list_; }
  TKovraSiteSettingsList& UploadSettingsList() { return upload_settings_list_; }
  const TKovraSiteSettingsList& UploadSettingsList() const { return upload_settings_list_; }

  // The language code of every national-language text; never stored.
  const std::string& NationalLanguage() const { return national_language_.Value(); }

  const std::string& Language() const { return language_.Value(); }
  void SetLanguage(std::string v) { language_.SetValue(std::move(v)); }
  const std::string& LastLoadedFolder() const { return last_loaded_folder_.Value(); }
  void SetLastLoadedFolder(std::string v) { last_loaded_folder_.SetValue(std::move(v)); }
  const std::string& DefaultCategory() const { return default_category_.Value(); }
  void SetDefaultCategory(std::string v) { default_category_.SetValue(std::move(v)); }
  const std::string& DefaultCountry() const { return default_country_.Value(); }
  void SetDefaultCountry(std::string v) { default_country_.SetValue(std::move(v)); }
  bool UseDefaultInstructions() const { return use_default_instructions_.Value(); }
  void SetUseDefaultInstructions(bool v) { use_default_instructions_.SetValue(v); }
  const std::string& DefaultInstructionsEng() const { return default_instructions_eng_.Value(); }
  void SetDefaultInstructionsEng(std::string v) {
    default_instructions_eng_.SetValue(std::move(v));
  }
  const std::string& DefaultInstructionsNat() const { return default_instructions_nat_.Value(); }
  void SetDefaultInstructionsNat(std::string v) {
    default_instructions_nat_.SetValue(std::move(v));
  }
  TColor CheckedColor() const { return checked_color_.Value(); }
  void SetCheckedColor(TColor v) { checked_color_.SetValue(v); }
  TColor FocusedColor() const { return focused_color_.Value(); }
  void SetFocusedColor(TColor v) { focused_color_.SetValue(v); }
  std::int32_t ColCount() const { return col_count_.Value(); }
  void SetColCount(std::int32_t v) { col_count_.SetValue(v); }
  std::int32_t MainTop() const { return main_top_.Value(); }
  void SetMainTop(std::int32_t v) { main_top_.SetValue(v); }
  std::int32_t MainLeft() const { return main_left_.Value(); }
  void SetMainLeft(std::int32_t v) { main_left_.SetValue(v); }
  std::int32_t MainWidth() const { return main_width_.Value(); }
  void SetMainWidth(std::int32_t v) { main_width_.SetValue(v); }
  std::int32_t MainHeight() const { return main_height_.Value(); }
  void SetMainHeight(std::int32_t v) { main_height_.SetValue(v); }
  std::int32_t SplitHorz() const { return split_horz_.Value(); }
  void SetSplitHorz(std::int32_t v) { split_horz_.SetValue(v); }
  std::int32_t SplitVert() const { return split_vert_.Value(); }
  void SetSplitVert(std::int32_t v) { split_vert_.SetValue(v); }
  TWindowState WindowState() const { return window_state_.Value(); }
  void SetWindowState(TWindowState v) { window_state_.SetValue(v); }
  bool SpaceAsDelimiter() const { return space_as_delimiter_.Value(); }
  void SetSpaceAsDelimiter(bool v) { space_as_delimiter_.SetValue(v); }
  bool UseTriggerSelection() const { return use_trigger_selection_.Value(); }
  void SetUseTriggerSelection(bool v) { use_trigger_selection_.SetValue(v); }
  bool SaveUploadedFile() const { return save_uploaded_file_.Value(); }
  void SetSaveUploadedFile(bool v) { save_uploaded_file_.SetValue(v); }
  bool ConfirmUploading() const { return confirm_uploading_.Value(); }
  void SetConfirmUploading(bool v) { confirm_uploading_.SetValue(v); }
  const std::string& FolderToSaveUploadedFile() const {
    return folder_to_save_uploaded_file_.Value();
  }
  void SetFolderToSaveUploadedFile(std::string v) {
    folder_to_save_uploaded_file_.SetValue(std::move(v));
  }
  std::int32_t ThumbWidth() const { return thumb_width_.Value(); }
  void SetThumbWidth(std::int32_t v) { thumb_width_.SetValue(v); }
  std::int32_t ThumbHeight() const { return thumb_height_.Value(); }
  void SetThumbHeight(std::int32_t v) { thumb_height_.SetValue(v); }
  bool SaveThumb() const { return save_thumb_.Value(); }
  void SetSaveThumb(bool v) { save_thumb_.SetValue(v); }
  bool ReplaceDate() const { return replace_date_.Value(); }
  void SetReplaceDate(bool v) { replace_date_.SetValue(v); }

 private:
  TKovraAuthorSettingsList author_settings_list_;
  TKovraSiteSettingsList upload_settings_list_;
  TKovraSimpleSetting<std::string> language_;
  TKovraSimpleSetting<std::string> national_language_;
  TKovraSimpleSetting<std::string> last_loaded_folder_;
  TKovraSimpleSetting<std::string> default_category_;
  TKovraSimpleSetting<std::string> default_country_;
  TKovraSimpleSetting<bool> use_default_instructions_;
  TKovraSimpleSetting<std::string> default_instructions_eng_;
  TKovraSimpleSetting<std::string> default_instructions_nat_;
  TKovraSimpleSetting<TColor> checked_color_;
  TKovraSimpleSetting<TColor> focused_color_;
  TKovraSimpleSetting<std::int32_t> col_count_;
  TKovraSimpleSetting<std::int32_t> main_top_;
  TKovraSimpleSetting<std::int32_t> main_left_;
  TKovraSimpleSetting<std::int32_t> main_width_;
  TKovraSimpleSetting<std::int32_t> main_height_;
  TKovraSimpleSetting<std::int32_t> split_horz_;
  TKovraSimpleSetting<std::int32_t> split_vert_;
  TKovraSimpleSetting<TWindowState> window_state_;
  TKovraSimpleSetting<bool> space_as_delimiter_;
  TKovraSimpleSetting<bool> use_trigger_selection_;
  TKovraSimpleSetting<bool> save_uploaded_file_;
  TKovraSimpleSetting<bool> confirm_uploading_;
  TKovraSimpleSetting<std::string> folder_to_save_uploaded_file_;
  TKovraSimpleSetting<std::int32_t> thumb_width_;
  TKovraSimpleSetting<std::int32_t> thumb_height_;
  TKovraSimpleSetting<bool> save_thumb_;
  TKovraSimpleSetting<bool> replace_date_;
};

}  // namespace kovra
