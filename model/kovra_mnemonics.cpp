#include "model/kovra_mnemonics.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "base/kovra_textcase.h"

namespace kovra {

namespace {

struct TCharacter {
  std::size_t offset;
  std::string_view bytes;
  bool word_start;
};

// The length of the UTF-8 sequence a lead byte starts; 1 for a byte that
// starts none, so broken text is walked byte by byte.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8)
    return 4;
  if (lead >= 0xE0)
    return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC2)
    return 2;
  return 1;
}

// Letters and digits can be mnemonics. Outside ASCII every letter of the
// scripts captions are written in lies at or above U+00C0; the symbols there
// that could be taken instead (the signs × and ÷, and the spaces, dashes and
// quotes of U+2000..U+207F) are left out.
bool CanBeMnemonic(std::string_view character) {
  const auto lead = static_cast<unsigned char>(character.front());
  if (character.size() == 1)
    return (lead >= '0' && lead <= '9') || (lead >= 'A' && lead <= 'Z') ||
           (lead >= 'a' && lead <= 'z');
  if (character == "\xC3\x97" || character == "\xC3\xB7")
    return false;
  if (lead == 0xE2 && (static_cast<unsigned char>(character[1]) & 0xFE) == 0x80)
    return false;
  return lead >= 0xC3;
}

std::vector<TCharacter> Characters(std::string_view text) {
  std::vector<TCharacter> characters;
  bool word_start = true;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length =
        std::min(SequenceLength(static_cast<unsigned char>(text[at])), text.size() - at);
    const std::string_view bytes = text.substr(at, length);
    const bool usable = CanBeMnemonic(bytes);
    characters.push_back({at, bytes, word_start && usable});
    word_start = !usable && bytes != "&";
    at += length;
  }
  return characters;
}

std::string Escaped(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    if (c == '&')
      escaped += '&';
    escaped += c;
  }
  return escaped;
}

}  // namespace

std::vector<std::string> WithMnemonics(const std::vector<std::string>& captions) {
  std::set<std::string> taken;
  std::vector<std::string> result;
  result.reserve(captions.size());
  for (const std::string& caption : captions) {
    const std::vector<TCharacter> characters = Characters(caption);
    const TCharacter* chosen = nullptr;
    for (const bool word_starts : {true, false}) {
      for (const TCharacter& character : characters) {
        if (chosen != nullptr || !CanBeMnemonic(character.bytes) ||
            (word_starts && !character.word_start) || taken.contains(CaseFold(character.bytes)))
          continue;
        chosen = &character;
      }
    }
    if (chosen == nullptr) {
      result.push_back(Escaped(caption));
      continue;
    }
    taken.insert(CaseFold(chosen->bytes));
    const std::string_view text = caption;
    result.push_back(Escaped(text.substr(0, chosen->offset)) + "&" +
                     Escaped(text.substr(chosen->offset)));
  }
  return result;
}

}  // namespace kovra
