/*
 * Makes and removes folder trees and flushes files and folders to disk, reporting failures as a
 * Status that names the step and the path.
 */
#include "platform/folders.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/errno_text.hpp"
#include "platform/file_descriptor.hpp"
#include "platform/paths.hpp"

namespace tt::platform {

namespace fs = std::filesystem;

// Makes missing parents first by calling itself: with only "a" there, "a/b/c" makes "a/b", then
// "a/b/c". Only the last folder gets `mode`; the parents get the default. A folder that exists
// keeps the mode it has.
Status MakeDirs(const std::string& dir, int mode) {
  if (dir.empty()) return {};
  fs::path p = ToPath(dir);
  std::error_code ec;
  if (fs::is_directory(p, ec)) return {};
  fs::path parent = p.parent_path();
  // A root is its own parent, which ends the recursion.
  if (!parent.empty() && parent != p) TT_TRY(MakeDirs(FromPath(parent)));
#ifdef _WIN32
  (void)mode;
  // False without an error means that something already has this name.
  if (fs::create_directory(p, ec)) return {};
  if (ec) return Fail("mkdir " + dir + ": " + ec.message());
  if (fs::is_directory(p, ec)) return {};
  return Fail("mkdir " + dir + ": " + ErrnoText(ENOTDIR));
#else
  if (::mkdir(p.c_str(), static_cast<mode_t>(mode)) == 0) return {};
  int err = errno;
  if (err == EEXIST) {
    if (fs::is_directory(p, ec)) return {};  // made meanwhile by someone else
    err = ENOTDIR;
  }
  return Fail("mkdir " + dir + ": " + ErrnoText(err));
#endif
}

Status RemoveTree(const std::string& path) {
  std::error_code ec;
  // A path that doesn't exist is no error, so removing twice succeeds.
  fs::remove_all(ToPath(path), ec);
  if (ec) return Fail("remove " + path + ": " + ec.message());
  return {};
}

Status SyncFile(const std::string& path) {
#ifdef _WIN32
  // _commit needs a descriptor open for writing.
  const int fd = OpenFd(path, _O_RDWR, 0);
#else
  const int fd = OpenFd(path, O_RDONLY, 0);
#endif
  if (fd < 0) return Fail("sync " + path + ": " + ErrnoText(errno));
  const int rc = SyncOrPass(fd);
  // Saved before CloseFd can change errno.
  const int err = errno;
  CloseFd(fd);
  if (rc != 0) return Fail("sync " + path + ": " + ErrnoText(err));
  return {};
}

Status SyncFolder(const std::string& folder) {
#ifdef _WIN32
  (void)folder;
  return {};
#else
  // On POSIX a new or renamed entry is sure to last only once its folder is synced too. "" stands
  // for the current folder.
  const int fd = OpenFd(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return Fail("sync " + folder + ": " + ErrnoText(errno));
  const int rc = SyncOrPass(fd);
  const int err = errno;
  CloseFd(fd);
  if (rc != 0) return Fail("sync " + folder + ": " + ErrnoText(err));
  return {};
#endif
}

}  // namespace tt::platform
