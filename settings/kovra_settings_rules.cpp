/*
 * Settles what a choice, a name or a typed text means without needing a window: the lookups fall
 * back to a fixed entry or the previous value when nothing matches, while the removal check builds
 * the list that would be left and answers with a refusal text or nullopt.
 */
#include "settings/kovra_settings_rules.h"

#include <algorithm>

#include "settings/kovra_settings_xml.h"
#include "settings/kovra_strings.h"

namespace kovra {

bool IsAgencyTargetIndex(int index) {
  return index == kAgencyTargetIndex;
}

std::optional<std::string> TargetRemovalRefusal(const std::vector<TKovraSiteSettings>& targets,
                                                std::string_view name) {
  std::vector<TKovraSiteSettings> left;
  for (const TKovraSiteSettings& target : targets)
    if (target.UploadName != name)
      left.push_back(target);
  // Equal sizes mean that nothing was filtered out. An empty list ends here too, so front() below
  // has an element to read.
  if (left.size() == targets.size())
    return Tr(rs::NoTargetNamed, {name});
  if (left.empty())
    return Tr(rs::LastTargetKept, {name});
  if (targets.front().UploadName == name && left.front().UploadSource != kAgencySourceCode)
    return Tr(rs::FirstTargetKept, {name, left.front().UploadName});
  return std::nullopt;
}

int LanguageIndexOfCode(std::string_view code) {
  return std::max(FindByCode(code, LanguagesArray), 0);
}

std::string LanguageCodeOfName(std::string_view name) {
  const int index = FindByName(name, LanguagesArray);
  return index < 0 ? std::string("en")
                   : std::string(LanguagesArray[static_cast<std::size_t>(index)].Code);
}

TThumbSize ChosenThumbSize(int index, std::string_view shown) {
  const TComboList sizes = FillThumbSizesList(0, 0);
  // The range is tested first because || stops there, so a negative index never reaches
  // sizes.Items.
  if (index < 0 || index >= static_cast<int>(ThumbSizesArray.size()) ||
      sizes.Items[static_cast<std::size_t>(index)] != shown)
    return ThumbSizesArray[0];
  return ThumbSizesArray[static_cast<std::size_t>(index)];
}

std::int32_t DailyCounterFromText(std::string_view text, std::int32_t previous) {
  return TryParseInteger(text).value_or(previous);
}

}  // namespace kovra
