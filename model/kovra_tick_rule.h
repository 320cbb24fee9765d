// How a click on a photo of the grid, or a focus move onto it, changes the
// ticks: a plain click ticks that photo alone, Control (Command on a Mac)
// toggles it, Shift ticks the range from the photo of the previous click.
#pragma once

namespace kovra {

struct TTickStep {
  enum class TKind {
    OnlyThis,  // untick all, tick Index
    Toggle,    // invert Index
    Range,     // tick Anchor..Index (either order), untick the rest
  };
  TKind Kind = TKind::OnlyThis;
  int Index = 0;
  int Anchor = 0;
};

// The step for a click on index with the previous click's photo as anchor.
// Control wins over Shift. The caller's next anchor is index, whatever the
// step. Never throws.
TTickStep TickStepFor(int index, int anchor, bool control, bool shift);

// Carries the step out on a list with the photo list's ticking operations
// (TPhotosList, or the window's view of it). Raises what they raise for an
// index outside the list.
template <typename TList>
void ApplyTickStep(TList& list, const TTickStep& step) {
  switch (step.Kind) {
    case TTickStep::TKind::Toggle:
      list.ToggleChecked(step.Index);
      break;
    case TTickStep::TKind::Range:
      list.SetChecked(step.Anchor, step.Index);
      break;
    case TTickStep::TKind::OnlyThis:
      list.SetNoneChecked();
      list.ChangeChecked(step.Index, true);
      break;
  }
}

}  // namespace kovra
