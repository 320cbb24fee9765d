// When each command of the main window can be used. The window asks this for
// every action whenever the photos, the ticks or the busy state change.
#pragma once

namespace kovra {

enum class TCommand {
  AddFromFolder,
  AddFromFile,
  Remove,
  SelectAll,
  SelectNone,
  InvertSelection,
  Exit,
  Copy,
  Paste,
  Save,
  Upload,
  Settings,
  About,
  DataCopy,
  DataCut,
  DataPaste,
};

// What the rules look at.
struct TCommandFacts {
  bool Busy = false;           // a long command runs: nothing else may start
  int Loaded = 0;              // photos in the grid
  int Checked = 0;             // ticked photos
  bool CheckedDiffer = false;  // the ticked photos differ in some field
  bool CanPaste = false;       // something was copied before
};

// Busy disables everything. Otherwise every command is available except:
// with nothing ticked, Copy, Paste, Remove, Save and Upload; Copy while the
// ticked photos differ (there is no one value to copy); Paste before a Copy;
// with no photo loaded, the three tick commands; Select all when all are
// ticked and Select none when none is. Never throws.
bool IsCommandEnabled(TCommand command, const TCommandFacts& facts);

}  // namespace kovra
