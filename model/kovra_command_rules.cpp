/*
 * Answers from the command and a few counts and flags alone whether a command may run and whether
 * it first commits the field being edited.
 */
#include "model/kovra_command_rules.h"

namespace kovra {

bool IsCommandEnabled(TCommand command, const TCommandFacts& facts) {
  if (facts.Busy)
    return false;
  switch (command) {
    case TCommand::Copy:
      return facts.Checked > 0 && !facts.CheckedDiffer;
    case TCommand::Paste:
      return facts.Checked > 0 && facts.CanPaste;
    case TCommand::Remove:
    case TCommand::Save:
    case TCommand::Upload:
    case TCommand::ApplyTemplate:
      return facts.Checked > 0;
    case TCommand::SelectAll:
      return facts.Loaded > 0 && facts.Checked < facts.Loaded;
    case TCommand::SelectNone:
      return facts.Loaded > 0 && facts.Checked > 0;
    case TCommand::InvertSelection:
      return facts.Loaded > 0;
    // A command added to the enum without a case lands here and is available whenever nothing is
    // busy.
    default:
      return true;
  }
}

bool CommitsEditsFirst(TCommand command) {
  switch (command) {
    case TCommand::DataCopy:
    case TCommand::DataCut:
    case TCommand::DataPaste:
      return false;
    default:
      return true;
  }
}

}  // namespace kovra
