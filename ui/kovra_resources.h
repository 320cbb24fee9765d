// The pictures built into the program: the four card marks ("pencil",
// "accept", "error", "lightning", 16 x 16) and the image list of the actions.
#pragma once

namespace kovra::ui {

// Makes the built-in pictures available under their resource names. The
// window layer is a static library, so its resources register only when
// asked; calling this again does no harm.
void RegisterIconResources();

}  // namespace kovra::ui
