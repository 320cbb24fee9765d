#include "settings/kovra_settings.h"

#include <openssl/crypto.h>

#include <optional>
#include <system_error>
#include <vector>

#include "base/kovra_errors.h"
#include "base/kovra_file.h"
#include "settings/kovra_config_location.h"
#include "settings/kovra_config_lock.h"
#include "settings/kovra_settings_merge.h"
#include "settings/kovra_strings.h"

namespace kovra {

namespace {

namespace fs = std::filesystem;

constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

// The bytes of a configuration file, wiped when they go: the section is
// encrypted, but a file of an older layout may hold passwords in clear.
struct TConfigBytes {
  explicit TConfigBytes(std::vector<std::uint8_t> read) : bytes(std::move(read)) {}
  ~TConfigBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
  TConfigBytes(const TConfigBytes&) = delete;
  TConfigBytes& operator=(const TConfigBytes&) = delete;
  std::vector<std::uint8_t> bytes;
};

// Writes settings over the file at path, the caller holding the lock.
void WriteSettingsFile(const TKovraSettings& settings, const fs::path& path) {
  const std::string text = ConfigTextOf(settings);
  CreateFolderOf(path);
  if (ExistsUnreadable(path))
    throw EFileError("Cannot write file \"" + path.string() +
                     "\": it cannot be read, and a file that could not be read is never replaced");
  ReplaceFileContents(path,
                      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                      {kOwnerOnly, true});
}

// The lock for a load, which also writes (the takeover of the old file, the
// copies of unreadable files); a load goes on without it when it cannot be
// had, since it must never stop the program.
std::unique_ptr<TConfigLock> LockForLoading(const fs::path& path) {
  try {
    return std::make_unique<TConfigLock>(path);
  } catch (const EFileError&) {
    return nullptr;
  }
}

}  // namespace

TLoadSettingsReport LoadSettings(TKovraSettings& settings, const fs::path& path,
                                 const fs::path& old_path, TUnopenedConfig unopened) {
  const std::unique_ptr<TConfigLock> lock = LockForLoading(path);
  TLoadSettingsReport report;
  report.config_path = path;
  const bool old_exists = ConfigExists(old_path);
  const bool current_exists = ConfigExists(path);
  bool left_in_place = false;
  if (current_exists || old_exists) {
    const fs::path& source = current_exists ? path : old_path;
    std::optional<TConfigBytes> read;
    try {
      // Read once: the copy kept is exactly what failed to load.
      read.emplace(ReadConfigFile(source));
    } catch (const EFileError& e) {
      // There, but not to be opened or read: there are no bytes to copy.
      report.unreadable = true;
      report.error = e.what();
      report.backup_path = source;
      left_in_place = true;
      if (unopened == TUnopenedConfig::MoveAside) {
        try {
          report.backup_path = MoveUnopenedAside(source, path);
          left_in_place = false;
        } catch (const EKovraError& move_error) {
          report.error += std::string("\n") + move_error.what();
        }
      }
    }
    if (read && ReadSettingsFromConfigBytes(settings, read->bytes) != TConfigReadResult::Read) {
      report.unreadable = true;
      try {
        report.backup_path = KeepUnreadableCopy(read->bytes, path);
      } catch (const EKovraError& e) {
        report.error = e.what();
      }
    }
  }
  settings.LoadEmptyItemsFromDefaults();
  settings.SetStoredCopy(settings.Clone());
  // An old file that could be neither read nor moved stays where it is, and
  // no current file is made from the defaults in its place.
  if (old_exists && !(left_in_place && !current_exists)) {
    if (!current_exists) {
      try {
        WriteSettingsFile(settings, path);
      } catch (const EKovraError& e) {
        // The old file stays until its content is safely under the new name.
        report.error = e.what();
        return report;
      }
    }
    std::error_code ignored;
    fs::remove(old_path, ignored);
  }
  return report;
}

std::string UnreadableConfigMessage(const TLoadSettingsReport& report) {
  if (!report.unreadable)
    return {};
  std::string text;
  if (!report.error.empty())
    text = report.error + "\n";
  text += Tr(rs::ConfigKeptAs, {report.backup_path.string()});
  // A file left where it is has no copies beside it.
  if (report.backup_path.parent_path() == report.config_path.parent_path() &&
      report.backup_path != report.config_path) {
    fs::path pattern = report.config_path;
    pattern += ".unreadable";
    text += "\n" + Tr(rs::ConfigCopiesKept,
                      {std::to_string(kKeptConfigCopies), pattern.filename().string()});
  }
  return text;
}

void RequireReadableConfiguration(const TLoadSettingsReport& report) {
  if (report.unreadable)
    throw EConfigUnreadable(report.config_path.string());
}

std::unique_ptr<TKovraSettings> UpdateSettingsFile(
    const fs::path& path,
    const std::function<void(TKovraSettings& current, TConfigFound found)>& change,
    TUnreadableConfig unreadable) {
  const TConfigLock lock(path);
  auto current = std::make_unique<TKovraSettings>();
  TConfigFound found = TConfigFound::Missing;
  if (ConfigExists(path)) {
    if (ExistsUnreadable(path))
      throw EFileError("Cannot write file \"" + path.string() +
                       "\": it cannot be read, and a file that could not be read is never "
                       "replaced");
    const TConfigBytes read{ReadConfigFile(path)};
    found = TConfigFound::Read;
    if (ReadSettingsFromConfigBytes(*current, read.bytes) != TConfigReadResult::Read) {
      if (unreadable == TUnreadableConfig::Refuse)
        throw EConfigUnreadable(path.string());
      // Never replaced without a copy; the same bytes reuse an earlier one.
      KeepUnreadableCopy(read.bytes, path);
      found = TConfigFound::Unreadable;
    }
  }
  current->LoadEmptyItemsFromDefaults();
  change(*current, found);
  WriteSettingsFile(*current, path);
  return current;
}

void SaveSettings(TKovraSettings& settings, const fs::path& path) {
  std::unique_ptr<TKovraSettings> written =
      UpdateSettingsFile(path, [&settings](TKovraSettings& current, TConfigFound found) {
        const TKovraSettings* stored = settings.StoredCopy();
        if (found == TConfigFound::Read && stored != nullptr)
          MergeSettingsChanges(*stored, settings, current);
        else
          current.Assign(settings);
      });
  settings.Assign(*written);
  settings.SetStoredCopy(std::move(written));
}

void RefreshSettings(TKovraSettings& settings, const fs::path& path) {
  const TKovraSettings* stored = settings.StoredCopy();
  if (stored == nullptr || !ConfigExists(path))
    return;
  auto held = std::make_unique<TKovraSettings>();
  try {
    const TConfigBytes read{ReadConfigFile(path)};
    if (ReadSettingsFromConfigBytes(*held, read.bytes) != TConfigReadResult::Read)
      return;
  } catch (const EFileError&) {
    return;
  }
  held->LoadEmptyItemsFromDefaults();
  const std::unique_ptr<TKovraSettings> merged = held->Clone();
  MergeSettingsChanges(*stored, settings, *merged);
  settings.Assign(*merged);
  settings.SetStoredCopy(std::move(held));
}

}  // namespace kovra
