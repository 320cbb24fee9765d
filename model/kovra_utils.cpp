#include "model/kovra_utils.h"

#include <charconv>
#include <optional>

#include "base/kovra_process.h"
#include "base/kovra_textcase.h"
#include "settings/kovra_strings.h"

namespace kovra {

namespace {

// Length of the multi-byte code point starting at text[i], or 0 when the byte
// there is a single-byte character.
size_t MultiByteLength(std::string_view text, size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  size_t len = 0;
  if (b >= 0xC0 && b <= 0xDF)
    len = 2;
  else if (b >= 0xE0 && b <= 0xEF)
    len = 3;
  else if (b >= 0xF0 && b <= 0xF7)
    len = 4;
  else
    return 0;
  if (text.size() - i < len)
    return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
      return 0;
  }
  return len;
}

std::string DropMultiByte(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (const size_t len = MultiByteLength(text, i)) {
      i += len;
    } else {
      out += text[i];
      ++i;
    }
  }
  return out;
}

// The decimal number in text (digits only, no sign or blanks), or nothing.
std::optional<int> ParseDigits(std::string_view text) {
  if (text.empty())
    return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string FormatOneDecimal(double value, std::string_view unit) {
  // to_chars does not depend on the C locale, so the separator is always ".".
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
  std::string text(buffer, r.ptr);
  text += unit;
  return text;
}

}  // namespace

bool CheckEngOnly(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (MultiByteLength(text, i))
      return false;
  }
  return true;
}

std::string GetEngOnly(std::string_view text) {
  // Stray lead and continuation bytes are kept as single-byte characters; once
  // the code points between them are gone they can meet and form a new
  // multi-byte one, so repeat until none is left. Each pass shortens the text.
  std::string out = DropMultiByte(text);
  while (!CheckEngOnly(out))
    out = DropMultiByte(out);
  return out;
}

bool TryXMLStringToDateTime(std::string_view text, TDateTime& value) {
  if (text.size() != 22 && text.size() != 10)
    return false;
  if (text[4] != '-' || text[7] != '-')
    return false;
  TDateParts parts;
  const auto year = ParseDigits(text.substr(0, 4));
  const auto month = ParseDigits(text.substr(5, 2));
  const auto day = ParseDigits(text.substr(8, 2));
  if (!year || !month || !day)
    return false;
  parts.year = *year, parts.month = *month, parts.day = *day;
  if (text.size() == 22) {
    if (text[10] != 'T')
      return false;
    const auto hour = ParseDigits(text.substr(11, 2));
    const auto minute = ParseDigits(text.substr(14, 2));
    const auto second = ParseDigits(text.substr(17, 2));
    const auto hundredths = ParseDigits(text.substr(20, 2));
    if (!hour || !minute || !second || !hundredths)
      return false;
    parts.hour = *hour, parts.minute = *minute, parts.second = *second;
    parts.millisecond = *hundredths * 10;
  }
  const auto encoded = TryEncodeDateTime(parts);
  if (!encoded)
    return false;
  value = *encoded;
  return true;
}

bool IsJpegFile(std::string_view file_name) {
  const size_t slash = file_name.find_last_of('/');
  const std::string_view base =
      slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  const size_t dot = base.find_last_of('.');
  if (dot == std::string_view::npos)
    return false;
  const std::string_view ext = base.substr(dot);
  return SameTextAsciiIgnoreCase(ext, ".JPG") || SameTextAsciiIgnoreCase(ext, ".JPEG");
}

std::string GetFileSizeText(std::int64_t size) {
  constexpr std::int64_t kMega = 1048576;
  constexpr std::int64_t kGiga = 1073741824;
  const double bytes = static_cast<double>(size);
  if (size < kMega)
    return FormatOneDecimal(bytes / 1024.0, Tr(rs::kB));
  if (size < kGiga)
    return FormatOneDecimal(bytes / static_cast<double>(kMega), Tr(rs::MB));
  return FormatOneDecimal(bytes / static_cast<double>(kGiga), Tr(rs::GB));
}

std::string GetImageSizeText(int width, int height) {
  // In floating point: width × height of two ints can overflow an int.
  const double pixels = static_cast<double>(width) * static_cast<double>(height);
  return FormatOneDecimal(pixels / 1000000.0, Tr(rs::MP));
}

bool CheckAdminMode() {
  constexpr std::string_view kSwitch = "FieldTechView";
  for (const auto& arg : process::Arguments()) {
    if (arg.empty() || (arg[0] != '-' && arg[0] != '/' && arg[0] != '\\'))
      continue;
    if (SameTextAsciiIgnoreCase(std::string_view(arg).substr(1), kSwitch))
      return true;
  }
  return false;
}

bool CheckCanChangeDate() {
  return CheckAdminMode();
}

}  // namespace kovra
