/*
 * Merges in place: stored is the common base, mine brings the changes, and current is both the
 * other side and the result. Single settings are compared one by one, then each list goes to its
 * own helper. Authors are paired by position, targets by name and occurrence, because several
 * targets may share a name. Both list helpers leave current alone when mine did not change the
 * list.
 */
#include "settings/kovra_settings_merge.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kovra {

namespace {

// A target's name with how many targets of that name come before it.
using TTargetKey = std::pair<std::string, int>;
using TKeyedTargets = std::vector<std::pair<TTargetKey, TKovraSiteSettings>>;

// The counter of a new name starts at 0, so targets named A, B, A get the keys (A,0), (B,0),
// (A,1). No key occurs twice in one list.
TKeyedTargets Keyed(const std::vector<TKovraSiteSettings>& targets) {
  TKeyedTargets keyed;
  std::map<std::string, int> seen;
  for (const TKovraSiteSettings& target : targets)
    keyed.push_back({{target.UploadName, seen[target.UploadName]++}, target});
  return keyed;
}

const TKovraSiteSettings* Find(const TKeyedTargets& targets, const TTargetKey& key) {
  const auto found = std::ranges::find(targets, key, &TKeyedTargets::value_type::first);
  return found == targets.end() ? nullptr : &found->second;
}

// A key missing from targets is appended, so a target changed in mine but removed from current
// meanwhile comes back at the end.
void Put(TKeyedTargets& targets, const TTargetKey& key, const TKovraSiteSettings& target) {
  const auto found = std::ranges::find(targets, key, &TKeyedTargets::value_type::first);
  if (found == targets.end())
    targets.push_back({key, target});
  else
    found->second = target;
}

void MergeTargets(const TKovraSiteSettingsList& stored, const TKovraSiteSettingsList& mine,
                  TKovraSiteSettingsList& current) {
  if (mine.Entries() == stored.Entries())
    return;
  // Taking mine's list whole also carries over a new order, which the keyed merge below would
  // lose.
  if (current.Entries() == stored.Entries()) {
    current.SetEntries(mine.Entries());
    return;
  }
  const TKeyedTargets base = Keyed(stored.Entries());
  const TKeyedTargets changed = Keyed(mine.Entries());
  TKeyedTargets result = Keyed(current.Entries());
  // With stored A, B, mine A', C and current A, B, D, this loop gives A', D and the next one
  // appends C. The keys of result were given before anything is erased, so erasing (A,0) does not
  // turn (A,1) into (A,0).
  for (const auto& [key, before] : base) {
    const TKovraSiteSettings* after = Find(changed, key);
    if (after == nullptr)
      // A structured binding is named through an init-capture: clang before 16
      // cannot capture it directly.
      std::erase_if(result, [&gone = key](const auto& entry) { return entry.first == gone; });
    else if (!(*after == before))
      Put(result, key, *after);
  }
  // If current gained the same key meanwhile, Put overwrites that entry with mine's.
  for (const auto& [key, added] : changed)
    if (Find(base, key) == nullptr)
      Put(result, key, added);
  std::vector<TKovraSiteSettings> merged;
  for (auto& entry : result)
    merged.push_back(std::move(entry.second));
  current.SetEntries(std::move(merged));
}

void MergeAuthor(const TKovraAuthorSettings& stored, const TKovraAuthorSettings& mine,
                 TKovraAuthorSettings& current) {
  // Working field by field lets two programs change different fields of one author and keep both
  // changes.
  for (const auto& field : AuthorFields()) {
    TSettingValue value = FieldValue(field, mine);
    if (value != FieldValue(field, stored))
      SetFieldValue(field, current, value);
  }
}

void MergeAuthors(const TKovraAuthorSettingsList& stored, const TKovraAuthorSettingsList& mine,
                  TKovraAuthorSettingsList& current) {
  if (mine.Entries() == stored.Entries())
    return;
  std::vector<TKovraAuthorSettings> merged = current.Entries();
  // An author that current no longer has at this index is skipped, not brought back. With one
  // author in stored, two in mine and three in current, mine's second becomes the fourth.
  for (int i = 0; i < mine.Count(); ++i) {
    const auto index = static_cast<std::size_t>(i);
    if (i >= stored.Count())
      merged.push_back(mine.Items(i));
    else if (index < merged.size())
      MergeAuthor(stored.Items(i), mine.Items(i), merged[index]);
  }
  current.SetEntries(std::move(merged));
}

}  // namespace

void MergeSettingsChanges(const TKovraSettings& stored, const TKovraSettings& mine,
                          TKovraSettings& current) {
  const auto rows = SettingRows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].stored == TStoredAs::NotStored)
      continue;
    const TSettingId id = SettingIdAt(i);
    TSettingValue value = mine.Value(id);
    if (value != stored.Value(id))
      current.SetValue(id, value);
  }
  MergeAuthors(stored.AuthorSettingsList(), mine.AuthorSettingsList(),
               current.AuthorSettingsList());
  MergeTargets(stored.UploadSettingsList(), mine.UploadSettingsList(),
               current.UploadSettingsList());
}

}  // namespace kovra
