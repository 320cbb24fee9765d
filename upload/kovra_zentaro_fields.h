// What the service is told, taken from the settings and photo models. The
// service client sees only its plain structs, so neither model needs to know
// the service exists.
#pragma once

#include <optional>
#include <string>

#include "model/kovra_photo.h"
#include "settings/kovra_settings_items.h"
#include "upload/kovra_zentaro.h"

namespace kovra {

// The author's service account and the names printed as the asset's creator.
// Never throws (apart from running out of memory).
TZentaroAuthorFields ZentaroAuthorFieldsOf(const TKovraAuthorSettings& author);

// The same with the proxy of the setting ZentaroProxy in its used form;
// nothing when the setting fails its check (a configuration file edited by
// hand): such a proxy is not used, nor is it passed by going directly.
std::optional<TZentaroAuthorFields> ZentaroAuthorFieldsOf(const TKovraAuthorSettings& author,
                                                          const std::string& proxy_setting);

// The photo's fields; its keyword texts split again by the photo's keyword
// delimiters, one keyword per element. Never throws (apart from running out
// of memory).
TZentaroAssetFields ZentaroAssetFieldsOf(const TPhoto& photo);

}  // namespace kovra
