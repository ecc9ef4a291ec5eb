#include "update/replace.hpp"

#include "platform/file.hpp"
#include "platform/interrupt.hpp"
#include "update/backup.hpp"
#include "update/download.hpp"
#include "update/replace_journal.hpp"

namespace tt::update {

namespace {

Status putInPlace(const FetchStep& fetch) {
  if (platform::InterruptRequested()) return Fail(platform::ErrInterrupted);
  FetchedRelease fetched = TT_TRY(fetch());
  return fetched.PutInPlace();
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
  if (installed != nullptr) {
    Status st = journal.Begin(services.settings.BackupPath, installed->Path, installed->Name, u.Filename);
    if (st) {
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
  observer.Downloading();
  if (Status st = putInPlace(fetch); !st) {
    observer.DownloadFailed(st.error());
    if (installed != nullptr) {
      // A mod that could not be put back keeps its journal: the next start
      // tries again.
      Status back = Restore(services, *installed, backedUp);
      if (!back) observer.RestoreFailed(back.error());
      // Not what the backup put there: the next start must not put it back either.
      if (back || Is(back.error(), ErrNotTheBackup)) journal.Finish();
    }
    return st;
  }
  observer.Downloaded();
  if (installed == nullptr || services.settings.KeepBackup) {
    journal.Finish();
    return {};
  }
  observer.Removing();
  Status removed = platform::RemoveTree(installed->Path);
  journal.Finish();
  if (!removed) {
    observer.RemoveFailed(removed.error());
    return removed;
  }
  observer.Removed();
  return {};
}

}  // namespace tt::update
