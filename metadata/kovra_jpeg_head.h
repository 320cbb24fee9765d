// Reading just the front of a JPEG file: the marker segments up to and
// including the start-of-scan header. Every metadata block the program reads
// (Exif, XMP, IPTC) and the frame header live there, so loading a photo never
// has to pull its megabytes of image data into memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace kovra {

// Bytes kept after the start-of-scan header, so that a segment walk over the
// result sees image data (not the end of the stream) where the headers stop.
inline constexpr std::size_t kJpegHeadSlack = 16;

// Where the marker walk over the bytes read so far stopped.
struct TJpegHeadScan {
  // True when the walk reached its end: past the start-of-scan header (plus
  // the slack when the data has it), at EOI, or at a byte where a marker
  // should start but none does.
  bool complete = false;
  // Bytes that make up the head; meaningful when complete.
  std::size_t length = 0;
};

// Walks the segments of the bytes (which start with the file's first byte).
// Data that does not start with FF D8 is complete at once with length 0.
// Never throws.
TJpegHeadScan ScanJpegHead(std::span<const std::uint8_t> bytes);

// Reads the file in growing chunks until ScanJpegHead is complete or the file
// ends, and returns the head (the whole file when the walk never ends, e.g. a
// file cut inside its headers; the first chunk when the file is no JPEG, so
// the block readers report that as they always do). The total file size is
// stored in file_size when given. Raises EFileError naming the path.
std::vector<std::uint8_t> ReadJpegHead(const std::filesystem::path& file_name,
                                       std::int64_t* file_size = nullptr);

}  // namespace kovra
