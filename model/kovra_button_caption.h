// How a toolbar button's caption is shown when the buttons run short of room:
// without its mnemonic mark, and broken onto two lines under the picture.
#pragma once

#include <string>
#include <string_view>

namespace kovra {

// The caption as the toolkit shows it (UTF-8): every "&" that marks the next
// character as the mnemonic dropped, "&&" read as a literal "&"; a "&" at the
// very end stays. Never throws beyond allocation.
std::string CaptionWithoutMnemonic(std::string_view caption);

// The caption with the blank nearest its middle (counted in characters, the
// first of two equally near) replaced by a line break; a caption without a
// blank stays one line. Never throws beyond allocation.
std::string CaptionOnTwoLines(std::string_view caption);

}  // namespace kovra
