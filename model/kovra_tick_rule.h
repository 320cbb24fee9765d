// How a click on a photo of the grid, or a focus move onto it, changes the
// ticks: a plain click ticks that photo alone, Control (Command on a Mac)
// toggles it, Shift ticks the range from the photo of the previous click. The
// commands Select all, Select none and Invert selection are steps too.
#pragma once

namespace kovra {

struct TTickStep {
  enum class TKind {
    OnlyThis,  // untick all, tick Index
    Toggle,    // invert Index
    Range,     // tick Anchor..Index (either order), untick the rest
    All,       // tick every photo
    None,      // untick every photo
    Invert,    // invert every tick
  };
  TKind Kind = TKind::OnlyThis;
  int Index = 0;
  int Anchor = 0;
};

// The step for a click on index with the previous click's photo as anchor.
// Control wins over Shift. The caller's next anchor is index, whatever the
// step. Never throws.
TTickStep TickStepFor(int index, int anchor, bool control, bool shift);

// The steps of the three commands, which name no photo.
constexpr TTickStep TickAll() {
  return {TTickStep::TKind::All, 0, 0};
}
constexpr TTickStep TickNone() {
  return {TTickStep::TKind::None, 0, 0};
}
constexpr TTickStep TickInverted() {
  return {TTickStep::TKind::Invert, 0, 0};
}

// Carries the step out on a list with the photo list's ticking operations
// (TPhotosList, or a stand-in with the same operations). Raises what they
// raise for an index outside the list.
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
    case TTickStep::TKind::All:
      list.SetAllChecked();
      break;
    case TTickStep::TKind::None:
      list.SetNoneChecked();
      break;
    case TTickStep::TKind::Invert:
      list.ToggleAll();
      break;
  }
}

}  // namespace kovra
