#pragma once
// Undoing a recorded run (run_history.hpp): each change it made, newest
// first, judged against the mods folder as it is now, and put back through
// the same Replace as an update, so a rollback cut short loses nothing.

#include <string>
#include <vector>

#include "base/error.hpp"
#include "installed/manifest.hpp"
#include "update/replace.hpp"
#include "update/run_history.hpp"
#include "update/services.hpp"

namespace tt::update {

enum class UndoKind {
  put_back,  // the run's file is still there: the old version goes back in its place
  remove,    // the run installed it where nothing was: it goes
  already,   // the folder is as before the run for this mod
  changed,   // changed since the run: left as it is
};

struct UndoStep {
  const HistoryChange* change = nullptr;
  UndoKind kind = UndoKind::changed;
  std::string why;         // changed: why it is left as it is
  std::string fromBackup;  // put_back: the kept old file; "" when it is downloaded
  installed::Manifest current;  // put_back, remove: the mod the run put there
};

// The newest run for `modsFolder` that changed a mod and is not rolled back
// yet; rollbacks themselves are never undone. nullptr when there is none.
const HistoryRun* NewestToUndo(const std::vector<HistoryRun>& history, const std::string& modsFolder);

// What undoing `run` would do now: one step for each mod it replaced or
// installed, newest change first. The run's file counts as still there when
// it has the same name and reads as the same mod id at the new version; the
// kept backup is used when it still reads as the mod id at the old version
// (and is a file, in a folder of the user's alone: CheckBackupFolder; a
// folder mod comes back as its release file).
std::vector<UndoStep> PlanUndo(const HistoryRun& run);

// Carries out a put_back or remove step, told to `observer` (for put_back,
// the Replace hooks) and recorded in `history`. The old version comes from
// the kept backup, else exactly that version from the mod database, and
// takes its old file name (a downloaded one only when that name has the
// release file's extension: a folder mod's name has none).
Status Undo(const Services& services, UndoStep& step, RunHistory& history, ReplaceObserver& observer);

}  // namespace tt::update
