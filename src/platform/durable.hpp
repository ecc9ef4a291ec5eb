#pragma once
// Making writes survive a power cut: a file's bytes reach the disk only once
// synced, and a rename only once the folder holding it is synced.

#include <cstdint>
#include <string>

#include "platform/error.hpp"

namespace tt::platform {

// Flushes the open file `fd` (named `path`, for the error text) to the disk.
Status SyncFd(int fd, const std::string& path);

// Starts writing the given range of the open file `fd` to the disk without
// waiting, so that a later SyncFd of a large file has little left to do.
// Linux only; elsewhere nothing.
void StartWriteBack(int fd, uint64_t offset, uint64_t length);

// Flushes the file at `path` to the disk.
Status SyncFile(const std::string& path);

// Flushes the entries of `folder` (names created, renamed or removed in it) to
// the disk. Windows keeps no such state apart from the files: nothing to do.
Status SyncFolder(const std::string& folder);

}  // namespace tt::platform
