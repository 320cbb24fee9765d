// Carrying one program's changes onto what the configuration file holds now.
// A program reads the settings at its start and changes some of them; another
// program (kovra-cli, a second window) may write the file meanwhile. Writing
// the first program's whole copy back would undo the other's work, so only
// what it changed since it read (or last wrote) the file is written, onto the
// file's current content: a three-way merge over the settings description.
#pragma once

#include "settings/kovra_settings_items.h"

namespace kovra {

// Carries into current what mine changed since stored (the settings as the
// file held them when mine was read or last written):
// - every single setting and every field of an author whose value in mine
//   differs from stored takes mine's value (authors are matched by position;
//   authors mine has beyond stored's are appended);
// - the upload targets: when only mine changed the list, current takes
//   mine's; when both did, targets are matched by name (the n-th target of a
//   name with the n-th of that name), and mine's removals, changes and
//   additions are made on current's list, whose other targets and order
//   stay (a target renamed in mine counts as removed and added).
// Everything mine left as it was keeps current's value, so what another
// program wrote meanwhile survives.
void MergeSettingsChanges(const TKovraSettings& stored, const TKovraSettings& mine,
                          TKovraSettings& current);

}  // namespace kovra
