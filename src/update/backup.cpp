#include "update/backup.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "installed/manifest.hpp"
#include "platform/file.hpp"
#include "platform/move_entry.hpp"
#include "platform/ownership.hpp"
#include "platform/paths.hpp"

namespace tt::update {

namespace {

namespace fs = std::filesystem;

// Makes `folder` and points `path` at the entry of the same name there,
// also when this fails, so the caller always knows where to look; `from`
// is where it was. With `replaceOlder`, a folder of the same name already
// there (an earlier backup) goes first, as an earlier file backup is
// replaced by the rename.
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

// Moves the mod at `path` into `folder`, `path` following.
Status moveInto(std::string& path, const std::string& folder, bool replaceOlder) {
  std::string from;
  TT_TRY(prepareTarget(path, folder, replaceOlder, from));
  return platform::MoveEntry(from, path);
}

}  // namespace

const Error ErrNotTheBackup("not what the backup put there; it stays in the backup folder");

Status CheckBackupFolder(const std::string& folder) {
  if (std::optional<std::string> why = platform::WhyNotOwnFolder(folder)) {
    return Fail("the backup folder " + folder + " " + *why);
  }
  return {};
}

Result<BackedUp> Backup(const Services& services, installed::Manifest& m) {
  const std::string& folder = services.settings.BackupPath;
  TT_TRY(platform::MakeDirs(folder));
  TT_TRY(CheckBackupFolder(folder));
  std::string from;
  TT_TRY(prepareTarget(m.Path, folder, true, from));
  const Kept kept = TT_TRY(platform::RenameOnOneDrive(from, m.Path)) ? Kept::moved : Kept::copied;
  if (kept == Kept::copied) TT_TRY(platform::CopyEntry(from, m.Path));
  // The folder is this user's alone: what is there now is what was moved.
  Result<platform::EntryId> id = platform::IdOf(m.Path);
  if (!id) {
    // A backup that Restore would not take back is no backup.
    if (kept == Kept::moved) {
      (void)moveInto(m.Path, services.settings.ModPath, false);
    } else {
      (void)platform::RemoveTree(m.Path);
      m.Path = from;
    }
    return Fail(id.error());
  }
  return BackedUp{*id, kept};
}

Status MoveToBackup(const Services& services, installed::Manifest& m) {
  const std::string from = m.Path;
  const BackedUp made = TT_TRY(Backup(services, m));
  if (made.kept == Kept::copied) TT_TRY(platform::RetireEntry(from));
  return {};
}

Status Restore(const Services& services, installed::Manifest& m, const BackedUp& made) {
  TT_TRY(CheckBackupFolder(platform::FromPath(platform::ToPath(m.Path).parent_path())));
  Result<platform::EntryId> there = platform::IdOf(m.Path);
  if (!there || !(*there == made.id)) return FailWrap(m.Path + " is ", ErrNotTheBackup);
  return moveInto(m.Path, services.settings.ModPath, false);
}

}  // namespace tt::update
