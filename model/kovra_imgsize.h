// The quick image-size scan: width and height from a baseline or extended
// sequential frame header, found by the one walk over the marker segments
// (TJpegHead). It never decodes anything; a progressive or damaged file
// gives no size, and the caller falls back to the image module.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "base/kovra_stream.h"

namespace kovra {

// Two bytes of the stream as a big-endian number. Raises EReadError when
// fewer than two bytes remain (the position is then unchanged).
std::uint16_t ReadMWord(TByteStream& stream);

// Takes the width and height from the first start-of-frame header of the
// JPEG bytes when it is a C0 or C1 one (with its whole payload). Returns
// false, leaving width and height untouched, when the bytes do not start
// with FF D8, hold no such header before the walk leaves the marker
// structure, or end too early. Never throws.
bool GetJpgSize(std::span<const std::uint8_t> jpeg, std::uint16_t& width, std::uint16_t& height);

// The same over a file; only the segments in front of the frame header are
// read. Raises EFileError when the file cannot be opened or read.
bool GetJpgSize(const std::filesystem::path& file_name, std::uint16_t& width,
                std::uint16_t& height);

}  // namespace kovra
