#pragma once
// Keeping an installed mod safe while its replacement is fetched: moved into
// the backup folder first, and back into the mods folder when the
// replacement fails.

#include <string>

#include "base/error.hpp"
#include "installed/manifest.hpp"
#include "platform/entry_id.hpp"
#include "update/services.hpp"

namespace tt::update {

// The entry Backup put into the backup folder (across drives: the checked
// copy), so that Restore takes back only that.
struct BackedUp {
  platform::EntryId id;
};

// "the backup folder <folder> <why>" when another user could change what
// is in `folder` (platform::WhyNotOwnFolder): nothing is moved into or out of
// such a folder, since what is put back from it would be theirs.
Status CheckBackupFolder(const std::string& folder);

// Moves the mod into BackupPath (made with its parents when missing, and
// refused by CheckBackupFolder); m.Path names the new place afterwards, also
// when the move fails. Moving a mod onto itself (the backup folder is the
// mods folder) fails. An older backup of the same name is replaced, folder or
// file; across drives the mod is copied (platform/move_entry.hpp).
Result<BackedUp> Backup(const Services& services, installed::Manifest& m);

// "<path> is not what the backup put there; it stays in the backup folder"
extern const Error ErrNotTheBackup;

// Moves the mod back into ModPath when m.Path is still the entry `made`
// (else ErrNotTheBackup, and nothing moves), from a backup folder that passes
// CheckBackupFolder; m.Path follows as for Backup.
Status Restore(const Services& services, installed::Manifest& m, const BackedUp& made);

}  // namespace tt::update
