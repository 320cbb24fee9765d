// The parameter layer of the configuration file: XML documents read and written
// with libxml2, one parameter per element (the key is the element's name, the
// value its text), and the text encodings of Booleans, integers, window states
// and dates.
#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/kovra_dates.h"
#include "base/kovra_xml.h"
#include "settings/kovra_settings_records.h"

namespace kovra {

// Parses a document from memory through the hardened parse; null when the
// bytes are not a well-formed document.
TXmlDoc ParseXml(std::span<const std::uint8_t> bytes);
// A new empty document holding only its root element.
TXmlDoc NewXmlDoc(const char* root_name);

// The first child element of parent named key (case-sensitive), or null.
xmlNode* FindChildElement(const xmlNode* parent, std::string_view key);
// The text of an element: its text and CDATA children joined (empty when none).
std::string ElementText(const xmlNode* element);
// The parameter's value: its text, decoded when the element is marked as
// Base64 (nullopt when that text does not decode); nullopt when parent has
// no element named key.
std::optional<std::string> FindParameterText(const xmlNode* parent, std::string_view key);

// Value encodings. Each Try* gives nullopt when the text does not parse.
// Booleans: a number is true when it is not 0, else "true"/"false" in any case.
std::optional<bool> TryParseBool(std::string_view text);
// A 32-bit signed decimal integer; surrounding blanks are allowed.
std::optional<std::int32_t> TryParseInteger(std::string_view text);
std::string BoolToStr(bool value);  // "-1" or "0"
// "Maximized" and "FullScreen" (exact case) give those states, all else Normal.
TWindowState StrToWinState(std::string_view text);
// Minimized is stored as "Normal".
std::string WinStateToStr(TWindowState state);
// Day, month (two digits each) and four-digit year joined by the locale's date
// separator, whatever order the locale itself uses.
std::string DateToConfigText(TDateTime date);
// The whole day of such a text, or nullopt when it is not a valid date.
std::optional<TDateTime> ConfigTextToDate(std::string_view text);

// The text with every byte sequence that XML 1.0 cannot hold (broken UTF-8,
// control characters other than tab, line feed and carriage return, U+FFFE,
// U+FFFF) replaced by U+FFFD; the text itself when it holds none.
std::string XmlSafeText(std::string_view text);

// The attribute, and its value, that marks a parameter whose text is the
// Base64 of the value's bytes: a value XML cannot hold as text (a password
// with a control character, bytes that are not UTF-8) is stored that way, so
// it comes back byte for byte. Values XML can hold are stored as plain text
// without the attribute, as they always were.
inline constexpr const char* kEncodingAttribute = "encoding";
inline constexpr const char* kBase64Encoding = "base64";

// Appends <key>value</key> to parent (<key/> for an empty value) and returns
// the new element; a value XmlSafeText would change is written as
// <key encoding="base64">...</key>.
xmlNode* AppendParameterNode(xmlDoc* doc, xmlNode* parent, const char* key,
                             const std::string& value);

}  // namespace kovra
