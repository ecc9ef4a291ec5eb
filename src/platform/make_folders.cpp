/*
 * Creates a folder after its missing parents, recursing upwards until a level exists. For "a/b/c"
 * with nothing there, it makes "a", "a/b", then "a/b/c".
 */
#include "platform/make_folders.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/paths.hpp"

namespace tt::platform {

namespace fs = std::filesystem;

Status MakeFolders(const std::string& folder) {
  const fs::path path = ToPath(folder);
  std::error_code ec;
  if (fs::is_directory(path, ec)) return {};
#ifdef _WIN32
  fs::create_directories(path, ec);
  if (ec) return Fail("mkdir " + folder + ": " + ec.message());
  return {};
#else
  const fs::path parent = path.parent_path();
  // The recursion also stops at a relative path's first name, whose parent is empty, and at the
  // root, which is its own parent.
  if (!parent.empty() && parent != path) TT_TRY(MakeFolders(FromPath(parent)));
  if (::mkdir(path.c_str(), 0755) != 0) {
    // Saved first, because the is_directory call below may overwrite errno.
    const int err = errno;
    if (err == EEXIST && fs::is_directory(path, ec)) return {};  // made meanwhile by someone else
    return Fail("mkdir " + folder + ": " + std::generic_category().message(err));
  }
  return {};
#endif
}

}  // namespace tt::platform
