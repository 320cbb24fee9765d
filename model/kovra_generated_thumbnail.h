// Making the thumbnail of a photo that has none, and storing it into the
// photo's file, away from the photo itself: what a worker thread does with
// copies of what it needs while the window's thread keeps the photo.
#pragma once

#include <cstdint>
#include <string>

#include "metadata/kovra_exif_thumbnail.h"
#include "settings/kovra_settings_items.h"

namespace kovra {

// The thumbnail TPhoto::CreateThumbnailFromFile gives a photo of this file:
// the picture decoded at the smallest DCT scale that covers the bounds,
// fitted into width x height and encoded as a generated thumbnail. Reads
// the file only. Raises EFileError when it cannot be read and EImageError
// when its picture cannot be decoded.
TJpegImage GenerateThumbnail(const std::string& file_name, int width, int height);

// What tells one version of a file from another without reading it: the
// inode it is, its size, and when its data and its inode last changed.
// Another program that rewrites the file, in place or by replacing it,
// changes at least one of them.
struct TFileStamp {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::int64_t Size = 0;
  std::int64_t ModifiedNs = 0;
  std::int64_t ChangedNs = 0;
  bool operator==(const TFileStamp&) const = default;
};

// The stamp of the file a path leads to (through symbolic links). Raises
// EFileError naming the path when the file cannot be looked at.
TFileStamp StampOf(const std::string& file_name);

// A generated thumbnail to store, with the file it belongs in as the photo
// was loaded from it.
struct TThumbnailToStore {
  std::string FileName;
  TFileStamp Loaded;
  TJpegImage Thumbnail;
};

enum class TThumbnailStoreOutcome {
  Stored,
  // The file is no longer the one the photo was loaded from (another
  // program changed or replaced it): nothing was written.
  FileChanged,
};

// Stores the thumbnail into its file when the file is still the one the
// photo was loaded from: the metadata the file holds now is read, the
// thumbnail put into its Exif block, and the file replaced as a save
// replaces it (TPhoto::SaveThumbnail); everything else in the file stays.
// A file that changed is left alone. settings stand for the defaults a
// load fills in, which a store does not write; they must not change while
// this runs. Raises what loading or replacing the file raises (EKovraError);
// the file is then as it was.
TThumbnailStoreOutcome StoreGeneratedThumbnail(const TThumbnailToStore& what,
                                               const TKovraSettings& settings);

}  // namespace kovra
