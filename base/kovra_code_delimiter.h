// The character that opens and closes a code in a caption. The settings
// check a delimiter the user types with the same rule the code table uses,
// so a delimiter the settings accept is one the window can load codes with.
#pragma once

#include <string_view>

namespace kovra {

// Raises ECodeDelimiterNotValid unless the delimiter is one ASCII
// punctuation character other than "#" (a letter, digit or blank could not be
// told apart from text, and "#" picks a column).
void CheckCodeDelimiter(std::string_view delimiter);

}  // namespace kovra
