#include "model/kovra_generated_thumbnail.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "base/kovra_errors.h"
#include "base/kovra_file.h"
#include "metadata/kovra_exif.h"
#include "metadata/kovra_image.h"
#include "model/kovra_photo.h"

namespace kovra {

namespace {

std::int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// The stamp, or nothing when the file is gone; raises EFileError for any
// other reason it cannot be looked at.
std::optional<TFileStamp> StampIfThere(const std::string& file_name) {
  struct stat st {};
  if (::stat(file_name.c_str(), &st) != 0) {
    const int err = errno;
    if (err == ENOENT)
      return std::nullopt;
    throw EFileError("Cannot open file \"" + file_name + "\": " + std::strerror(err));
  }
  TFileStamp stamp;
  stamp.Device = static_cast<std::uint64_t>(st.st_dev);
  stamp.Inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.Size = static_cast<std::int64_t>(st.st_size);
  stamp.ModifiedNs = Nanoseconds(st.st_mtim);
  stamp.ChangedNs = Nanoseconds(st.st_ctim);
  return stamp;
}

bool Unchanged(const TThumbnailToStore& what) {
  const std::optional<TFileStamp> now = StampIfThere(what.FileName);
  return now && *now == what.Loaded;
}

}  // namespace

TJpegImage GenerateThumbnail(const std::string& file_name, int width, int height) {
  // The Exif block's own sizing and encoding, on a block of nobody's, so
  // that the result is the thumbnail the photo would have made itself.
  TExifData scratch;
  scratch.CreateThumbnail(DecodeJpegForThumbnail(ReadWholeFile(file_name), width, height), width,
                          height);
  return scratch.GetThumbnail();
}

TFileStamp StampOf(const std::string& file_name) {
  const std::optional<TFileStamp> stamp = StampIfThere(file_name);
  if (!stamp)
    throw EFileError("Cannot open file \"" + file_name + "\": " + std::strerror(ENOENT));
  return *stamp;
}

TThumbnailStoreOutcome StoreGeneratedThumbnail(const TThumbnailToStore& what,
                                               const TKovraSettings& settings) {
  if (!Unchanged(what))
    return TThumbnailStoreOutcome::FileChanged;
  TPhoto photo(what.FileName, settings);
  // A change that landed while the file was read would otherwise reach the
  // file with a thumbnail of the picture it replaced.
  if (!Unchanged(what))
    return TThumbnailStoreOutcome::FileChanged;
  photo.TakeGeneratedThumbnail(what.Thumbnail);
  try {
    photo.SaveThumbnail();
  } catch (...) {
    // The photo must not try again as it goes: the caller decides.
    photo.ForgetThumbnailCreated();
    throw;
  }
  return TThumbnailStoreOutcome::Stored;
}

}  // namespace kovra
