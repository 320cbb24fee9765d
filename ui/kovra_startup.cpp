#include "ui/kovra_startup.h"

#include <memory>

#include "ui/kovra_resources.h"

namespace kovra {

std::unique_ptr<TKovraSettings> GlobalSettings;

}  // namespace kovra

namespace kovra::ui {

TLoadSettingsReport InitializeProgramSettings(const std::string& app_name) {
  RegisterIconResources();
  SetKovraConfigFileFullName(ConfigFileFullNameFor(app_name));
  GlobalSettings = std::make_unique<TKovraSettings>();
  try {
    return LoadSettings(*GlobalSettings);
  } catch (...) {
    // Out of memory, say: the window still needs every default.
    GlobalSettings->LoadEmptyItemsFromDefaults();
    throw;
  }
}

void FinalizeProgramSettings() {
  if (!GlobalSettings)
    return;
  // The settings are freed last, whether or not they could be written.
  const std::unique_ptr<TKovraSettings> settings = std::move(GlobalSettings);
  SaveSettings(*settings);
}

}  // namespace kovra::ui
