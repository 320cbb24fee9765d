// The settings model: every persistent choice of the user, each held in a
// small holder that knows its built-in default and whether a value was given.
// The configuration reader sets only what the file holds, then
// LoadEmptyItemsFromDefaults fills every remaining gap in one sweep, so a
// value read from the file (even an empty text) is never overwritten. The
// single settings and their defaults are the rows of the settings
// description.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/kovra_dates.h"
#include "settings/kovra_settings_description.h"
#include "settings/kovra_settings_records.h"

namespace kovra {

// One value with its built-in default. Value starts as the zero value of T and
// is read as is, whether or not a value was given.
template <typename T>
class TKovraSimpleSetting {
 public:
  explicit TKovraSimpleSetting(T default_value) : default_value_(std::move(default_value)) {}
  TKovraSimpleSetting(const TKovraSimpleSetting&) = delete;
  TKovraSimpleSetting& operator=(const TKovraSimpleSetting&) = delete;
  TKovraSimpleSetting(TKovraSimpleSetting&&) noexcept = default;
  TKovraSimpleSetting& operator=(TKovraSimpleSetting&&) noexcept = default;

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
  // An independent holder in the same state (copies are explicit).
  TKovraSimpleSetting Clone() const {
    TKovraSimpleSetting copy(default_value_);
    copy.value_ = value_;
    copy.has_value_ = has_value_;
    return copy;
  }

