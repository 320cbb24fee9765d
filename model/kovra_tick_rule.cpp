/*
 * Picks the step from the modifier keys alone; ApplyTickStep is what changes a list.
 */
#include "model/kovra_tick_rule.h"

namespace kovra {

TTickStep TickStepFor(int index, int anchor, bool control, bool shift) {
  if (control)
    return {TTickStep::TKind::Toggle, index, anchor};
  if (shift)
    return {TTickStep::TKind::Range, index, anchor};
  return {TTickStep::TKind::OnlyThis, index, anchor};
}

}  // namespace kovra
