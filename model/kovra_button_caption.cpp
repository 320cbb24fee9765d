#include "model/kovra_button_caption.h"

#include <cstdlib>
#include <vector>

namespace kovra {

namespace {

// A UTF-8 continuation byte belongs to the character before it.
bool StartsCharacter(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

}  // namespace

std::string CaptionWithoutMnemonic(std::string_view caption) {
  std::string plain;
  plain.reserve(caption.size());
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size())
      ++i;
    plain += caption[i];
  }
  return plain;
}

std::string CaptionOnTwoLines(std::string_view caption) {
  // Character positions of the blanks, and the caption's length in characters.
  std::vector<std::pair<long, std::size_t>> blanks;  // character index, byte index
  long characters = 0;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (!StartsCharacter(caption[i]))
      continue;
    if (caption[i] == ' ')
      blanks.emplace_back(characters, i);
    ++characters;
  }
  if (blanks.empty())
    return std::string(caption);
  std::size_t best = 0;
  for (std::size_t b = 1; b < blanks.size(); ++b)
    if (std::labs(2 * blanks[b].first - characters) <
        std::labs(2 * blanks[best].first - characters))
      best = b;
  std::string lines(caption);
  lines[blanks[best].second] = '\n';
  return lines;
}

}  // namespace kovra
