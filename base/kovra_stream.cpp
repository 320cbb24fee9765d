/*
 * A growable byte buffer whose reads and writes share one position, plus free functions that
 * decode integers at a given offset of a span. Reads that need an exact count check it before
 * moving the position, so a failed one leaves the stream where it was. The stream's big-endian
 * reads rely on the free functions for that check, and its typed writes all end in the span
 * overload of Write.
 */
#include "base/kovra_stream.h"

#include <algorithm>
#include <cstring>

#include "base/kovra_errors.h"

namespace kovra {

void TByteStream::Seek(std::size_t position) {
  // The size itself is a valid position: it is the end, where the next write appends.
  if (position > bytes_.size())
    throw EReadError(msg::kStreamSeek);
  pos_ = position;
}

void TByteStream::Skip(std::size_t count) {
  if (count > Remaining())
    throw EReadError();
  pos_ += count;
}

std::size_t TByteStream::Read(std::span<std::uint8_t> out) {
  const std::size_t n = std::min(out.size(), Remaining());
  // An empty span may carry a null pointer, which memcpy must not be given even for zero bytes.
  if (n > 0)
    std::memcpy(out.data(), bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

void TByteStream::ReadBuffer(std::span<std::uint8_t> out) {
  if (out.size() > Remaining())
    throw EReadError();
  Read(out);
}

std::vector<std::uint8_t> TByteStream::ReadBytes(std::size_t count) {
  // Compared with what remains, because pos_ + count could wrap around for a huge count.
  if (count > Remaining())
    throw EReadError();
  std::vector<std::uint8_t> out(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + count));
  pos_ += count;
  return out;
}

std::uint8_t TByteStream::ReadU8() {
  if (Remaining() < 1)
    throw EReadError();
  return bytes_[pos_++];
}

std::uint16_t TByteStream::ReadU16BE() {
  // The qualifier picks the free function over this member of the same name. It throws on a short
  // buffer before pos_ moves.
  const auto v = kovra::ReadU16BE(bytes_, pos_);
  pos_ += 2;
  return v;
}

std::uint32_t TByteStream::ReadU32BE() {
  const auto v = kovra::ReadU32BE(bytes_, pos_);
  pos_ += 4;
  return v;
}

void TByteStream::Write(std::span<const std::uint8_t> data) {
  if (data.empty())
    return;
  // Overwrites in place and grows only past the end: with 10 bytes and position 8, writing 4
  // leaves 12 bytes and position 12. Bytes beyond the written range stay.
  if (pos_ + data.size() > bytes_.size())
    bytes_.resize(pos_ + data.size());
  std::memcpy(bytes_.data() + pos_, data.data(), data.size());
  pos_ += data.size();
}

void TByteStream::Write(std::string_view text) {
  Write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                      text.size()));
}

void TByteStream::WriteU8(std::uint8_t value) {
  Write(std::span<const std::uint8_t>(&value, 1));
}

void TByteStream::WriteU16BE(std::uint16_t value) {
  const std::uint8_t b[2] = {static_cast<std::uint8_t>(value >> 8),
                             static_cast<std::uint8_t>(value)};
  Write(b);
}

void TByteStream::WriteU32BE(std::uint32_t value) {
  const std::uint8_t b[4] = {
      static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
      static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  Write(b);
}

void TByteStream::CopyFrom(TByteStream& source, std::size_t count) {
  // Zero stands for the whole source from its start, wherever its position was. A caller with a
  // computed length must therefore handle zero itself if it means nothing to copy.
  if (count == 0) {
    source.Seek(0);
    count = source.Size();
  }
  if (count > source.Remaining())
    throw EReadError();
  Write(source.RemainingBytes().first(count));
  source.pos_ += count;
}

void TByteStream::Clear() {
  bytes_.clear();
  pos_ = 0;
}

namespace {
void Need(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t count) {
  if (!FitsIn(bytes.size(), offset, count))
    throw EReadError();
}
}  // namespace

std::span<const std::uint8_t> SubBytes(std::span<const std::uint8_t> bytes, std::size_t offset,
                                       std::size_t count) {
  Need(bytes, offset, count);
  return bytes.subspan(offset, count);
}

std::uint16_t ReadU16BE(std::span<const std::uint8_t> bytes, std::size_t offset) {
  Need(bytes, offset, 2);
  return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

std::uint32_t ReadU32BE(std::span<const std::uint8_t> bytes, std::size_t offset) {
  Need(bytes, offset, 4);
  // Each byte is widened to unsigned 32 bits first, as a byte of 0x80 or more shifted by 24 would
  // not fit a signed int.
  return (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) |
         (std::uint32_t{bytes[offset + 2]} << 8) | std::uint32_t{bytes[offset + 3]};
}

std::uint16_t ReadU16LE(std::span<const std::uint8_t> bytes, std::size_t offset) {
  Need(bytes, offset, 2);
  // Low byte first: 0x34 0x12 gives 0x1234, where the big-endian reader gives 0x3412.
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::uint32_t ReadU32LE(std::span<const std::uint8_t> bytes, std::size_t offset) {
  Need(bytes, offset, 4);
  return std::uint32_t{bytes[offset]} | (std::uint32_t{bytes[offset + 1]} << 8) |
         (std::uint32_t{bytes[offset + 2]} << 16) | (std::uint32_t{bytes[offset + 3]} << 24);
}

}  // namespace kovra
