/*
 * Decides which modes need the mods folder lock, and takes that lock, turning a refusal into a
 * message that names the folder.
 */
#include "modes/mods_folder_lock.hpp"

#include "platform/file.hpp"

namespace tt::modes {

bool ChangesModsFolder(config::Mode mode, const config::Settings& settings) {
  switch (mode) {
    case config::Mode::Simple:
    case config::Mode::Interactive:
    case config::Mode::Add:
    case config::Mode::Rollback:
      return !settings.DryRun;
    case config::Mode::Import:
      // The import downloads even in a dry run.
      return true;
    // Modes not listed above run without the lock, so a new mode that writes to the folder must be
    // added there.
    default:
      return false;
  }
}

Result<platform::FolderLock> LockModsFolder(const std::string& folder, bool make) {
  if (make) (void)platform::MakeDirs(folder);
  auto lock = platform::FolderLock::Acquire(folder);
  if (lock) return lock;
  if (Is(lock.error(), platform::ErrFolderInUse)) {
    std::string line = "the mods folder " + folder + " is in use by another Tanglethorne";
    // Asked only after the refusal, so the holder may be gone by now; the line then names no
    // process.
    if (auto holder = platform::FolderLock::HeldByAnother(folder); holder && holder->pid)
      line += " (process " + std::to_string(*holder->pid) + ")";
    return Fail(line);
  }
  return FailWrap("the mods folder " + folder + " can't be locked: ", lock.error());
}

}  // namespace tt::modes
