#include "metadata/kovra_jpeg_head.h"

#include <algorithm>

#include "base/kovra_errors.h"
#include "base/kovra_file.h"
#include "metadata/kovra_jpeg_segments.h"

namespace kovra {

namespace {

constexpr std::size_t kFirstChunk = 64 * 1024;

}  // namespace

TJpegHeadScan ScanJpegHead(std::span<const std::uint8_t> bytes) {
  const std::size_t size = bytes.size();
  if (size < 2)
    return {};
  if (bytes[0] != 0xFF || bytes[1] != 0xD8)
    return {true, 0};
  std::size_t pos = 2;
  for (;;) {
    if (pos >= size)
      return {};
    if (bytes[pos] != 0xFF)
      return {true, pos + 1};
    while (pos < size && bytes[pos] == 0xFF)
      ++pos;
    if (pos >= size)
      return {};
    const std::uint8_t code = bytes[pos++];
    if (code == 0xD9)
      return {true, pos};
    if (IsLengthlessMarker(code))
      continue;
    if (size - pos < 2)
      return {};
    const std::size_t length = (std::size_t{bytes[pos]} << 8) | bytes[pos + 1];
    if (length < 2)
      return {true, pos + 2};
    const std::size_t end = pos + length;
    if (code == 0xDA) {
      if (end + kJpegHeadSlack > size)
        return {};
      return {true, end + kJpegHeadSlack};
    }
    pos = end;
  }
}

std::vector<std::uint8_t> ReadJpegHead(const std::filesystem::path& file_name,
                                       std::int64_t* file_size) {
  TFileReader file(file_name);
  if (file_size)
    *file_size = file.Size();
  return ReadJpegHead(file);
}

std::vector<std::uint8_t> ReadJpegHead(TFileReader& file) {
  std::vector<std::uint8_t> bytes;
  std::size_t want = kFirstChunk;
  for (;;) {
    const bool at_end = file.ReadAppend(bytes, want) < want;
    const TJpegHeadScan scan = ScanJpegHead(bytes);
    if (scan.complete) {
      // A file that is no JPEG keeps its first bytes, so that the block
      // readers raise their usual "JPEG header is not valid".
      if (scan.length > 0)
        bytes.resize(std::min(scan.length, bytes.size()));
      break;
    }
    if (at_end)
      break;
    want = bytes.size();  // doubles what is held: few reads even for huge headers
  }
  bytes.shrink_to_fit();
  return bytes;
}

std::int64_t RewriteJpegFile(const std::filesystem::path& file, const TJpegRewrite& rewrite) {
  TFileReader reader(file);
  std::vector<std::uint8_t> head = ReadJpegHead(reader);
  const TJpegHeadScan scan = ScanJpegHead(head);
  const std::int64_t size = reader.Size();
  if (scan.complete && scan.length > 0 && static_cast<std::int64_t>(scan.length) < size) {
    head.resize(scan.length);
    TByteStream source(std::move(head));
    TByteStream target;
    bool strayed = false;
    try {
      rewrite(source, target);
    } catch (const EReadError&) {
      // Stuffed FF bytes right behind the scan header look like a marker to
      // the walk, which then needs the whole file to end where it always ends.
      strayed = true;
    }
    if (!strayed) {
      ReplaceFileContents(file, target.Bytes(),
                          TFileTail{reader, static_cast<std::int64_t>(scan.length)});
      return static_cast<std::int64_t>(target.Size()) + size -
             static_cast<std::int64_t>(scan.length);
    }
  }
  TByteStream whole(ReadWholeFile(file));
  TByteStream target;
  rewrite(whole, target);
  ReplaceFileContents(file, target.Bytes());
  return static_cast<std::int64_t>(target.Size());
}

}  // namespace kovra
