// The partial copy the upload starts from: the JPEG file without its APP0,
// APP1 and APP3-APP12 segments (old JFIF, Exif, XMP and maker data), with every
// other segment and the image data from the start of scan on copied unchanged.
#pragma once

#include <cstdint>
#include <filesystem>

#include "base/kovra_stream.h"

namespace kovra {

// Replaces dest's contents with the partial copy of the file. Returns false when
// the file does not start with FF D8 (dest then holds nothing). A file that ends
// cleanly before any start of scan gives SOI and the copied segments, and
// counts as loaded. Raises EFileError when the file cannot be read,
// EInvalidImage ("Marker expected") when junk runs to the end of the file,
// EInvalidJPEGHeader when a length field is below 2, and EReadError when a
// segment is cut short.
bool LoadJpegPartially(const std::filesystem::path& file_name, TByteStream& dest);
// The same over an in-memory source, read from its position.
bool LoadJpegPartially(TByteStream& source, TByteStream& dest);

// Copies or drops the one segment at source's position (after SOI) and returns
// its marker code: 0 at the end of the source, DA after copying the start of
// scan and everything behind it, FF after skipping junk up to the next marker.
// Raises as LoadJpegPartially.
std::uint8_t LoadJpegSection(TByteStream& source, TByteStream& dest);

}  // namespace kovra
