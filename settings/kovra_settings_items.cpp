#include "settings/kovra_settings_items.h"

#include "kovra_build_config.h"
#include "settings/kovra_lists.h"
#include "settings/kovra_strings.h"

namespace kovra {

namespace {

std::string& StartupLanguageStore() {
  static std::string code;
  return code;
}

constexpr TColor kSilver = 0xC0C0C0;
constexpr TColor kGrey = 0x808080;

// The built-in agency target takes the name and code of the agency's entry
// of the upload sources: the code is what selects the agency's file naming.
std::unique_ptr<TKovraSiteSettings> AgencyTarget() {
  const TCodeAndNameRecord& agency = SourcesArray[0];
  static_assert(SourcesArray[0].Code == kAgencySourceCode);
  auto target = std::make_unique<TKovraSiteSettings>();
  target->UploadActive = true;
  target->UploadName = std::string(agency.EnglishName);
  target->UploadSource = std::string(agency.Code);
  // The connection values differ between the builds an agency hands out.
  target->UploadUrl = build::kAgencyUrl;
  target->UploadPort = build::kAgencyPort;
  target->UploadUser = build::kAgencyUser;
  target->UploadPassword = build::kAgencyPassword;
  return target;
}

}  // namespace

void SetStartupLanguage(std::string code) {
  StartupLanguageStore() = std::move(code);
}

const std::string& StartupLanguage() {
  return StartupLanguageStore();
}

TKovraSettings::TKovraSettings(std::string language_default)
    : language_(std::move(language_default)),
      national_language_("ru"),
      last_loaded_folder_(""),
      default_category_("NEW"),
      default_country_("Russia"),
      use_default_instructions_(true),
      default_instructions_eng_(rs::EditorialUsageOnly.english),
      default_instructions_nat_(Tr(rs::EditorialUsageOnly)),
      checked_color_(kSilver),
      focused_color_(kGrey),
      col_count_(3),
      main_top_(0),
      main_left_(0),
      main_width_(0),
      main_height_(0),
      split_horz_(0),
      split_vert_(0),
      window_state_(TWindowState::Normal),
      space_as_delimiter_(false),
      use_trigger_selection_(false),
      save_uploaded_file_(true),
      confirm_uploading_(true),
      folder_to_save_uploaded_file_(""),
      thumb_width_(160),
      thumb_height_(120),
      save_thumb_(true),
      replace_date_(false) {
  auto author = std::make_unique<TKovraAuthorSettings>();
  author->DailyCounter = 1;
  author_settings_list_.AddDefault(std::move(author));
  upload_settings_list_.AddDefault(AgencyTarget());
}

void TKovraSettings::LoadEmptyItemsFromDefaults() {
  author_settings_list_.InitValueIfEmpty();
  upload_settings_list_.InitValueIfEmpty();
  language_.InitValueIfEmpty();
  national_language_.InitValueIfEmpty();
  last_loaded_folder_.InitValueIfEmpty();
  default_category_.InitValueIfEmpty();
  default_country_.InitValueIfEmpty();
  use_default_instructions_.InitValueIfEmpty();
  default_instructions_eng_.InitValueIfEmpty();
  default_instructions_nat_.InitValueIfEmpty();
  checked_color_.InitValueIfEmpty();
  focused_color_.InitValueIfEmpty();
  col_count_.InitValueIfEmpty();
  main_top_.InitValueIfEmpty();
  main_left_.InitValueIfEmpty();
  main_width_.InitValueIfEmpty();
  main_height_.InitValueIfEmpty();
  split_horz_.InitValueIfEmpty();
  split_vert_.InitValueIfEmpty();
  window_state_.InitValueIfEmpty();
  space_as_delimiter_.InitValueIfEmpty();
  use_trigger_selection_.InitValueIfEmpty();
  save_uploaded_file_.InitValueIfEmpty();
  confirm_uploading_.InitValueIfEmpty();
  folder_to_save_uploaded_file_.InitValueIfEmpty();
  thumb_width_.InitValueIfEmpty();
  thumb_height_.InitValueIfEmpty();
  save_thumb_.InitValueIfEmpty();
  replace_date_.InitValueIfEmpty();
}

}  // namespace kovra
