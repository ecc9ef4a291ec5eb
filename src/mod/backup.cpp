#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "config/settings.hpp"
#include "mod/manifest.hpp"
#include "platform/paths.hpp"

namespace tt::mod {

namespace {

namespace fs = std::filesystem;

// Creates `folder` and its missing parents with mode 0755 (before the umask).
// An existing folder is fine; an existing file in the way is an error.
Status makeFolders(const std::string& folder) {
  const fs::path path = platform::ToPath(folder);
  std::error_code ec;
  if (fs::is_directory(path, ec)) return {};
#ifdef _WIN32
  fs::create_directories(path, ec);
  if (ec) return Fail("mkdir " + folder + ": " + ec.message());
  return {};
#else
  const fs::path parent = path.parent_path();
  if (!parent.empty() && parent != path) TT_TRY(makeFolders(platform::FromPath(parent)));
  if (::mkdir(path.c_str(), 0755) != 0) {
    const int err = errno;
    if (err == EEXIST && fs::is_directory(path, ec)) return {};  // made meanwhile by someone else
    return Fail("mkdir " + folder + ": " + std::generic_category().message(err));
  }
  return {};
#endif
}

// Moves the mod at `path` into `folder`; `path` names the target afterwards,
// also when the move fails, so the caller always knows where to look.
Status moveInto(std::string& path, const std::string& folder) {
  TT_TRY(makeFolders(folder));
  const std::string from = path;
  path = platform::JoinPath(folder, platform::BaseName(from));
  std::error_code ec;
  // Moving a mod onto itself (backup folder = mods folder) would succeed, and
  // the later removal of the "backup" would then delete the mod.
  if (fs::equivalent(platform::ToPath(from), platform::ToPath(path), ec)) {
    return Fail("rename " + from + " " + path + ": source and target are the same file");
  }
  fs::rename(platform::ToPath(from), platform::ToPath(path), ec);
  if (ec) return Fail("rename " + from + " " + path + ": " + ec.message());
  return {};
}

}  // namespace

Status Manifest::Backup() { return moveInto(Path, config::Get().BackupPath); }

Status Manifest::Restore() { return moveInto(Path, config::Get().ModPath); }

}  // namespace tt::mod
