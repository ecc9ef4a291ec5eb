#include "update/replace.hpp"

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/file.hpp"
#include "platform/interrupt.hpp"
#include "platform/move_entry.hpp"
#include "platform/paths.hpp"
#include "update/backup.hpp"
#include "update/download.hpp"
#include "update/replace_journal.hpp"

namespace tt::update {

namespace {

// Puts the release in place; gives where.
Result<std::string> putInPlace(const FetchStep& fetch) {
  if (platform::InterruptRequested()) return Fail(platform::ErrInterrupted);
  FetchedRelease fetched = TT_TRY(fetch());
  std::string target = fetched.Target();
  TT_TRY(fetched.PutInPlace());
  return target;
}

// Removes the mod left in the mods folder while its copy was made, unless
// the new file took its very name (or, where names ignore case, the same
// name in other letters).
Status retireOriginal(const std::string& original, const std::string& placed) {
  std::error_code ec;
  if (std::filesystem::equivalent(platform::ToPath(original), platform::ToPath(placed), ec)) return {};
  return platform::RetireEntry(original);
}

}  // namespace

Status Replace(const Services& services, installed::Manifest* installed, const Update& u,
               ReplaceObserver& observer) {
  return Replace(services, installed, u, observer, [&] { return Fetch(services, u); });
}

Status Replace(const Services& services, installed::Manifest* installed, const Update& u,
               ReplaceObserver& observer, const FetchStep& fetch) {
  platform::ReplacementGuard guard;
  ReplacementJournal journal;
  BackedUp backedUp;
  std::string original;  // with Kept::copied: the mod, still in the mods folder
  if (installed != nullptr) {
    Status st = journal.Begin(services.settings.BackupPath, installed->Path, installed->Name, u.Filename);
    if (st) {
      original = installed->Path;
      Result<BackedUp> made = Backup(services, *installed);
      if (made) backedUp = *made;
      else st = Fail(made.error());
      if (!st) journal.Finish();
    }
    if (!st) {
      observer.BackupFailed(st.error());
      return st;
    }
  }
  const bool copied = installed != nullptr && backedUp.kept == Kept::copied;
  observer.Downloading();
  Result<std::string> placed = putInPlace(fetch);
  if (!placed) {
    observer.DownloadFailed(placed.error());
    if (copied) {
      // The mod never left the mods folder: only the copy goes.
      (void)platform::RemoveTree(installed->Path);
      installed->Path = original;
      journal.Finish();
    } else if (installed != nullptr) {
      // A mod that could not be put back keeps its journal: the next start
      // tries again.
      Status back = Restore(services, *installed, backedUp);
      if (!back) observer.RestoreFailed(back.error());
      // Not what the backup put there: the next start must not put it back either.
      if (back || Is(back.error(), ErrNotTheBackup)) journal.Finish();
    }
    return Status(std::unexpected(placed.error()));
  }
  observer.Downloaded();
  if (installed == nullptr) {
    journal.Finish();
    return {};
  }
  Status retired = copied ? retireOriginal(original, *placed) : Status();
  if (services.settings.KeepBackup) {
    journal.Finish();
    if (!retired) {
      observer.Removing();
      observer.RemoveFailed(retired.error());
    }
    return retired;
  }
  observer.Removing();
  Status removed = platform::RemoveTree(installed->Path);
  journal.Finish();
  if (!retired) removed = retired;
  if (!removed) {
    observer.RemoveFailed(removed.error());
    return removed;
  }
  observer.Removed();
  return {};
}

}  // namespace tt::update
