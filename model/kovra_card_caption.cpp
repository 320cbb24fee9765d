/*
 * Builds the three caption forms and orders them by length in bytes, longest first; on a tie the
 * stable sort keeps the order they are listed in.
 */
#include "model/kovra_card_caption.h"

#include <algorithm>

#include "model/kovra_utils.h"

namespace kovra {

std::vector<std::string> CardCaptions(int width, int height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  // Takes the height first, unlike this function.
  const std::string megapixels = GetImageSizeText(height, width);
  std::vector<std::string> captions{size + " (" + megapixels + ")", size, megapixels};
  // A tiny picture's size is shorter than its megapixels.
  std::stable_sort(captions.begin(), captions.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return captions;
}

}  // namespace kovra
