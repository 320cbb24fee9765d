// Settings and photos for the photo-model tests.
#pragma once

#include <memory>
#include <string>

#include "model/kovra_photo.h"
#include "settings/kovra_settings_items.h"

namespace kovra::test {

// Settings with every default applied (one author, the agency target).
inline std::unique_ptr<TKovraSettings> DefaultSettings() {
  auto settings = std::make_unique<TKovraSettings>("en");
  settings->LoadEmptyItemsFromDefaults();
  return settings;
}

}  // namespace kovra::test
