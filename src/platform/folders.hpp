#pragma once
// Folders made with the program's mode, trees removed, and files and folders
// flushed to the disk. Paths are UTF-8 text.

#include <string>

#include "base/error.hpp"

namespace tt::platform {

// Makes `dir` with `mode` and its missing parents with mode 0755 (before the
// umask). An existing folder is fine, whatever its mode. Errors read "mkdir <the level that failed>:
// <reason>"; a file in the way gives "Not a directory" ("File exists" on
// Windows).
Status MakeDirs(const std::string& dir, int mode = 0755);

// Deletes the file or folder at `path` with everything below it. A path
// that no longer exists is no error; others read "remove <path>: <reason>".
Status RemoveTree(const std::string& path);

// Flush the file at `path`, or the entries of `folder` (names made, renamed
// or removed in it), to the disk, so they survive a power cut. File systems
// that can't sync pass; Windows keeps no folder state to sync. Errors read
// "sync <path>: <reason>".
Status SyncFile(const std::string& path);
Status SyncFolder(const std::string& folder);

}  // namespace tt::platform
