// The writing half of the field mapping and the one-step rewrite of a photo
// file. TPhoto::WritePropertiesToFileData fills a fresh XMP packet and the
// IPTC datasets from the fields, then stores both blocks with one crash-safe
// replacement of the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "metadata/kovra_exif.h"
#include "metadata/kovra_iptc.h"
#include "settings/kovra_settings_items.h"

namespace kovra {

// "Name Family", the blank only when both parts are given.
std::string BuildByline(const TKovraAuthorSettings& author);

// The JPEG file rebuilt first with the Exif block and XMP packet
// (TExifData::WriteToStream), then with the IPTC block
// (TIPTCData::WriteToStream), byte for byte what the two rewrites give one
// after the other. Both rewrites only move segments in front of the image
// data, so they run over the file's head and the image data is appended once
// instead of being copied twice. Raises what the rewrites raise
// (EInvalidJPEGHeader, EJPEGSegmentTooLarge, ...).
std::vector<std::uint8_t> RewriteJpegMetadata(TExifData& exif, TIPTCData& iptc,
                                              std::vector<std::uint8_t> file);

// The same by running both rewrites over the whole file, as the blocks' own
// SaveToJPEG would; the reference the head-only form must equal.
std::vector<std::uint8_t> RewriteJpegMetadataWhole(TExifData& exif, TIPTCData& iptc,
                                                   std::vector<std::uint8_t> file);

}  // namespace kovra
