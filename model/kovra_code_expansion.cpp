/*
 * Finds codes between delimiters, looks up their texts and puts these in place. ParseToken decides
 * what counts as a code both for FindCodes, which scans a whole text forwards, and for
 * ExpandCodeAt, which looks back from the cursor. ResolveCode then does the lookup for both ways.
 * Offsets are bytes into the text passed in.
 */
#include "model/kovra_code_expansion.h"

#include <optional>

#include "base/kovra_ascii.h"
#include "model/kovra_utils.h"

namespace kovra {

namespace {

constexpr std::string_view kNumeroSign = "\xE2\x84\x96";  // "№"
constexpr std::size_t kMaxPickDigits = 3;
// "№" and three digits.
constexpr std::size_t kMaxPickBytes = kNumeroSign.size() + kMaxPickDigits;

// The code and pick between two delimiters, or nothing when the text there
// cannot be a code.
std::optional<TCodeAt> ParseToken(std::string_view token) {
  if (token.empty() || token.size() > kMaxCodeBytes + kMaxPickBytes)
    return std::nullopt;
  for (char c : token)
    if (IsBlankOrControl(c))
      return std::nullopt;
  std::size_t pick = token.find('#');
  std::size_t digits = pick == std::string_view::npos ? pick : pick + 1;
  // The earlier of the two marks starts the pick. npos is the largest value, so the comparison
  // also holds when there is no "#".
  if (const std::size_t numero = token.find(kNumeroSign); numero < pick) {
    pick = numero;
    digits = numero + kNumeroSign.size();
  }
  TCodeAt at;
  at.code = token.substr(0, pick);
  if (at.code.empty() || at.code.size() > kMaxCodeBytes)
    return std::nullopt;
  if (pick == std::string_view::npos)
    return at;
  const std::string_view number = token.substr(digits);
  // Set before the checks, so a bad pick such as "23#x" leaves 0: it is still a code, but an
  // unknown one, and not ordinary text.
  at.column = 0;
  if (number.empty() || number.size() > kMaxPickDigits)
    return at;
  int column = 0;
  for (char c : number) {
    if (c < '0' || c > '9')
      return at;
    column = column * 10 + (c - '0');
  }
  at.column = column;
  return at;
}

}  // namespace

const std::string* ResolveCode(const TCodeTable& table, const TCodeAt& code,
                               TTextLanguage language) {
  const TCodeEntry* entry = table.Find(code.code);
  return entry ? TCodeTable::Text(*entry, code.column, language) : nullptr;
}

std::vector<TCodeAt> FindCodes(std::string_view text, std::string_view delimiter) {
  std::vector<TCodeAt> found;
  if (delimiter.empty())
    return found;
  const std::size_t d = delimiter.size();
  std::size_t open = text.find(delimiter);
  while (open != std::string_view::npos) {
    // In "a\b c\23\" the first pair encloses a blank, so its second delimiter is tried as an
    // opening one and "\23\" is found.
    const std::size_t close = text.find(delimiter, open + d);
    if (close == std::string_view::npos)
      break;
    if (std::optional<TCodeAt> at = ParseToken(text.substr(open + d, close - open - d))) {
      at->start = open;
      at->end = close + d;
      found.push_back(std::move(*at));
      // The closing delimiter is used up and cannot open another code.
      open = text.find(delimiter, close + d);
    } else {
      // Not a code: the second delimiter may open one.
      open = close;
    }
  }
  return found;
}

TCodeExpansion ExpandCodeAt(const TCodeTable& table, std::string_view text, std::size_t cursor,
                            TTextLanguage language) {
  const std::string_view delimiter = table.Delimiter();
  const std::size_t d = delimiter.size();
  // The shortest code is two delimiters around one byte. Testing the cursor first keeps the
  // subtraction and substr in range.
  if (d == 0 || cursor > text.size() || cursor < 2 * d + 1 ||
      text.substr(cursor - d, d) != delimiter)
    return {};
  const std::size_t close = cursor - d;
  // Only as far back as a code with its pick can reach.
  const std::size_t reach = kMaxCodeBytes + kMaxPickBytes + d;
  const std::size_t from = close > reach ? close - reach : 0;
  // The searched part stops before the closing delimiter, so that one cannot be found as its own
  // opening.
  const std::size_t found = text.substr(from, close - from).rfind(delimiter);
  if (found == std::string_view::npos)
    return {};
  const std::size_t open = from + found;
  // In "\23\45\" with the cursor at the end this takes "\45\", where FindCodes, pairing from the
  // left, gives "\23\".
  std::optional<TCodeAt> at = ParseToken(text.substr(open + d, close - open - d));
  if (!at)
    return {};
  TCodeExpansion expansion;
  expansion.start = open;
  expansion.end = cursor;
  expansion.code = at->code;
  if (const std::string* replacement = ResolveCode(table, *at, language)) {
    expansion.kind = TExpansionKind::Expanded;
    expansion.replacement =
        language == TTextLanguage::English ? GetEngOnly(*replacement) : *replacement;
  } else {
    expansion.kind = TExpansionKind::Unknown;
  }
  return expansion;
}

TExpandedText ExpandCodes(const TCodeTable& table, std::string_view text, TTextLanguage language) {
  TExpandedText result;
  // End of the last code replaced. An unknown code does not move it, so its text is copied along
  // with the next piece.
  std::size_t copied = 0;
  for (TCodeAt& at : FindCodes(text, table.Delimiter())) {
    const std::string* replacement = ResolveCode(table, at, language);
    if (!replacement) {
      result.unknown.push_back(std::move(at));
      continue;
    }
    result.text.append(text.substr(copied, at.start - copied));
    result.text += language == TTextLanguage::English ? GetEngOnly(*replacement) : *replacement;
    copied = at.end;
  }
  result.text.append(text.substr(copied));
  return result;
}

}  // namespace kovra
