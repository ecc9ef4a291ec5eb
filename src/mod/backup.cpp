#include <filesystem>
#include <string>
#include <system_error>

#include "config/settings.hpp"
#include "mod/manifest.hpp"
#include "platform/make_folders.hpp"
#include "platform/move_entry.hpp"
#include "platform/paths.hpp"

namespace tt::mod {

namespace {

namespace fs = std::filesystem;

// Moves the mod at `path` into `folder`; `path` names the target afterwards,
// also when the move fails, so the caller always knows where to look. With
// `replaceOlder`, a folder of the same name already there (an earlier backup)
// goes first, as an earlier file backup is replaced by the rename.
Status moveInto(std::string& path, const std::string& folder, bool replaceOlder) {
  TT_TRY(platform::MakeFolders(folder));
  const std::string from = path;
  path = platform::JoinPath(folder, platform::BaseName(from));
  std::error_code ec;
  // Moving a mod onto itself (backup folder = mods folder) would succeed, and
  // the later removal of the "backup" would then delete the mod.
  if (fs::equivalent(platform::ToPath(from), platform::ToPath(path), ec)) {
    return Fail("rename " + from + " " + path + ": source and target are the same file");
  }
  // A file onto a file is replaced by the rename itself; a folder on either
  // side can't be.
  const auto there = fs::symlink_status(platform::ToPath(path), ec);
  if (replaceOlder && fs::exists(there) &&
      (fs::is_directory(there) || fs::is_directory(fs::symlink_status(platform::ToPath(from), ec)))) {
    fs::remove_all(platform::ToPath(path), ec);
    if (ec) return Fail("remove " + path + ": " + ec.message());
  }
  return platform::MoveEntry(from, path);
}

}  // namespace

Status Manifest::Backup() { return moveInto(Path, config::Get().BackupPath, true); }

Status Manifest::Restore() { return moveInto(Path, config::Get().ModPath, false); }

}  // namespace tt::mod
