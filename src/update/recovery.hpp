#pragma once
// Finishing, at the next start, the replacements a killed run left
// unfinished (see replace_journal.hpp).

#include <iosfwd>
#include <string>

#include "update/replace_journal.hpp"

namespace tt::update {

// What finishing one journal did.
enum class Recovered {
  Nothing,   // the mod was in the mods folder; only leftovers went
  Restored,  // the mod was only in the backup folder and is back
  Updated,   // the new release was in place: the old mod stays in the backup folder only
  Failed,    // putting the mod back failed; the journal stays for the next start
};

// Finishes one complete journal of `backupFolder`: puts the mod back when it
// is missing from the mods folder but sits in the backup folder (unless the
// new release had already taken its name), removes the old mod when the new
// release is in place beside it and its copy in the backup folder (a backup
// folder on another drive), and removes the hidden leftovers of that
// replacement (download and move temporaries). The journal is the caller's
// to remove, unless putting back failed (`error` then says why).
Recovered FinishReplacement(const std::string& backupFolder, const JournalRecord& record, std::string& error);

// Finishes every journal in `backupFolder` that a run on `modsFolder` may
// obey (replace_journal.hpp), printing one line per mod on `out`; to be
// called only under the mods folder's FolderLock, so that no other run is
// in the middle of one of them:
//   ":: Restored <mod> from an interrupted update"
//   ":: Finished the interrupted update of <mod>; the old version stays in the backup folder"
//   ":: Could not restore <mod> from an interrupted update: <error>"
//   ":: Could not read an interrupted update's journal: <error>"
//   ":: Could not remove a finished update's journal: <error>"
// (a journal marked finished is only removed),
// and one line on `err` for each journal it does not obey, which stays where
// it is:
//   "Not obeying the journal <path>: <why>"
// A journal's temporary file that no run is writing (IsStaleJournalTemporary)
// is deleted without a word (in a backup folder of the user's alone); nothing
// to recover prints nothing.
void RecoverInterruptedReplacements(const std::string& modsFolder, const std::string& backupFolder,
                                    std::ostream& out, std::ostream& err);

}  // namespace tt::update
