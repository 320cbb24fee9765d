// Keyboard mnemonics for the captions of one menu (or of one menu bar): each
// caption gets a letter of its own, so Alt and that letter reach it in any
// interface language without a hand-made choice per translation.
#pragma once

#include <string>
#include <vector>

namespace kovra {

// The captions (UTF-8) with "&" put before the letter that becomes each one's
// mnemonic, in the toolkit's caption form (a literal "&" written "&&"). A
// caption takes the first letter or digit not yet taken by a caption before
// it, comparing without letter case (CaseFold): first among the letters that
// begin its words, then among the others. A caption with no free letter stays
// without a mnemonic. Never throws beyond allocation.
std::vector<std::string> WithMnemonics(const std::vector<std::string>& captions);

}  // namespace kovra
