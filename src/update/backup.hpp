#pragma once
// Keeping an installed mod safe while its replacement is fetched: moved into
// the backup folder first, and back into the mods folder when the
// replacement fails.

#include "base/error.hpp"
#include "installed/manifest.hpp"
#include "update/services.hpp"

namespace tt::update {

// Where Backup left the mod.
enum class Kept {
  moved,   // renamed into the backup folder: only there now
  copied,  // the backup folder is on another drive: a checked copy is there,
           // and the mod stays in the mods folder until its replacement is
           // in place, so that putting it back never needs a copy (nor room)
};

// Keeps the mod in BackupPath (made with its parents when missing): moved
// there, or on another drive copied there (platform::CopyEntry). m.Path
// names the backup afterwards, also when this fails. Keeping a mod onto
// itself (the backup folder is the mods folder) fails. An older backup of
// the same name is replaced, folder or file.
Result<Kept> Backup(const Services& services, installed::Manifest& m);

// Moves a mod that Backup moved back into ModPath; m.Path follows.
Status Restore(const Services& services, installed::Manifest& m);

}  // namespace tt::update
