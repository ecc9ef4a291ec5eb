#pragma once
// Keeping an installed mod safe while its replacement is fetched: moved into
// the backup folder first, and back into the mods folder when the
// replacement fails.

#include "base/error.hpp"
#include "installed/manifest.hpp"
#include "update/services.hpp"

namespace tt::update {

// Moves the mod into BackupPath (made with its parents when missing);
// m.Path names the new place afterwards, also when the move fails. Moving a
// mod onto itself (the backup folder is the mods folder) fails. An older
// backup of the same name is replaced, folder or file; across drives the mod
// is copied (platform/move_entry.hpp).
Status Backup(const Services& services, installed::Manifest& m);

// Moves the mod back into ModPath; m.Path follows as for Backup.
Status Restore(const Services& services, installed::Manifest& m);

}  // namespace tt::update
