// The configuration file's layout: an XML document whose root holds "Config"
// with the layout version ("ver"), one element per single setting, and the
// upload targets and authors in an inner XML document that is encrypted and
// Base64-encoded under the key "EncyptedSettings". Versions 1 and 2 are read;
// version 3 is read and written. What each value is called and how it is
// encoded comes from the settings description.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "settings/kovra_settings_items.h"

namespace kovra {

// How much of one configuration file could be taken.
enum class TConfigReadResult {
  Read,               // everything the layout holds was read
  NotWellFormed,      // not an XML document: nothing was read
  UnknownVersion,     // no "Config" element or a version this program does not know
  SectionUnreadable,  // the encrypted section could not be decoded, decrypted or parsed
};

// Reads the content of one configuration file into settings (without
// applying defaults) and dispatches on its "ver": 1 and 2 read the older
// keys, 2 and 3 the encrypted section, 3 the current keys. A version-3
// section is tried with the key this program writes and then with the key
// earlier versions wrote (which includes TMPDIR), so a file stays readable
// whichever of the two wrote it. Never raises for the content.
TConfigReadResult ReadSettingsFromConfigBytes(TKovraSettings& settings,
                                              std::span<const std::uint8_t> bytes);

// The whole file for settings in the version-3 layout, with a fresh GUID in
// every target and the section encrypted with the key this program writes
// (SettingsKey(3)). Raises EKovraError when no random GUID can be made.
std::string ConfigTextOf(const TKovraSettings& settings);

}  // namespace kovra
