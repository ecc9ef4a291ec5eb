#include "update/rollback.hpp"

#include <filesystem>
#include <optional>
#include <system_error>

#include "base/ascii.hpp"
#include "installed/discovery.hpp"
#include "platform/folders.hpp"
#include "platform/interrupt.hpp"
#include "platform/paths.hpp"
#include "update/backup.hpp"
#include "update/download.hpp"
#include "update/selection.hpp"
#include "update/stored_name.hpp"

namespace tt::update {

namespace {

namespace fs = std::filesystem;

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(platform::ToPath(path), ec));
}

bool isFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(fs::status(platform::ToPath(path), ec));
}

// The mod at `path` when it reads as `modID` at `version`.
std::optional<installed::Manifest> modAt(const std::string& path, const std::string& modID,
                                         const std::string& version) {
  if (!exists(path)) return std::nullopt;
  std::optional<installed::Manifest> m = installed::ReadModAt(path);
  if (!m || m->Error || m->ModID != modID || m->Version.String() != version) return std::nullopt;
  return m;
}

// Why the run's file no longer counts as the one it put there.
std::string whyChanged(const std::string& path, const HistoryChange& c) {
  if (!exists(path)) return c.NewFile + " is gone";
  std::optional<installed::Manifest> m = installed::ReadModAt(path);
  if (!m || m->Error || m->ModID != c.ModID) return c.NewFile + " is no longer this mod";
  return "now " + m->Version.String();
}

// Whether the two names end in the same extension (case ignored).
bool sameKind(const std::string& a, const std::string& b) {
  const auto ext = [](const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : base::AsciiLowered(name.substr(dot));
  };
  return ext(a) == ext(b);
}

}  // namespace

const HistoryRun* NewestToUndo(const std::vector<HistoryRun>& history, const std::string& modsFolder) {
  for (auto it = history.rbegin(); it != history.rend(); ++it) {
    if (!SameModsFolder(it->ModsFolder, modsFolder) || it->Kind == "rollback" || IsRolledBack(history, *it)) continue;
    for (const HistoryChange& c : it->Changes) {
      if (c.Ok) return &*it;
    }
  }
  return nullptr;
}

std::vector<UndoStep> PlanUndo(const HistoryRun& run) {
  std::vector<UndoStep> steps;
  for (auto it = run.Changes.rbegin(); it != run.Changes.rend(); ++it) {
    const HistoryChange& c = *it;
    if (!c.Ok) continue;
    UndoStep step;
    step.Change = &c;
    const std::string now = platform::JoinPath(run.ModsFolder, c.NewFile);
    std::optional<installed::Manifest> current = modAt(now, c.ModID, c.NewVersion);
    const bool installed = c.OldFile.empty();
    if (!current) {
      const bool oldBack =
          installed ? !exists(now) : modAt(platform::JoinPath(run.ModsFolder, c.OldFile), c.ModID, c.OldVersion).has_value();
      if (oldBack) {
        step.Kind = UndoKind::Already;
      } else {
        step.Kind = UndoKind::Changed;
        step.Why = whyChanged(now, c);
      }
    } else if (installed) {
      step.Kind = UndoKind::Remove;
      step.Current = std::move(*current);
    } else if (c.OldVersion.empty()) {
      // An install over a file of the same name: what it replaced was never read.
      step.Kind = UndoKind::Changed;
      step.Why = "the file it replaced is not known";
    } else {
      step.Kind = UndoKind::PutBack;
      // A folder can't be put in place as a release file is, and a file in
      // a folder another user could change may be theirs: the old version
      // is downloaded then too.
      if (!c.Backup.empty() && !isFolder(c.Backup) &&
          CheckBackupFolder(platform::FromPath(platform::ToPath(c.Backup).parent_path())) &&
          modAt(c.Backup, c.ModID, c.OldVersion)) {
        step.FromBackup = c.Backup;
      }
      step.Current = std::move(*current);
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

Status Undo(const Services& services, UndoStep& step, RunHistory& history, ReplaceObserver& observer) {
  const HistoryChange& c = *step.Change;
  if (step.Kind == UndoKind::Remove) {
    platform::ReplacementGuard guard;
    HistoryChange record{.ModID = c.ModID,
                         .Name = c.Name,
                         .OldVersion = c.NewVersion,
                         .OldFile = c.NewFile,
                         .NewVersion = {},
                         .NewFile = {},
                         .Backup = {},
                         .Ok = false,
                         .Error = {}};
    Status st;
    if (services.Settings.KeepBackup) {
      st = MoveToBackup(services, step.Current);
    } else {
      st = platform::RemoveTree(step.Current.Path);
    }
    record.Ok = st.has_value();
    if (!st) record.Error = st.error().Text();
    else if (services.Settings.KeepBackup) {
      std::error_code ec;
      const fs::path abs = fs::absolute(platform::ToPath(step.Current.Path), ec);
      record.Backup = ec ? step.Current.Path : platform::FromPath(abs.lexically_normal());
    }
    history.Add(std::move(record));
    return st;
  }
  Update u;
  if (step.FromBackup.empty()) {
    UpdateOutcome found = UpdateFromString(services, c.ModID + "@" + c.OldVersion);
    if (found.Error) {
      HistoryChange record{.ModID = c.ModID,
                           .Name = c.Name,
                           .OldVersion = c.NewVersion,
                           .OldFile = c.NewFile,
                           .NewVersion = c.OldVersion,
                           .NewFile = c.OldFile,
                           .Backup = {},
                           .Ok = false,
                           .Error = found.Error->Text()};
      history.Add(std::move(record));
      observer.BackupFailed(*found.Error);
      return Fail(*found.Error);
    }
    u = std::move(found.Update);
  } else {
    u.Name = c.Name;
    u.Version = base::SemVer(c.OldVersion);
    u.ModID = c.ModID;
  }
  // The old version goes back under its old name, whatever the database
  // calls the file now; but a mod that was a folder comes back as the
  // release file it is, which the game reads only under a name of its kind.
  if (step.FromBackup.empty()) {
    Result<std::string> release = StoredName(u.Filename);
    if (!release || sameKind(*release, c.OldFile)) u.Filename = c.OldFile;
  } else {
    u.Filename = c.OldFile;
  }
  RunHistory::Tracker tracker(history, &step.Current, u, observer);
  if (step.FromBackup.empty()) return Replace(services, &step.Current, u, tracker);
  // Copied before Replace moves the newer file into the backup folder, where
  // it may take the same name.
  platform::ReplacementGuard guard;
  std::optional<Result<FetchedRelease>> copied = CopyRelease(services, step.FromBackup, c.OldFile, c.ModID, u.Version);
  return Replace(services, &step.Current, u, tracker, [&] { return std::move(*copied); });
}

}  // namespace tt::update
