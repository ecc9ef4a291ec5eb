#include "update/backup.hpp"

#include <filesystem>
#include <string>
#include <system_error>

#include "installed/manifest.hpp"
#include "platform/file.hpp"
#include "platform/move_entry.hpp"
#include "platform/paths.hpp"

namespace tt::update {

namespace {

namespace fs = std::filesystem;

// Makes `folder` and points `path` at the entry of the same name there,
// also when this fails, so the caller always knows where to look. With
// `replaceOlder`, a folder of the same name already there (an earlier backup)
// goes first, as an earlier file backup is replaced by the rename.
Status prepareTarget(std::string& path, const std::string& folder, bool replaceOlder, std::string& from) {
  TT_TRY(platform::MakeDirs(folder));
  from = path;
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
  return {};
}

}  // namespace

Result<Kept> Backup(const Services& services, installed::Manifest& m) {
  std::string from;
  TT_TRY(prepareTarget(m.Path, services.settings.BackupPath, true, from));
  if (TT_TRY(platform::RenameOnOneDrive(from, m.Path))) return Kept::moved;
  TT_TRY(platform::CopyEntry(from, m.Path));
  return Kept::copied;
}

Status Restore(const Services& services, installed::Manifest& m) {
  std::string from;
  TT_TRY(prepareTarget(m.Path, services.settings.ModPath, false, from));
  return platform::MoveEntry(from, m.Path);
}

}  // namespace tt::update
