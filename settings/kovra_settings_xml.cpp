/*
 * Keeps parameters as child elements of a libxml2 tree and converts their texts to typed values
 * and back. Reading runs from ParseXml through FindChildElement and ElementText to
 * FindParameterText, whose result the text parsers can take; writing starts with NewXmlDoc and
 * adds elements with AppendParameterNode. XmlSafeText decides how a value is stored: one it would
 * change is written as marked Base64, and the reader decodes by that mark. Node pointers belong to
 * their document and must not outlive it.
 */
#include "settings/kovra_settings_xml.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>

#include "base/kovra_ascii.h"
#include "base/kovra_errors.h"
#include "base/kovra_process.h"
#include "base/kovra_textcase.h"
#include "settings/kovra_coder.h"

namespace kovra {

namespace {

const xmlChar* X(const char* text) {
  return XmlChars(text);
}

// Takes ASCII digits only, with no sign or blanks. The callers pass a max of 4 at most, so value
// stays within 9999 and cannot overflow.
std::optional<int> Digits(std::string_view text, std::size_t min, std::size_t max) {
  if (text.size() < min || text.size() > max)
    return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Length of the well-formed UTF-8 sequence at the start of text holding a
// character XML allows, or 0.
std::size_t XmlCharLength(std::string_view text) {
  // Where char is signed, bytes from 0x80 up would be negative in the comparisons below without
  // this cast.
  const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const auto continuation = [&](std::size_t i) { return i < text.size() && (b(i) & 0xC0) == 0x80; };
  // The first byte is read unchecked, so text must not be empty; the loop in XmlSafeText ensures
  // that.
  const std::uint8_t lead = b(0);
  if (lead < 0x80)
    return lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r' ? 1 : 0;
  std::size_t length = 0;
  std::uint32_t cp = 0;
  // The lead bytes 0xC0 and 0xC1 could only start overlong forms, and those above 0xF4 only values
  // past 0x10FFFF, so they fall through to 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return 0;
  }
  // For E2 82 AC the lead leaves 0x2, the second byte makes it 0x82 and the third 0x20AC.
  for (std::size_t i = 1; i < length; ++i) {
    if (!continuation(i))
      return 0;
    cp = cp << 6 | (b(i) & 0x3F);
  }
  // Indexed by length, this gives the smallest value that needs so many bytes. E0 80 80 decodes to
  // 0, below 0x800, and is refused as overlong.
  const std::uint32_t min[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < min[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE ||
      cp == 0xFFFF)
    return 0;
  return length;
}

}  // namespace

std::string XmlSafeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = XmlCharLength(text);
    // Only one byte is dropped, so a valid character right after a broken sequence survives: E2 82
    // followed by "A" gives two replacement characters and then "A".
    if (length == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      text.remove_prefix(1);
    } else {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  return out;
}

TXmlDoc ParseXml(std::span<const std::uint8_t> bytes) {
  try {
    // A hand-edited file may declare entities; their references are dropped
    // rather than the whole file refused.
    return ParseXmlSafely(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
        TXmlEntityDeclarations::Record);
  } catch (const EXMLParseError&) {
    return nullptr;
  }
}

TXmlDoc NewXmlDoc(const char* root_name) {
  TXmlDoc doc(xmlNewDoc(X("1.0")));
  xmlDocSetRootElement(doc.get(), xmlNewDocNode(doc.get(), nullptr, X(root_name), nullptr));
  return doc;
}

xmlNode* FindChildElement(const xmlNode* parent, std::string_view key) {
  if (parent == nullptr)
    return nullptr;
  for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE && key == reinterpret_cast<const char*>(child->name))
      return child;
  }
  return nullptr;
}

// The element must not be null; FindParameterText checks this before it calls.
std::string ElementText(const xmlNode* element) {
  std::string text;
  for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
    // Entity references stay unexpanded: a crafted entity cannot blow the text up.
    if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) &&
        child->content != nullptr)
      text += reinterpret_cast<const char*>(child->content);
  }
  return text;
}

std::optional<std::string> FindParameterText(const xmlNode* parent, std::string_view key) {
  const xmlNode* element = FindChildElement(parent, key);
  if (element == nullptr)
    return std::nullopt;
  std::string text = ElementText(element);
  const TXmlString encoding{xmlGetProp(element, X(kEncodingAttribute))};
  // Any other encoding value leaves the text undecoded. A marked text that fails to decode gives
  // the same nullopt as a missing element, so callers cannot tell the two apart.
  if (XmlView(encoding.get()) != kBase64Encoding)
    return text;
  TByteStream bytes;
  try {
    DecodeStreamBase64(text, bytes);
  } catch (const EInvalidBase64&) {
    return std::nullopt;
  }
  return std::string(bytes.Bytes().begin(), bytes.Bytes().end());
}

