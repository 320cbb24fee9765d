/*
 * Keeps each template in its own file and guards changes with a lock file in the same folder. A
 * change first checks its input and works out the path, then takes the lock, and only then looks
 * at the files, so what it finds still holds against other lock holders when it writes. List and
 * Read take no lock. Read returns the file's bytes with the template, and Update compares them
 * with the file to notice a change made in between.
 */
#include "model/kovra_template_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "base/kovra_ascii.h"
#include "base/kovra_errors.h"
#include "base/kovra_file.h"
#include "model/kovra_template_file.h"

namespace kovra {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kExtension = ".json";
// Cannot clash with a template, whose file name ends in ".json", and List passes over it because a
// name that is only a leading dot and letters has no extension.
constexpr const char* kLockFileName = ".lock";

std::string Quoted(const fs::path& path) {
  return "\"" + path.string() + "\"";
}

// The folder's lock, held while a change reads and writes its files, so that
// two programs changing templates at once never undo each other's change.
class TFolderLock {
 public:
  // Waits until the lock is free. A second TFolderLock on the same folder would wait even within
  // one thread, so a method holding one must not call another that locks.
  explicit TFolderLock(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
      throw EFileError("Cannot create the templates folder " + Quoted(folder) + ": " +
                       error.message());
    const fs::path lock = folder / kLockFileName;
    // O_CLOEXEC keeps a started program from inheriting the descriptor and with it the lock;
    // O_NOFOLLOW refuses a symbolic link in the lock file's place.
    fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0)
      Fail(lock);
    while (::flock(fd_, LOCK_EX) != 0) {
      // A signal only interrupts the wait, so it is tried again.
      if (errno != EINTR) {
        // The destructor does not run when the constructor throws, so the descriptor is closed
        // here; close may change errno, which Fail reads.
        const int err = errno;
        ::close(fd_);
        errno = err;
        Fail(lock);
      }
    }
  }
  // Closing releases the lock. The file stays, since removing it would let two programs lock
  // different files under one name.
  ~TFolderLock() { ::close(fd_); }
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

 private:
  [[noreturn]] static void Fail(const fs::path& lock) {
    throw EFileError("Cannot lock the templates folder with " + Quoted(lock) + ": " +
                     std::strerror(errno));
  }
  int fd_ = -1;
};

bool Exists(const fs::path& path) {
  std::error_code error;
  // A dangling link counts as existing, and so does a path whose state cannot be determined, so
  // Create refuses rather than writes over it.
  return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

// The file's bytes, or nothing when there is no file.
std::optional<std::vector<std::uint8_t>> ReadIfExists(const fs::path& path) {
  if (!Exists(path))
    return std::nullopt;
  return ReadTemplateFileBytes(path);
}

// The template of a file that must hold the one named by its file name.
TTemplate TemplateOfFile(const fs::path& path, std::span<const std::uint8_t> bytes) {
  TTemplate tmpl = TemplateFromJson(bytes, path.string());
  // A file "Copy.json" holding "Spartak home" is refused, because Read would look for that name in
  // "Spartak home.json".
  if (TemplateFileName(tmpl.name) != path.filename().string())
    throw ETemplateNotValid(path.string(),
                            "it holds the template \"" + tmpl.name + "\", which is kept as \"" +
                                TemplateFileName(tmpl.name) + "\"; import the file to use it");
  return tmpl;
}

// Callers hold the folder's lock and have checked the template.
void Write(const fs::path& path, const TTemplate& tmpl) {
  const std::string text = TemplateToJson(tmpl);
  ReplaceFileContents(path, AsBytes(text));
}

}  // namespace

fs::path TemplateFolderOf(const fs::path& config_file) {
  // A bare "kovra.cfg" has an empty parent, which gives "templates" relative to the current
  // folder.
  return config_file.parent_path() / "templates";
}

