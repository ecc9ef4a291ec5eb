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
// folder on another drive), removes the hidden leftovers of
// that replacement (download and move temporaries), then the journal, unless
// putting back failed (`error` then says why).
Recovered FinishReplacement(const std::string& backupFolder, const JournalRecord& record, std::string& error);

// Finishes every journal in `backupFolder`, printing one line per mod:
//   ":: Restored <mod> from an interrupted update"
//   ":: Finished the interrupted update of <mod>; the old version stays in the backup folder"
//   ":: Could not restore <mod> from an interrupted update: <error>"
//   ":: Could not read an interrupted update's journal: <error>"
// A journal cut short while written, or its temporary file, is deleted
// without a word; nothing to recover prints nothing.
void RecoverInterruptedReplacements(const std::string& backupFolder, std::ostream& out);

}  // namespace tt::update
