#include "update/replace.hpp"

#include "platform/file.hpp"
#include "platform/interrupt.hpp"
#include "update/backup.hpp"
#include "update/download.hpp"

namespace tt::update {

Status Replace(const Services& services, installed::Manifest* installed, const Update& u,
               ReplaceObserver& observer) {
  platform::ReplacementGuard guard;
  if (installed != nullptr) {
    if (Status st = Backup(services, *installed); !st) {
      observer.BackupFailed(st.error());
      return st;
    }
  }
  observer.Downloading();
  if (Status st = Download(services, u); !st) {
    observer.DownloadFailed(st.error());
    if (installed != nullptr) {
      if (Status back = Restore(services, *installed); !back) observer.RestoreFailed(back.error());
    }
    return st;
  }
  observer.Downloaded();
  if (installed == nullptr || services.settings.KeepBackup) return {};
  observer.Removing();
  if (Status st = platform::RemoveTree(installed->Path); !st) {
    observer.RemoveFailed(st.error());
    return st;
  }
  observer.Removed();
  return {};
}

}  // namespace tt::update
