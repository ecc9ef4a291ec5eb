#pragma once
// Putting a release in place of an installed mod, or beside the others when
// nothing is installed: Backup, Download, then Restore or Remove. The steps
// are reported to an observer, which is all a mode needs to tell the user.

#include <functional>

#include "base/error.hpp"
#include "installed/manifest.hpp"
#include "update/download.hpp"
#include "update/selection.hpp"
#include "update/services.hpp"

namespace tt::update {

// Every hook is called at most once, in the order written here.
class ReplaceObserver {
 public:
  virtual ~ReplaceObserver() = default;
  virtual void BackupFailed(const Error&) {}
  // The backup is made (or nothing was installed); the download starts.
  virtual void Downloading() {}
  virtual void Downloaded() {}
  virtual void DownloadFailed(const Error&) {}
  virtual void RestoreFailed(const Error&) {}
  // KeepBackup is off: the backup is about to go.
  virtual void Removing() {}
  virtual void Removed() {}
  virtual void RemoveFailed(const Error&) {}
};

// Replaces `installed` (nullptr: installs only) with the release of `u`. The
// installed mod is moved into BackupPath first; when the download fails it
// is moved back, when it succeeds its backup is deleted unless KeepBackup is
// set. With BackupPath on another drive the mod is copied there instead and
// stays in the mods folder until the new file is in place, then goes; when
// the download fails only the copy goes. Before the backup a journal of the
// replacement is written into BackupPath, and removed once the mod is back
// or replaced, so that a killed run is finished at the next start
// (recovery.hpp); a failure to write it is told as BackupFailed, as is a
// backup folder another user could change (CheckBackupFolder). Only what the
// backup put there is moved back; what is found in its place instead
// (ErrNotTheBackup) stays there, and the journal goes so that the next start
// does not put it back either. An interruption waits until the mod is back
// or replaced. Returns the first failure (backup, download, or the removal
// of the backup or of the old mod, the latter told as RemoveFailed also
// under KeepBackup); a failed restore is only reported.
Status Replace(const Services& services, installed::Manifest* installed, const Update& u,
               ReplaceObserver& observer);

// Where the download step gets the release file: fetched there and then, or
// ahead of time (DownloadAhead::Take).
using FetchStep = std::function<Result<FetchedRelease>()>;

// Replace with the file `fetch` gives: the download step only puts it in
// place. An interruption pending at that step fails it, as a download on the
// spot would.
Status Replace(const Services& services, installed::Manifest* installed, const Update& u,
               ReplaceObserver& observer, const FetchStep& fetch);

}  // namespace tt::update
