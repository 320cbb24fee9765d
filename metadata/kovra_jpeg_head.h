// Reading just the front of a JPEG file: the marker segments up to and
// including the start-of-scan header. Every metadata block the program reads
// (Exif, XMP, IPTC) and the frame header live there, so loading a photo never
// has to pull its megabytes of image data into memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "base/kovra_file.h"
#include "base/kovra_stream.h"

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
// The same from a file opened before, read from where it stands (its start).
std::vector<std::uint8_t> ReadJpegHead(TFileReader& file);

// A metadata rewrite: builds into target a copy of the JPEG in source (read
// from its first byte) with new segments in front of the image data, copying
// the image data unchanged (TExifData::WriteToStream, TIPTCData::WriteToStream).
using TJpegRewrite = std::function<void(TByteStream& source, TByteStream& target)>;

// Rewrites a JPEG file through rewrite, replacing it crash-safely
// (ReplaceFileContents). Only the file's head (ReadJpegHead) is held in memory
// and rewritten; the rest of the file, the image data, is copied from the old
// file behind the new head inside the kernel, so time and memory stay those
// of the head whatever the size of the photo. Where the head cannot be cut
// cleanly (a file cut inside its headers, or a walk that strays past the
// start of scan) the whole file is read and rewritten, which gives the same
// bytes or the same error. The result is byte for byte what rewrite gives over
// the whole file. Returns the new file's size. Raises what reading, rewrite
// and ReplaceFileContents raise; the file is then untouched.
std::int64_t RewriteJpegFile(const std::filesystem::path& file, const TJpegRewrite& rewrite);

}  // namespace kovra
