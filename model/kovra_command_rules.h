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
  ApplyTemplate,  // a template (the chosen or the last one used) on the ticked photos
  Templates,      // the template dialog
  Outbox,         // the outbox window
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
// with nothing ticked, Copy, Paste, Remove, Save, Upload and applying a
// template; Copy while the
// ticked photos differ (there is no one value to copy); Paste before a Copy;
// with no photo loaded, the three tick commands; Select all when all are
// ticked and Select none when none is. Never throws.
bool IsCommandEnabled(TCommand command, const TCommandFacts& facts);

// Whether the command first commits the text typed into the focused editor
// field into the ticked photos. The three text commands (Data Copy, Cut and
// Paste) work inside that field, on what is being typed, and do not; every
// other command reads the photos as the editor left them. Never throws.
bool CommitsEditsFirst(TCommand command);

}  // namespace kovra
