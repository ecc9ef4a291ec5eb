#pragma once
// The history of the runs that changed a mods folder, so that a run can be
// undone (rollback.hpp). One file for all the user's mods folders,
// <state folder>/Tanglethorne/history.jsonl: one JSON object per line, one
// line per run, in the order the runs were recorded:
//
//   {"id": "20270102T054700Z-k3x9qa", "started": "2027-01-02T05:47:00Z",
//    "kind": "update" | "import" | "install" (--add) | "rollback",
//    "mods_folder": "<absolute>", "backup_folder": "<absolute>",
//    "kept_backups": true | false,
//    "cut_short": true | false (a signal ended it during a replacement),
//    "undoes": "<id>" (rollback only), "rolled_back": "<id>" (rollback only,
//    once it put back every mod of that run),
//    "changes": [{"mod_id", "name", "old_version", "old_file",
//                 "new_version", "new_file", "backup", "ok", "error"}, ...]}
//
// Versions are in "v" form; file names are names in the mods folder. An
// install has null old_version and old_file, a removal (a rollback taking
// out what a run installed) null new_version and new_file; "backup" is the
// path of the kept old file, or null; "error" is null when "ok". Lines that
// can't be read are kept as they are and passed over.

#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "config/settings.hpp"
#include "installed/manifest.hpp"
#include "platform/interrupt.hpp"
#include "update/replace.hpp"
#include "update/selection.hpp"

namespace tt::update {

struct HistoryChange {
  std::string ModID;
  std::string Name;
  std::string OldVersion;  // "": nothing was installed
  std::string OldFile;
  std::string NewVersion;  // "": the mod was removed
  std::string NewFile;
  std::string Backup;  // the kept old file; "" when none
  bool Ok = false;
  std::string Error;
};

struct HistoryRun {
  std::string Id;
  std::string Started;  // UTC, ISO 8601
  std::string Kind;     // "update", "import", "install" or "rollback"
  std::string ModsFolder;
  std::string BackupFolder;
  bool KeptBackups = false;
  bool CutShort = false;
  std::string Undoes;      // a rollback: the run it undoes
  std::string RolledBack;  // a rollback that put back every mod of Undoes: its id
  std::vector<HistoryChange> Changes;
};

// The run as one line of the history, without the line break.
std::string FormatRun(const HistoryRun& run);
// One line of the history; an error when it is not a run.
Result<HistoryRun> ParseRun(std::string_view line);

// Past this size the history drops its oldest runs as it saves a new one.
inline constexpr std::size_t kHistoryKept = 16u << 20;

// Every run the history file at `path` holds, oldest first; a missing file
// holds none.
Result<std::vector<HistoryRun>> ReadHistory(const std::string& path);
// Puts `run` into the history file (made with its folder when missing), in
// place of the line with its id if there is one, else at the end: a
// temporary file, synced, renamed onto the history, the folder synced; all
// of it under the lock of <path>.lock, so that runs saving at once in other
// processes keep each other's records. The oldest runs are left out where
// the history would pass kHistoryKept.
Status SaveRun(const std::string& path, const HistoryRun& run);

// Whether the mods folder a run recorded is `modsFolder`: the same path, or
// the same folder named another way (through a link).
bool SameModsFolder(const std::string& recorded, const std::string& modsFolder);

// Whether a recorded rollback put back every mod of `run`.
bool IsRolledBack(const std::vector<HistoryRun>& history, const HistoryRun& run);

// The current time, UTC, as "2027-01-02T05:47:00Z".
std::string NowUtc();

// The record of the run in progress. Once something is recorded, the run is
// written to the history when this goes, and when an interruption ends the
// process while a replacement guard is held (marked cut short); Save writes
// it earlier, where a run may end without either (a prompt). A dry run
// changes nothing and so records nothing (but the import, which downloads
// even then, does). Nothing is written without a history file; a history
// that can't be written is one line on `err`, and the run goes on.
class RunHistory {
 public:
  RunHistory(const config::Settings& settings, std::string kind, std::ostream& err = std::cerr);
  ~RunHistory();
  RunHistory(const RunHistory&) = delete;
  RunHistory& operator=(const RunHistory&) = delete;

  HistoryRun& Run() { return run_; }
  void Add(HistoryChange change);
  // Written even with no change (a rollback that only marks its run).
  void WriteEvenEmpty() { always_ = true; }
  void Save();

  // Tells `inner` every step of one Replace and records its outcome: the
  // replacement of `installed` (nullptr: an install) by `u`. Made before
  // the Replace, which moves `installed`.
  class Tracker final : public ReplaceObserver {
   public:
    Tracker(RunHistory& history, const installed::Manifest* installed, const Update& u, ReplaceObserver& inner);
    void BackupFailed(const tt::Error& err) override;
    void Downloading() override { inner_.Downloading(); }
    void Downloaded() override;
    void DownloadFailed(const tt::Error& err) override;
    void RestoreFailed(const tt::Error& err) override;
    void Removing() override { inner_.Removing(); }
    void Removed() override { inner_.Removed(); }
    void JournalLeft(const tt::Error& err) override { inner_.JournalLeft(err); }
    void RemoveFailed(const tt::Error& err) override;

   private:
    void done(bool ok, const std::string& error);
    RunHistory& history_;
    const installed::Manifest* installed_;
    ReplaceObserver& inner_;
    HistoryChange change_;
    std::optional<std::size_t> recorded_;  // its place in Run().Changes
  };

 private:
  const config::Settings& settings_;
  std::ostream& err_;
  HistoryRun run_;
  bool always_ = false;
  bool dirty_ = false;
  bool broken_ = false;  // a save failed: said once, not tried again
  std::optional<platform::BeforeInterruptedExit> last_;
};

}  // namespace tt::update
