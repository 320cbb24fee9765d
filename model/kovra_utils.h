// Small text rules shared by the photo model and the main window: English-only
// text, the XMP date forms, JPEG file names, size texts and the hidden
// administrator mode. The keyword rules live in kovra_keywords.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/kovra_dates.h"
#include "model/kovra_keywords.h"

namespace kovra {

// True when text holds no multi-byte UTF-8 code point: a lead byte C0..DF,
// E0..EF or F0..F7 followed by its 1, 2 or 3 continuation bytes 80..BF. Any
// other byte counts as a single-byte character, so stray high bytes do not
// make text non-English. The empty text is English-only. Never throws.
bool CheckEngOnly(std::string_view text);

// The text without its multi-byte code points (single-byte characters kept in
// order). The result always passes CheckEngOnly. Never throws.
std::string GetEngOnly(std::string_view text);

// Reads the two date forms found in XMP: "YYYY-MM-DDThh:mm:ss.cc" (22 bytes,
// hundredths of a second; the bytes between time fields are not checked) and
// "YYYY-MM-DD" (10 bytes, midnight). Every numeric piece must be decimal
// digits and the whole must be a valid date and time. Returns false (leaving
// value untouched) for anything else. Never throws.
bool TryXMLStringToDateTime(std::string_view text, TDateTime& value);

// True when the extension of the last path component (from its last ".")
// is ".jpg" or ".jpeg" in any ASCII letter case.
bool IsJpegFile(std::string_view file_name);

// A byte count in kB, MB or GB with one decimal ("1.5kB"); units translated.
std::string GetFileSizeText(std::int64_t size);
// An image's pixel count in megapixels with one decimal ("24.0MP").
std::string GetImageSizeText(int width, int height);

// True when a command-line argument is "FieldTechView" (ASCII letter case
// ignored) right after one leading "-", "/" or "\".
bool CheckAdminMode();
// Whether the date created may be edited or pasted: only in administrator mode.
bool CheckCanChangeDate();

}  // namespace kovra
