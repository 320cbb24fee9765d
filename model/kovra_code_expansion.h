// Where codes are in a field's text and what replaces them. The editor calls
// ExpandCodeAt each time the closing delimiter is typed; kovra-cli and the
// checks use FindCodes and ExpandCodes on whole texts.
//
// A code in text is the delimiter, the code, optionally "#N" or "№N" to pick
// text number N, and the delimiter again: \23\, \23#2\, \23№2\. Between the
// delimiters there is no blank and at most kMaxCodeBytes of code (plus the
// pick); anything else is ordinary text, so a lone delimiter in a caption is
// never taken for a code.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/kovra_code_table.h"

namespace kovra {

// A code written between delimiters.
struct TCodeAt {
  std::size_t start = 0;  // byte offset of the opening delimiter
  std::size_t end = 0;    // byte offset just past the closing delimiter
  std::string code;       // without the delimiters and the pick
  // The text number picked, from 1 (1 when no pick is written); 0 when the
  // pick is not a number from 1 to 999, which no code has.
  int column = 1;
};

// The text that replaces the code in a field of that language, or null when
// the table has no such code or the code no such text (an unknown code).
// English texts may hold only 7-bit ASCII in an English field; see
// ExpandCodeAt.
const std::string* ResolveCode(const TCodeTable& table, const TCodeAt& code,
                               TTextLanguage language);

// Every code written in the text, left to right, known or not. Never throws.
std::vector<TCodeAt> FindCodes(std::string_view text, std::string_view delimiter);

// What typing the closing delimiter does.
enum class TExpansionKind {
  None,      // no code ends at the cursor: the delimiter is just a character
  Expanded,  // text[start, end) is to be replaced by replacement
  Unknown,   // text[start, end) is a code the table does not have: it stays and is marked
};

struct TCodeExpansion {
  TExpansionKind kind = TExpansionKind::None;
  std::size_t start = 0, end = 0;  // byte offsets into the text given
  std::string code;                // Expanded and Unknown: the code without delimiters and pick
  std::string replacement;         // Expanded only
};

// The rule for the moment the closing delimiter was typed: text is the
// field's whole text (UTF-8) after the keystroke, cursor the byte offset
// just past the delimiter typed, language the field's language. The opening
// delimiter is the nearest one before it, looked for no further back than a
// code can be long. In an English field the replacement loses what is not
// 7-bit ASCII (GetEngOnly), as everything put into English fields does, so
// the field shows what the photo will hold. Never throws.
TCodeExpansion ExpandCodeAt(const TCodeTable& table, std::string_view text, std::size_t cursor,
                            TTextLanguage language);

// Every known code of the text replaced (left to right, replacements never
// expanded again); unknown ones stay as written and are listed.
struct TExpandedText {
  std::string text;
  std::vector<TCodeAt> unknown;  // offsets into the text given
};
TExpandedText ExpandCodes(const TCodeTable& table, std::string_view text, TTextLanguage language);

}  // namespace kovra
