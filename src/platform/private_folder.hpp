#pragma once
// What another user could change on the way to a path: folders the program
// keeps its own files in (backups, the page cache) must be the user's alone,
// and links are followed only as the kernel's protected_symlinks would.

#include <optional>
#include <string>

namespace tt::platform {

// Why `dir` is not a folder of this user's alone, or none when it is or does
// not exist. On POSIX it must be a real folder (not a link), owned by this
// user and writable by nobody else; the reason reads "is a symbolic link",
// "is not a folder", "belongs to another user" or "can be written by other
// users", and is empty when the folder could not be examined. On Windows
// none (the per-user folders are the user's own).
std::optional<std::string> WhyNotPrivateFolder(const std::string& dir);

// Why following the links on the way to `path` would do what the kernel's
// fs.protected_symlinks refuses, or none: a link in a sticky folder that
// others can write (as /tmp) is followed only when it belongs to this user or
// to the folder's owner, since anyone can plant one there. The reason reads
// "<link> is a link another user made in the shared folder <folder>".
// Always none on Windows.
std::optional<std::string> WhyNotFollowLinks(const std::string& path);

}  // namespace tt::platform
