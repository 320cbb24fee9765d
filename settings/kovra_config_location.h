// Where the configuration file lives, how it is opened, and what is kept of a
// configuration file that could not be read: a copy of its bytes, or the
// file itself moved aside, under a few ".unreadable" names beside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kovra {

// The configuration file of an application named app_name (the executable's
// file name without extension): $XDG_CONFIG_HOME/<app>/<app>.cfg, or
// $HOME/.config/<app>/<app>.cfg when XDG_CONFIG_HOME is empty or not absolute.
std::filesystem::path ConfigFileFullNameFor(const std::string& app_name);
// The path fixed at start; until the program fixes it, the one for "kovra".
const std::filesystem::path& KovraConfigFileFullName();
void SetKovraConfigFileFullName(std::filesystem::path path);
// "Kovra.conf" in the home folder; empty when no home folder is known.
std::filesystem::path GetOldConfigFileName();
// The user's home folder: HOME, or the account's when HOME is unset or
// empty; empty when neither is known.
std::string HomeFolder();

// The largest file read as a configuration: a real one holds a few kilobytes
// (a few hundred with very many targets).
inline constexpr std::uintmax_t kMaxConfigFileSize = std::uintmax_t(16) << 20;

// True when anything stands at path (following symbolic links).
bool ConfigExists(const std::filesystem::path& path);
// Reads a configuration file whole. Only a regular file is read (symbolic
// links are followed): a FIFO, a device or a folder is refused at once,
// without blocking, and so is a file above kMaxConfigFileSize. Raises
// EFileError naming the path and the reason.
std::vector<std::uint8_t> ReadConfigFile(const std::filesystem::path& path);
// True when something stands at path that ReadConfigFile refuses or cannot
// open: replacing it would destroy what it holds unseen.
bool ExistsUnreadable(const std::filesystem::path& path);

// How many copies of unreadable configuration files are kept beside the
// configuration file: "<config>.unreadable", "<config>.unreadable.1" and
// "<config>.unreadable.2".
inline constexpr int kKeptConfigCopies = 3;

// Keeps the bytes of a configuration file that could not be read whole beside
// config, so the next save cannot destroy them: under the name of an earlier
// copy of the same bytes (a program that never saves, as kovra-cli, finds the
// same file at every start), else under a free kept name, else over the
// oldest kept copy. Returns where; raises EFileError when it cannot be written.
std::filesystem::path KeepUnreadableCopy(std::span<const std::uint8_t> bytes,
                                         const std::filesystem::path& config);
// Moves a file that cannot be read (another owner, no permission, not a
// regular file, too large) to a free kept name beside config, or over the
// oldest kept copy: no copy of its bytes can be made, and the next save must
// not replace it. Returns where; raises EFileError when it cannot be moved.
std::filesystem::path MoveUnopenedAside(const std::filesystem::path& source,
                                        const std::filesystem::path& config);

// Creates the folder a file goes into, with its parents; raises EFileError
// when it cannot.
void CreateFolderOf(const std::filesystem::path& path);

}  // namespace kovra
