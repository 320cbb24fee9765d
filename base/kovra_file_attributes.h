// What the user set on a file that a replacement must carry over to the new
// file: owner and group, permission bits and extended attributes (desktop
// tags, ACLs and the like), and the read-only state that refuses the write.
#pragma once

#include <sys/stat.h>

#include <filesystem>

namespace kovra {

// False when the user made the file read-only: the process may not write it,
// or (for root, whom no permission check stops) no write permission bit is
// set at all. st describes the file at path.
bool IsWritableFile(const std::filesystem::path& path, const struct stat& st);

// Gives the open file fd the owner and group of the file described by st
// (where the process may set them; otherwise they stay the process's), the
// extended attributes of the file at path, then the permission bits mode.
// Raises EFileError naming target when an attribute of the user (the "user."
// namespace) or an ACL cannot be carried over; the kernel's own attributes
// ("security.", "trusted.") are carried over where the process may set them.
void CopyFileAttributes(const std::filesystem::path& path, const struct stat& st, int fd,
                        mode_t mode, const std::filesystem::path& target);

}  // namespace kovra
