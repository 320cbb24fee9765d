// The one description of the settings: for every single setting, every field
// of an author and every field of an upload target, its name (the key in the
// configuration file and the name kovra-cli takes), its type, its built-in
// default, how the configuration file stores it, how a user types it, and the
// check a typed value must pass. The settings model takes its defaults from
// here; the configuration file, the merge of concurrent changes, kovra-cli
// settings and the settings dialog all work from these rows, so a setting is
// described once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/kovra_errors.h"
#include "settings/kovra_settings_records.h"
#include "settings/kovra_strings.h"

namespace kovra {

// The single settings, in the order of the settings model.
enum class TSettingId : std::uint8_t {
  Language,
  NationalLanguage,
  LastLoadedFolder,
  DefaultCategory,
  DefaultCountry,
  UseDefaultInstructions,
  DefaultInstructionsEng,
  DefaultInstructionsNat,
  CheckedColor,
  FocusedColor,
  ColCount,
  MainTop,
  MainLeft,
  MainWidth,
  MainHeight,
  SplitHorz,
  SplitVert,
  WindowState,
  SpaceAsDelimiter,
  UseTriggerSelection,
  SaveUploadedFile,
  ConfirmUploading,
  FolderToSaveUploadedFile,
  ThumbWidth,
  ThumbHeight,
  SaveThumb,
  ReplaceDate,
  CodeDelimiter,
  CodesCaseSensitive,
  CodeFiles,
  LastTemplate,
  ZentaroProxy,
  UploadRetryLimit,
};
inline constexpr std::size_t kSettingCount = 33;

// PathList: an ordered list of file paths, held as one text with a path on
// each line (a path cannot hold a line break here).
enum class TSettingKind { Text, Boolean, Integer, Color, WindowState, Date, PathList };

// One value of any kind: text, Boolean, integer or colour, window state, date.
using TSettingValue = std::variant<std::string, bool, std::int32_t, TWindowState, TDateTime>;

// How the configuration file holds a value.
enum class TStoredAs {
  NotStored,  // neither written nor read
  Plain,      // by its kind: text as is, Booleans "-1"/"0", numbers in
              // decimal, window states by name, dates in the locale's order
  Scrambled,  // text in the scrambled form of the cipher module
};

// How a user gives a value to kovra-cli (settings set NAME=VALUE).
enum class TTyping {
  Typed,      // NAME=VALUE, in the typed form of its kind
  StdinOnly,  // a password: only from standard input, and shown as "***"
  NotTyped,   // not set by name
};

// Where a single setting's built-in default comes from.
enum class TDefaultFrom {
  Value,              // the row's default_value
  StartupLanguage,    // the interface language settled on at start
  NationalEditorial,  // "Editorial usage only" in the interface language
};

// A check of a typed value beyond its kind; may put the value into its used
// form. Returns the reason when the value is refused.
using TSettingCheck = std::optional<std::string> (*)(TSettingValue& value);

struct TSettingDescription {
  std::string_view name;
  TSettingKind kind = TSettingKind::Text;
  TStoredAs stored = TStoredAs::Plain;
  // The key of configuration layouts 1 and 2; empty when they lack the value.
  std::string_view old_name;
  TTyping typing = TTyping::Typed;
  // A single setting: its built-in default. A field of an author or target:
  // what a stored record without the field's element reads as.
  TSettingValue default_value;
  TDefaultFrom default_from = TDefaultFrom::Value;
  TSettingCheck check = nullptr;
};

// A value that a user typed, refused with its reason (in the interface
// language).
class ESettingValue : public EKovraError {
 public:
  using EKovraError::EKovraError;
};

// The single settings, one row per TSettingId in its order.
std::span<const TSettingDescription> SettingRows();
const TSettingDescription& Describe(TSettingId id);
TSettingId SettingIdAt(std::size_t index);

// One field of a record (an author or a target) with its member.
template <typename Record>
using TFieldMember = std::variant<std::string Record::*, bool Record::*, std::int32_t Record::*,
                                  TDateTime Record::*>;

template <typename Record>
struct TFieldDescription {
  TSettingDescription setting;
  TFieldMember<Record> member;
};

// The fields of an author and of a target, in the order the configuration
// file writes them.
const std::vector<TFieldDescription<TKovraAuthorSettings>>& AuthorFields();
const std::vector<TFieldDescription<TKovraSiteSettings>>& TargetFields();

template <typename Record>
TSettingValue FieldValue(const TFieldDescription<Record>& field, const Record& record) {
  return std::visit([&](auto member) { return TSettingValue(record.*member); }, field.member);
}

// Raises std::bad_variant_access when the value is of another kind.
template <typename Record>
void SetFieldValue(const TFieldDescription<Record>& field, Record& record,
                   const TSettingValue& value) {
  std::visit(
      [&](auto member) {
        using T = std::remove_reference_t<decltype(record.*member)>;
        record.*member = std::get<T>(value);
      },
      field.member);
}

// The typed form (kovra-cli): a text without line breaks, a list of paths
// (one path as it is, or every path in double quotes with commas between
// them, a double quote or backslash inside written \" and \\), "true"/"false"
// ("1"/"0", "on"/"off" too), a 32-bit decimal integer, "Normal",
// "Minimized", "Maximized" or "FullScreen", a date as YYYY-MM-DD. Then the
// row's check. Raises ESettingValue naming the setting and what it takes.
TSettingValue ParseTypedValue(const TSettingDescription& setting, std::string_view text);
// What ParseTypedValue takes back; a date below 1 (none) gives "".
std::string TypedText(TSettingKind kind, const TSettingValue& value);

// The file's form of a value (TStoredAs::Plain or Scrambled).
std::string StoredText(const TSettingDescription& setting, const TSettingValue& value);
// A stored text read back: nullopt when a Boolean, integer or date does not
// parse (the value is then left to its default); texts and window states
// always parse.
std::optional<TSettingValue> ParseStoredText(const TSettingDescription& setting,
                                             std::string_view text);

// The check of the setting that names the sub-folder for local copies of
// agency uploads: one plain folder name (or empty for the photo's own
// folder), put into its used form; never "..", an absolute path, several
// levels or control characters.
std::optional<std::string> CheckUploadFolderSetting(TSettingValue& value);

// The check of the proxy for the service's requests: ProxyAddress's rule,
// the value put into its used form.
std::optional<std::string> CheckProxySetting(TSettingValue& value);
// The largest retry limit of the outbox: beyond it an item would wait for
// days.
inline constexpr std::int32_t kMaxRetryLimit = 1000;
// The check of the outbox's retry limit: a number from 0 to kMaxRetryLimit.
std::optional<std::string> CheckRetryLimitSetting(TSettingValue& value);

// The check of the code delimiter: CheckCodeDelimiter's rule.
std::optional<std::string> CheckCodeDelimiterSetting(TSettingValue& value);

// The paths of a PathList value in their order, and the value of paths
// (empty paths are left out). JoinPathList raises ESettingValue for a path
// holding a line break, which the value cannot hold.
std::vector<std::string> SplitPathList(std::string_view value);
std::string JoinPathList(const std::vector<std::string>& paths);

}  // namespace kovra
