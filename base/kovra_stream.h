// An in-memory byte stream with a position, the common currency of the
// metadata layer: segments, blocks and whole files are read into and built in
// one. Every read is bounds-checked; asking for more bytes than remain raises
// EReadError instead of touching memory past the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kovra {

class TByteStream {
 public:
  TByteStream() = default;
  explicit TByteStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  explicit TByteStream(std::span<const std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}

  std::size_t Size() const { return bytes_.size(); }
  std::size_t Position() const { return pos_; }
  std::size_t Remaining() const { return bytes_.size() - pos_; }
  // Moves the position; a position past the end raises EReadError("Stream seek error").
  void Seek(std::size_t position);
  void Skip(std::size_t count);  // raises EReadError when fewer bytes remain

  // Reads up to out.size() bytes and returns how many were read.
  std::size_t Read(std::span<std::uint8_t> out);
  // Reads exactly out.size() bytes or raises EReadError (position unchanged then).
  void ReadBuffer(std::span<std::uint8_t> out);
  std::vector<std::uint8_t> ReadBytes(std::size_t count);
  std::uint8_t ReadU8();
  std::uint16_t ReadU16BE();
  std::uint32_t ReadU32BE();

  // Writes at the position, overwriting and growing the buffer as needed.
  void Write(std::span<const std::uint8_t> data);
  void Write(std::string_view text);
  void WriteU8(std::uint8_t value);
  void WriteU16BE(std::uint16_t value);
  void WriteU32BE(std::uint32_t value);
  // Copies count bytes from source's position (0 = all from source's start).
  void CopyFrom(TByteStream& source, std::size_t count);

  void Clear();

  std::span<const std::uint8_t> Bytes() const { return bytes_; }
  std::span<const std::uint8_t> RemainingBytes() const {
    return std::span<const std::uint8_t>(bytes_).subspan(pos_);
  }
  std::vector<std::uint8_t>& Buffer() { return bytes_; }
  std::vector<std::uint8_t> TakeBytes() {
    pos_ = 0;
    return std::move(bytes_);
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// Checked arithmetic for offsets and lengths. Every offset and length read
// from a file is distrusted: parsers test ranges with FitsIn and add with
// CheckedAdd instead of adding first and comparing after, which wraps.
//
// True when count bytes starting at offset lie inside a buffer of size bytes.
constexpr bool FitsIn(std::uint64_t size, std::uint64_t offset, std::uint64_t count) {
  return offset <= size && count <= size - offset;
}
// a + b, or nothing when the sum does not fit a size_t.
constexpr std::optional<std::size_t> CheckedAdd(std::size_t a, std::size_t b) {
  if (b > std::numeric_limits<std::size_t>::max() - a)
    return std::nullopt;
  return a + b;
}
// The count bytes of bytes from offset on; raises EReadError when they are
// not all inside.
std::span<const std::uint8_t> SubBytes(std::span<const std::uint8_t> bytes, std::size_t offset,
                                       std::size_t count);

// Big-endian accessors over a span; they raise EReadError instead of reading past it.
std::uint16_t ReadU16BE(std::span<const std::uint8_t> bytes, std::size_t offset);
std::uint32_t ReadU32BE(std::span<const std::uint8_t> bytes, std::size_t offset);
std::uint16_t ReadU16LE(std::span<const std::uint8_t> bytes, std::size_t offset);
std::uint32_t ReadU32LE(std::span<const std::uint8_t> bytes, std::size_t offset);

}  // namespace kovra
