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

// Where Backup left the mod.
enum class Kept {
  moved,   // renamed into the backup folder: only there now
  copied,  // the backup folder is on another drive: a checked copy is there,
           // and the mod stays in the mods folder until its replacement is
           // in place, so that putting it back never needs a copy (nor room)
};

// The entry Backup put into the backup folder (across drives: the checked
// copy), so that Restore takes back only that, and how.
struct BackedUp {
  platform::EntryId id;
  Kept kept = Kept::moved;
};

// "the backup folder <folder> <why>" when another user could change what
// is in `folder` (platform::WhyNotOwnFolder): nothing is moved into or out of
// such a folder, since what is put back from it would be theirs.
Status CheckBackupFolder(const std::string& folder);

// Keeps the mod in BackupPath (made with its parents when missing, and
// refused by CheckBackupFolder): moved there, or on another drive copied
// there (platform::CopyEntry). m.Path names the backup afterwards, also when
// this fails. Keeping a mod onto itself (the backup folder is the mods
// folder) fails. An older backup of the same name is replaced, folder or
// file.
Result<BackedUp> Backup(const Services& services, installed::Manifest& m);

// Backup, and across drives the original removed once its copy is made
// (platform::RetireEntry): the mod leaves the mods folder for the backup
// folder, for a step that removes it rather than replaces it.
Status MoveToBackup(const Services& services, installed::Manifest& m);

// "<path> is not what the backup put there; it stays in the backup folder"
extern const Error ErrNotTheBackup;

// Moves a mod that Backup moved (Kept::moved) back into ModPath when m.Path
// is still the entry `made` (else ErrNotTheBackup, and nothing moves), from
// a backup folder that passes CheckBackupFolder; m.Path follows as for
// Backup.
Status Restore(const Services& services, installed::Manifest& m, const BackedUp& made);

}  // namespace tt::update
