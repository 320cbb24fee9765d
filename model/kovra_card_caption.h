// The caption under a photo's card in the grid, from the longest form to the
// shortest, so the grid can show the longest that fits its cells.
#pragma once

#include <string>
#include <vector>

namespace kovra {

// For a 6000 x 4000 photo: "6000x4000 (24.0MP)", "6000x4000", "24.0MP"; never
// a longer one after a shorter.
// Never throws beyond allocation.
std::vector<std::string> CardCaptions(int width, int height);

}  // namespace kovra