std::optional<bool> TryParseBool(std::string_view text) {
  const auto t = TrimBlanks(text);
  if (SameTextAsciiIgnoreCase(t, "true"))
    return true;
  if (SameTextAsciiIgnoreCase(t, "false"))
    return false;
  std::string_view number = t;
  if (number.starts_with('+'))
    number.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value,
                                            std::chars_format::fixed);
  // The fixed format stops at an exponent, so "1e3" leaves end short of the text and is refused.
  // from_chars also reads "inf" and "nan", which isfinite turns away. "-1" and "0.5" are true.
  if (number.empty() || error != std::errc() || end != number.data() + number.size() ||
      !std::isfinite(value))
    return std::nullopt;
  return value != 0;
}

std::optional<std::int32_t> TryParseInteger(std::string_view text) {
  std::string_view t = TrimBlanks(text);
  // from_chars accepts no plus sign, so it is taken off here. Before a minus it stays, which makes
  // "+-5" fail instead of reading as -5.
  if (t.starts_with('+') && t.size() > 1 && t[1] != '-')
    t.remove_prefix(1);
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
  // A number outside 32 bits, such as 2147483648, sets error and gives nullopt instead of wrapping
  // round.
  if (t.empty() || error != std::errc() || end != t.data() + t.size())
    return std::nullopt;
  return value;
}

std::string BoolToStr(bool value) {
  return value ? "-1" : "0";
}

TWindowState StrToWinState(std::string_view text) {
  if (text == "Maximized")
    return TWindowState::Maximized;
  if (text == "FullScreen")
    return TWindowState::FullScreen;
  return TWindowState::Normal;
}

std::string WinStateToStr(TWindowState state) {
  switch (state) {
    case TWindowState::Maximized:
      return "Maximized";
    case TWindowState::FullScreen:
      return "FullScreen";
    default:
      return "Normal";
  }
}

std::string DateToConfigText(TDateTime date) {
  const auto parts = DecodeDateTime(DateOf(date));
  // ConfigTextToDate splits at the separator from this same call, so it must be the same at
  // writing and reading. With '.', 5 March 2024 becomes "05.03.2024".
  const char sep = process::ShortDateFormat().separator;
  char text[32];
  std::snprintf(text, sizeof text, "%02d%c%02d%c%04d", parts.day, sep, parts.month, sep,
                parts.year);
  return text;
}

std::optional<TDateTime> ConfigTextToDate(std::string_view text) {
  const char sep = process::ShortDateFormat().separator;
  const auto first = text.find(sep);
  if (first == std::string_view::npos)
    return std::nullopt;
  const auto second = text.find(sep, first + 1);
  if (second == std::string_view::npos)
    return std::nullopt;
  // In "5.3.2024" the separators are at 1 and 3, giving "5", "3" and "2024"; one-digit days and
  // months are accepted. A third separator would land in the year part, where Digits refuses it.
  const auto day = Digits(text.substr(0, first), 1, 2);
  const auto month = Digits(text.substr(first + 1, second - first - 1), 1, 2);
  const auto year = Digits(text.substr(second + 1), 4, 4);
  if (!day || !month || !year)
    return std::nullopt;
  TDateParts parts;
  parts.year = *year;
  parts.month = *month;
  parts.day = *day;
  return TryEncodeDateTime(parts);
}

xmlNode* AppendParameterNode(xmlDoc* doc, xmlNode* parent, const char* key,
                             const std::string& value) {
  xmlNode* element = xmlNewDocNode(doc, nullptr, X(key), nullptr);
  // An empty value gets no text node, so container elements stay free of
  // stray text and the writer can indent them.
  if (!value.empty()) {
    std::string text = value;
    if (XmlSafeText(value) != value) {
      TByteStream bytes;
      bytes.Write(value);
      text = EncodeStreamBase64(bytes);
      xmlSetProp(element, X(kEncodingAttribute), X(kBase64Encoding));
    }
    // The text node takes the characters literally and libxml2 escapes markup such as & when it
    // writes the document, so nothing is escaped here.
    xmlAddChild(element, xmlNewDocTextLen(doc, X(text.c_str()), static_cast<int>(text.size())));
  }
  return xmlAddChild(parent, element);
}

}  // namespace kovra