 private:
  T value_{};
  T default_value_;
  bool has_value_ = false;
};

// A list of entries, held as plain values, with its built-in default entries.
// Copies are explicit (Assign, CreateWithDefaultsFrom) and always whole.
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
    list.default_items_ = source.items_;
    return list;
  }

  // Replaces entries, default entries and HasValue by copies of the source's.
  void Assign(const TKovraSettingsList& source) {
    if (&source == this)
      return;
    items_ = source.items_;
    default_items_ = source.default_items_;
    has_value_ = source.has_value_;
  }

  // Appends an entry and marks the list as given.
  void Add(T entry) {
    items_.push_back(std::move(entry));
    has_value_ = true;
  }
  void Add(std::unique_ptr<T> entry) { Add(T(*entry)); }
  void AddDefault(T entry) { default_items_.push_back(std::move(entry)); }
  // Replaces every entry and marks the list as given.
  void SetEntries(std::vector<T> entries) {
    items_ = std::move(entries);
    has_value_ = true;
  }

  int Count() const { return static_cast<int>(items_.size()); }
  // The entry at a 0-based index, valid until the list changes; an index
  // outside 0..Count()-1 raises std::out_of_range.
  T& Items(int index) { return items_.at(static_cast<std::size_t>(index)); }
  const T& Items(int index) const { return items_.at(static_cast<std::size_t>(index)); }
  const std::vector<T>& Entries() const { return items_; }
  int DefaultCount() const { return static_cast<int>(default_items_.size()); }
  const T& DefaultItems(int index) const {
    return default_items_.at(static_cast<std::size_t>(index));
  }
  bool HasValue() const { return has_value_; }

  // Without a value, appends copies of the default entries and takes a value.
  void InitValueIfEmpty() {
    if (has_value_)
      return;
    items_.insert(items_.end(), default_items_.begin(), default_items_.end());
    has_value_ = true;
  }

  // Target lists only: removes an entry; the list counts as given afterwards,
  // so deleting every target does not bring the defaults back.
  void Delete(int index) requires std::same_as<T, TKovraSiteSettings> {
    (void)items_.at(static_cast<std::size_t>(index));
    items_.erase(items_.begin() + index);
    has_value_ = true;
  }
  bool HasActive() const requires std::same_as<T, TKovraSiteSettings> {
    for (const auto& entry : items_)
      if (entry.UploadActive)
        return true;
    return false;
  }

 private:
  std::vector<T> items_;
  std::vector<T> default_items_;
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
  ~TKovraSettings();
  TKovraSettings(const TKovraSettings&) = delete;
  TKovraSettings& operator=(const TKovraSettings&) = delete;

  void LoadEmptyItemsFromDefaults();

  // An independent copy of every value, list and default, without the stored
  // copy (StoredCopy).
  std::unique_ptr<TKovraSettings> Clone() const;
  // Takes every value, list and default of source; the stored copy stays.
  void Assign(const TKovraSettings& source);

  // What the configuration file held when these settings were last read from
  // it or written to it (LoadSettings, SaveSettings), so that a later save
  // writes only what changed here since; null when they never were.
  const TKovraSettings* StoredCopy() const { return stored_.get(); }
  void SetStoredCopy(std::unique_ptr<TKovraSettings> stored) { stored_ = std::move(stored); }

  TKovraAuthorSettingsList& AuthorSettingsList() { return author_settings_list_; }
  const TKovraAuthorSettingsList& AuthorSettingsList() const { return author_settings_list_; }
  TKovraSiteSettingsList& UploadSettingsList() { return upload_settings_list_; }
  const TKovraSiteSettingsList& UploadSettingsList() const { return upload_settings_list_; }

  // Any single setting by its row. SetValue raises std::bad_variant_access
  // for a value of another kind, and std::logic_error for NationalLanguage.
  TSettingValue Value(TSettingId id) const;
  bool HasValue(TSettingId id) const;
  void SetValue(TSettingId id, const TSettingValue& value);

  // The language code of every national-language text; never stored.
  const std::string& NationalLanguage() const { return Text(TSettingId::NationalLanguage); }

  const std::string& Language() const { return Text(TSettingId::Language); }
  void SetLanguage(std::string v) { SetText(TSettingId::Language, std::move(v)); }
  const std::string& LastLoadedFolder() const { return Text(TSettingId::LastLoadedFolder); }
  void SetLastLoadedFolder(std::string v) { SetText(TSettingId::LastLoadedFolder, std::move(v)); }
  const std::string& DefaultCategory() const { return Text(TSettingId::DefaultCategory); }
  void SetDefaultCategory(std::string v) { SetText(TSettingId::DefaultCategory, std::move(v)); }
  const std::string& DefaultCountry() const { return Text(TSettingId::DefaultCountry); }
  void SetDefaultCountry(std::string v) { SetText(TSettingId::DefaultCountry, std::move(v)); }
  bool UseDefaultInstructions() const { return Bool(TSettingId::UseDefaultInstructions); }
  void SetUseDefaultInstructions(bool v) { SetBool(TSettingId::UseDefaultInstructions, v); }
  const std::string& DefaultInstructionsEng() const {
    return Text(TSettingId::DefaultInstructionsEng);
  }
  void SetDefaultInstructionsEng(std::string v) {
    SetText(TSettingId::DefaultInstructionsEng, std::move(v));
  }
  const std::string& DefaultInstructionsNat() const {
    return Text(TSettingId::DefaultInstructionsNat);
  }
  void SetDefaultInstructionsNat(std::string v) {
    SetText(TSettingId::DefaultInstructionsNat, std::move(v));
  }
  TColor CheckedColor() const { return Int(TSettingId::CheckedColor); }
  void SetCheckedColor(TColor v) { SetInt(TSettingId::CheckedColor, v); }
  TColor FocusedColor() const { return Int(TSettingId::FocusedColor); }
  void SetFocusedColor(TColor v) { SetInt(TSettingId::FocusedColor, v); }
  std::int32_t ColCount() const { return Int(TSettingId::ColCount); }
  void SetColCount(std::int32_t v) { SetInt(TSettingId::ColCount, v); }
  std::int32_t MainTop() const { return Int(TSettingId::MainTop); }
  void SetMainTop(std::int32_t v) { SetInt(TSettingId::MainTop, v); }
  std::int32_t MainLeft() const { return Int(TSettingId::MainLeft); }
  void SetMainLeft(std::int32_t v) { SetInt(TSettingId::MainLeft, v); }
  std::int32_t MainWidth() const { return Int(TSettingId::MainWidth); }
  void SetMainWidth(std::int32_t v) { SetInt(TSettingId::MainWidth, v); }
  std::int32_t MainHeight() const { return Int(TSettingId::MainHeight); }
  void SetMainHeight(std::int32_t v) { SetInt(TSettingId::MainHeight, v); }
  std::int32_t SplitHorz() const { return Int(TSettingId::SplitHorz); }
  void SetSplitHorz(std::int32_t v) { SetInt(TSettingId::SplitHorz, v); }
  std::int32_t SplitVert() const { return Int(TSettingId::SplitVert); }
  void SetSplitVert(std::int32_t v) { SetInt(TSettingId::SplitVert, v); }
  TWindowState WindowState() const { return Holder<TWindowState>(TSettingId::WindowState).Value(); }
  void SetWindowState(TWindowState v) { Holder<TWindowState>(TSettingId::WindowState).SetValue(v); }
  bool SpaceAsDelimiter() const { return Bool(TSettingId::SpaceAsDelimiter); }
  void SetSpaceAsDelimiter(bool v) { SetBool(TSettingId::SpaceAsDelimiter, v); }
  bool UseTriggerSelection() const { return Bool(TSettingId::UseTriggerSelection); }
  void SetUseTriggerSelection(bool v) { SetBool(TSettingId::UseTriggerSelection, v); }
  bool SaveUploadedFile() const { return Bool(TSettingId::SaveUploadedFile); }
  void SetSaveUploadedFile(bool v) { SetBool(TSettingId::SaveUploadedFile, v); }
  bool ConfirmUploading() const { return Bool(TSettingId::ConfirmUploading); }
  void SetConfirmUploading(bool v) { SetBool(TSettingId::ConfirmUploading, v); }
  const std::string& FolderToSaveUploadedFile() const {
    return Text(TSettingId::FolderToSaveUploadedFile);
  }
  void SetFolderToSaveUploadedFile(std::string v) {
    SetText(TSettingId::FolderToSaveUploadedFile, std::move(v));
  }
  std::int32_t ThumbWidth() const { return Int(TSettingId::ThumbWidth); }
  void SetThumbWidth(std::int32_t v) { SetInt(TSettingId::ThumbWidth, v); }
  std::int32_t ThumbHeight() const { return Int(TSettingId::ThumbHeight); }
  void SetThumbHeight(std::int32_t v) { SetInt(TSettingId::ThumbHeight, v); }
  bool SaveThumb() const { return Bool(TSettingId::SaveThumb); }
  void SetSaveThumb(bool v) { SetBool(TSettingId::SaveThumb, v); }
  bool ReplaceDate() const { return Bool(TSettingId::ReplaceDate); }
  void SetReplaceDate(bool v) { SetBool(TSettingId::ReplaceDate, v); }
  // The character that opens and closes a code (CheckCodeDelimiter's rule).
  const std::string& CodeDelimiter() const { return Text(TSettingId::CodeDelimiter); }
  void SetCodeDelimiter(std::string v) { SetText(TSettingId::CodeDelimiter, std::move(v)); }
  bool CodesCaseSensitive() const { return Bool(TSettingId::CodesCaseSensitive); }
  void SetCodesCaseSensitive(bool v) { SetBool(TSettingId::CodesCaseSensitive, v); }
  // The code files in the order they are searched.
  std::vector<std::string> CodeFiles() const { return SplitPathList(Text(TSettingId::CodeFiles)); }
  // Raises ESettingValue for a path holding a line break.
  void SetCodeFiles(const std::vector<std::string>& paths) {
    SetText(TSettingId::CodeFiles, JoinPathList(paths));
  }
  // The name of the template applied last, which Apply last template uses.
  const std::string& LastTemplate() const { return Text(TSettingId::LastTemplate); }
  void SetLastTemplate(std::string v) { SetText(TSettingId::LastTemplate, std::move(v)); }
  // The proxy of the service's requests (ProxyAddress's form); empty: direct.
  const std::string& ZentaroProxy() const { return Text(TSettingId::ZentaroProxy); }
  void SetZentaroProxy(std::string v) { SetText(TSettingId::ZentaroProxy, std::move(v)); }
  // How often the outbox tries an item again after a failure that may heal
  // by waiting, before it counts as failed.
  std::int32_t UploadRetryLimit() const { return Int(TSettingId::UploadRetryLimit); }
  void SetUploadRetryLimit(std::int32_t v) { SetInt(TSettingId::UploadRetryLimit, v); }

 private:
  using THolder =
      std::variant<TKovraSimpleSetting<std::string>, TKovraSimpleSetting<bool>,
                   TKovraSimpleSetting<std::int32_t>, TKovraSimpleSetting<TWindowState>>;

  template <typename T>
  const TKovraSimpleSetting<T>& Holder(TSettingId id) const {
    return std::get<TKovraSimpleSetting<T>>(holders_[static_cast<std::size_t>(id)]);
  }
  template <typename T>
  TKovraSimpleSetting<T>& Holder(TSettingId id) {
    return std::get<TKovraSimpleSetting<T>>(holders_[static_cast<std::size_t>(id)]);
  }
  const std::string& Text(TSettingId id) const { return Holder<std::string>(id).Value(); }
  void SetText(TSettingId id, std::string v) { Holder<std::string>(id).SetValue(std::move(v)); }
  bool Bool(TSettingId id) const { return Holder<bool>(id).Value(); }
  void SetBool(TSettingId id, bool v) { Holder<bool>(id).SetValue(v); }
  std::int32_t Int(TSettingId id) const { return Holder<std::int32_t>(id).Value(); }
  void SetInt(TSettingId id, std::int32_t v) { Holder<std::int32_t>(id).SetValue(v); }

  TKovraAuthorSettingsList author_settings_list_;
  TKovraSiteSettingsList upload_settings_list_;
  std::vector<THolder> holders_;  // one per TSettingId, in its order
  std::unique_ptr<TKovraSettings> stored_;
};

}  // namespace kovra
