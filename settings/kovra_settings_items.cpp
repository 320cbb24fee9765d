/*
 * Turns the rows of the settings description into holders, fills unset ones from their defaults,
 * copies whole settings objects and reads or sets a value by id. Construction records defaults
 * without applying them, so an unset value reads as its type's zero value until
 * LoadEmptyItemsFromDefaults runs. The cast of a TSettingId is used directly as an index, so the
 * holders must stay in row order.
 */
#include "settings/kovra_settings_items.h"

#include <stdexcept>

#include "kovra_build_config.h"
#include "settings/kovra_lists.h"
#include "settings/kovra_strings.h"

namespace kovra {

namespace {

// A function-local static is built on first use, so callers in other modules do not depend on the
// order of static initialisation.
std::string& StartupLanguageStore() {
  static std::string code;
  return code;
}

// The built-in agency target takes the name and code of the agency's entry
// of the upload sources: the code is what selects the agency's file naming.
TKovraSiteSettings AgencyTarget() {
  const TCodeAndNameRecord& agency = SourcesArray[0];
  static_assert(SourcesArray[0].Code == kAgencySourceCode);
  TKovraSiteSettings target;
  target.UploadActive = true;
  target.UploadName = std::string(agency.EnglishName);
  target.UploadSource = std::string(agency.Code);
  // The connection values differ between the builds an agency hands out.
  target.UploadUrl = build::kAgencyUrl;
  target.UploadPort = build::kAgencyPort;
  target.UploadUser = build::kAgencyUser;
  target.UploadPassword = build::kAgencyPassword;
  target.UploadProtocol = build::kAgencyProtocol;
  return target;
}

// Both computed defaults are texts, so a row that uses one gets a string holder whatever its
// default_value holds.
TSettingValue DefaultOf(const TSettingDescription& row, const std::string& language_default) {
  switch (row.default_from) {
    case TDefaultFrom::StartupLanguage:
      return language_default;
    case TDefaultFrom::NationalEditorial:
      return Tr(rs::EditorialUsageOnly);
    case TDefaultFrom::Value:
      break;
  }
  return row.default_value;
}

}  // namespace

void SetStartupLanguage(std::string code) {
  StartupLanguageStore() = std::move(code);
}

const std::string& StartupLanguage() {
  return StartupLanguageStore();
}

TKovraSettings::TKovraSettings(std::string language_default) {
  holders_.reserve(kSettingCount);
  for (const TSettingDescription& row : SettingRows()) {
    // The alternative held by the default fixes the holder's type for good. The typed accessors
    // rely on it: ColCount() finds its holder only if the row's default is an std::int32_t.
    std::visit(
        [this](auto value) {
          using T = decltype(value);
          if constexpr (std::is_same_v<T, TDateTime>)
            throw std::logic_error("a single setting cannot be a date");
          else
            holders_.emplace_back(TKovraSimpleSetting<T>(std::move(value)));
        },
        DefaultOf(row, language_default));
  }
  TKovraAuthorSettings author;
  author.DailyCounter = 1;
  author_settings_list_.AddDefault(author);
  upload_settings_list_.AddDefault(AgencyTarget());
}

TKovraSettings::~TKovraSettings() = default;

void TKovraSettings::LoadEmptyItemsFromDefaults() {
  author_settings_list_.InitValueIfEmpty();
  upload_settings_list_.InitValueIfEmpty();
  for (THolder& holder : holders_)
    std::visit([](auto& h) { h.InitValueIfEmpty(); }, holder);
}

std::unique_ptr<TKovraSettings> TKovraSettings::Clone() const {
  // The language passed here does not matter, because Assign replaces every holder and both lists,
  // defaults included.
  auto copy = std::make_unique<TKovraSettings>(std::string());
  copy->Assign(*this);
  return copy;
}

void TKovraSettings::Assign(const TKovraSettings& source) {
  // Without this check, clearing holders_ below would destroy the source's values before they are
  // copied.
  if (&source == this)
    return;
  author_settings_list_.Assign(source.author_settings_list_);
  upload_settings_list_.Assign(source.upload_settings_list_);
  holders_.clear();
  for (const THolder& holder : source.holders_)
    std::visit([this](const auto& h) { holders_.emplace_back(h.Clone()); }, holder);
}

TSettingValue TKovraSettings::Value(TSettingId id) const {
  return std::visit([](const auto& h) { return TSettingValue(h.Value()); },
                    holders_[static_cast<std::size_t>(id)]);
}

bool TKovraSettings::HasValue(TSettingId id) const {
  return std::visit([](const auto& h) { return h.HasValue(); },
                    holders_[static_cast<std::size_t>(id)]);
}

void TKovraSettings::SetValue(TSettingId id, const TSettingValue& value) {
  // The national language is fixed; no setter exists for it.
  if (id == TSettingId::NationalLanguage)
    throw std::logic_error("NationalLanguage cannot be set");
  // The holder's own type decides what is accepted. std::get throws before SetValue is entered, so
  // a value of the wrong kind leaves the holder unchanged.
  std::visit(
      [&value](auto& h) {
        using T = std::remove_cvref_t<decltype(h.Value())>;
        h.SetValue(std::get<T>(value));
      },
      holders_[static_cast<std::size_t>(id)]);
}

}  // namespace kovra