// "A/B" becomes "A%2FB.json". As "%" itself is escaped, two different names never give the same
// file name. Eighty escaped bytes make 245 with the extension, within the usual limit of 255.
std::string TemplateFileName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string file;
  for (const char c : name) {
    // char may be signed; without the cast a byte from 0x80 up would be negative and fail the
    // comparison below.
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
        c == '-' || c == '_' || byte >= 0x80) {
      file += c;
    } else {
      file += '%';
      file += kHex[byte >> 4];
      file += kHex[byte & 0x0F];
    }
  }
  return file + std::string(kExtension);
}

TTemplateStore::TTemplateStore(fs::path folder) : folder_(std::move(folder)) {}

fs::path TTemplateStore::PathOf(std::string_view name) const {
  CheckTemplateName(name);
  return folder_ / TemplateFileName(name);
}

TTemplateListing TTemplateStore::List() const {
  TTemplateListing listing;
  std::error_code error;
  if (!fs::is_directory(folder_, error))
    return listing;
  fs::directory_iterator it(folder_, error);
  if (error)
    throw EFileError("Cannot read the templates folder " + Quoted(folder_) + ": " +
                     error.message());
  for (const fs::directory_entry& entry : it) {
    const fs::path& path = entry.path();
    if (path.extension() != kExtension)
      continue;
    // Caught per file, so one bad file does not hide the others.
    try {
      listing.names.push_back(TemplateOfFile(path, ReadTemplateFileBytes(path)).name);
    } catch (const EKovraError& e) {
      listing.problems.push_back({path, e.what()});
    }
  }
  // A directory is read in no particular order.
  std::sort(listing.names.begin(), listing.names.end());
  std::sort(listing.problems.begin(), listing.problems.end(),
            [](const auto& a, const auto& b) { return a.file < b.file; });
  return listing;
}

TStoredTemplate TTemplateStore::Read(std::string_view name) const {
  const fs::path path = PathOf(name);
  std::optional<std::vector<std::uint8_t>> bytes = ReadIfExists(path);
  if (!bytes)
    throw ETemplateNotFound(std::string(name));
  TTemplate tmpl = TemplateOfFile(path, *bytes);
  return {std::move(tmpl), std::move(*bytes)};
}

void TTemplateStore::Create(const TTemplate& tmpl) {
  CheckTemplate(tmpl);
  const fs::path path = PathOf(tmpl.name);
  TFolderLock lock(folder_);
  // Tested under the lock; otherwise two programs could both find the name free and the later
  // would overwrite the earlier.
  if (Exists(path))
    throw ETemplateExists(tmpl.name);
  Write(path, tmpl);
}

void TTemplateStore::Replace(const TTemplate& tmpl) {
  CheckTemplate(tmpl);
  const fs::path path = PathOf(tmpl.name);
  TFolderLock lock(folder_);
  Write(path, tmpl);
}

void TTemplateStore::Update(const TTemplate& tmpl, const TStoredTemplate& read) {
  CheckTemplate(tmpl);
  // The old path comes from the template as read, since tmpl may carry a new name.
  const fs::path old_path = PathOf(read.tmpl.name);
  const fs::path new_path = PathOf(tmpl.name);
  TFolderLock lock(folder_);
  const std::optional<std::vector<std::uint8_t>> now = ReadIfExists(old_path);
  if (!now || *now != read.bytes)
    throw ETemplateChanged(read.tmpl.name);
  if (new_path == old_path) {
    Write(new_path, tmpl);
    return;
  }
  if (Exists(new_path))
    throw ETemplateExists(tmpl.name);
  // Written before the old file goes, so a failure in between leaves both files rather than
  // neither.
  Write(new_path, tmpl);
  std::error_code error;
  fs::remove(old_path, error);
  if (error)
    throw EFileError("Cannot remove " + Quoted(old_path) + ": " + error.message());
}

void TTemplateStore::Remove(std::string_view name) {
  const fs::path path = PathOf(name);
  TFolderLock lock(folder_);
  std::error_code error;
  // A missing file is no error to remove: it returns false, which is told apart below.
  const bool removed = fs::remove(path, error);
  if (error)
    throw EFileError("Cannot remove " + Quoted(path) + ": " + error.message());
  if (!removed)
    throw ETemplateNotFound(std::string(name));
}

}  // namespace kovra
