#pragma once
// File descriptors the same way on both systems, for the file module's own
// use: _wopen and friends on Windows (UTF-8 paths, binary, not inherited),
// the POSIX calls elsewhere (close-on-exec). Each returns what its system
// call returns, with errno set.

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <string>

#ifdef _WIN32
#include <io.h>
#endif

namespace tt::platform {

int OpenFd(const std::string& path, int flags, int mode);
long long ReadFd(int fd, char* buf, std::size_t n);
long long WriteFd(int fd, const char* buf, std::size_t n);
int CloseFd(int fd);
int SyncFd(int fd);
// A POSIX mode as the system's open takes it (_wopen knows only the owner's
// write bit).
int NativeMode(int mode);
// SyncFd, where a file system that can't sync (nor lose what it holds) passes.
int SyncOrPass(int fd);

}  // namespace tt::platform
