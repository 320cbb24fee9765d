// The rules of the settings dialog and of kovra-cli settings that need no
// window: which target is the agency's, which targets may be removed, and
// what a choice or a typed text in the dialog becomes when it is no known
// entry (the language, the thumbnail size, the daily counter).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/kovra_lists.h"
#include "settings/kovra_settings_records.h"

namespace kovra {

// Entry 0 of the target list is the agency's target, whatever it holds: the
// dialog shows only its source and tick and never removes it.
inline constexpr int kAgencyTargetIndex = 0;
bool IsAgencyTargetIndex(int index);

// Why the targets named name are not removed from targets (kovra-cli
// settings remove-target), in the interface language; nullopt when they may
// be: when no target has that name; when none would be left (a list without
// targets gets the built-in agency target back at the next start); or when
// the first target would go and the one then first is not an agency target
// (its source is not the agency's), since entry 0 is the agency's.
std::optional<std::string> TargetRemovalRefusal(const std::vector<TKovraSiteSettings>& targets,
                                                std::string_view name);

// The index of the language with that code in LanguagesArray, or 0 (the
// first language) for any other code, the empty one included.
int LanguageIndexOfCode(std::string_view code);
// The code of the language shown as name (translated where translatable), or
// "en" when no language has that name.
std::string LanguageCodeOfName(std::string_view name);

// The thumbnail size chosen in the size list: the entry at index when the
// text shown is that entry's, else (nothing chosen, or a size typed over it)
// the first size.
TThumbSize ChosenThumbSize(int index, std::string_view shown);

// The daily counter typed as "Next number:": a 32-bit whole number, blanks
// around it allowed; any other text keeps previous.
std::int32_t DailyCounterFromText(std::string_view text, std::int32_t previous);

}  // namespace kovra
