// How far a maker note reaches inside its Exif block. The program never
// interprets maker notes, but it must keep them whole: many cameras (Nikon of
// the D70 and Coolpix generation, Kodak) let the note's own directories point
// at data outside the length the MakerNote tag declares, typically a preview
// image. Those bytes stay where they are, next to the note, when the block is
// rewritten.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "metadata/kovra_exif_tags.h"

namespace kovra {

// A range of TIFF offsets, from included to `to` excluded.
struct TTiffExtent {
  std::size_t from = 0;
  std::size_t to = 0;
  bool operator==(const TTiffExtent&) const = default;
};

// The smallest range of the block `tiff` (offsets from the TIFF header) that
// holds the maker note at [offset, offset + size) and every byte its
// directories reference: out-of-line values, sub-directories (Nikon's
// preview directory, entries of the IFD type) and JPEG data named by an
// offset and length pair (0x0201, 0x0202). Read are the Nikon form with its
// own TIFF header ("Nikon" 00 02), the older Nikon form ("Nikon" 00 01,
// directory at 8) and a directory at the note's start (Canon, early Nikon,
// Kodak and others), the last two with offsets counted from the block's
// TIFF header. A note that none of these forms describes, or references
// outside the block, add nothing; the range never starts inside the 8-byte
// TIFF header. Never throws.
TTiffExtent MakerNoteExtent(std::span<const std::uint8_t> tiff, std::size_t offset,
                            std::size_t size, TExifByteOrder order);

}  // namespace kovra
