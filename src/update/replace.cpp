#include "update/replace.hpp"

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/folders.hpp"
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
  // The last step, whatever came before: a journal left behind is told, and
  // is the result when nothing else failed.
  auto finish = [&](Status st) -> Status {
    Status removed = journal.Finish();
    if (removed) return st;
    observer.JournalLeft(removed.error());
    return st ? removed : st;
  };
  BackedUp backedUp;
  std::string original;  // with Kept::Copied: the mod, still in the mods folder
  if (installed != nullptr) {
    Status st = journal.Begin(services.Settings.BackupPath, installed->Path, installed->Name, u.Filename);
    if (st) {
      original = installed->Path;
      Result<BackedUp> made = Backup(services, *installed);
      if (made) backedUp = *made;
      else st = Fail(made.error());
    }
    if (!st) {
      observer.BackupFailed(st.error());
      return finish(st);
    }
  }
  const bool copied = installed != nullptr && backedUp.Kept == Kept::Copied;
  observer.Downloading();
  Result<std::string> placed = putInPlace(fetch);
  if (!placed) {
    observer.DownloadFailed(placed.error());
    const Status failed(std::unexpected(placed.error()));
    if (copied) {
      // The mod never left the mods folder: only the copy goes, and a copy
      // that stays behind in the backup folder harms nothing.
      (void)platform::RemoveTree(installed->Path);
      installed->Path = original;
      return finish(failed);
    }
    if (installed != nullptr) {
      // A mod that could not be put back keeps its journal: the next start
      // tries again.
      Status back = Restore(services, *installed, backedUp);
      if (!back) observer.RestoreFailed(back.error());
      // Not what the backup put there: the next start must not put it back either.
      if (back || Is(back.error(), ErrNotTheBackup)) return finish(failed);
    }
    return failed;
  }
  observer.Downloaded();
  if (installed == nullptr) return finish({});
  Status retired = copied ? retireOriginal(original, *placed) : Status();
  if (services.Settings.KeepBackup) {
    if (!retired) {
      observer.Removing();
      observer.RemoveFailed(retired.error());
    }
    return finish(retired);
  }
  observer.Removing();
  Status removed = platform::RemoveTree(installed->Path);
  if (!retired) removed = retired;
  if (!removed) {
    observer.RemoveFailed(removed.error());
    return finish(removed);
  }
  observer.Removed();
  return finish({});
}

}  // namespace tt::update
