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
  // The last step, whatever came before: a journal left behind is told, and
  // is the result when nothing else failed.
  auto finish = [&](Status st) -> Status {
    Status removed = journal.Finish();
    if (removed) return st;
    observer.JournalLeft(removed.error());
    return st ? removed : st;
  };
  BackedUp backedUp;
  if (installed != nullptr) {
    Status st = journal.Begin(services.settings.BackupPath, installed->Path, installed->Name, u.Filename);
    if (st) {
      Result<BackedUp> made = Backup(services, *installed);
      if (made) backedUp = *made;
      else st = Fail(made.error());
    }
    if (!st) {
      observer.BackupFailed(st.error());
      return finish(st);
    }
  }
  observer.Downloading();
  if (Status st = putInPlace(fetch); !st) {
    observer.DownloadFailed(st.error());
    if (installed == nullptr) return st;
    // A mod that could not be put back keeps its journal: the next start
    // tries again.
    Status back = Restore(services, *installed, backedUp);
    if (!back) observer.RestoreFailed(back.error());
    // Not what the backup put there: the next start must not put it back either.
    if (back || Is(back.error(), ErrNotTheBackup)) return finish(st);
    return st;
  }
  observer.Downloaded();
  if (installed == nullptr || services.settings.KeepBackup) return finish({});
  observer.Removing();
  Status removed = platform::RemoveTree(installed->Path);
  if (!removed) {
    observer.RemoveFailed(removed.error());
    return finish(removed);
  }
  observer.Removed();
  return finish({});
}

}  // namespace tt::update
