#pragma once
// The journal of replacements in progress, so that a run killed at any
// instant (kill -9, a crash, a power cut) is finished by the next start.
//
// Before a mod is moved (or, on another drive, copied) to the backup folder,
// one file is written durably into that folder, named
// ".tanglethorne-replace-XXXXXX.journal" (XXXXXX: random letters and
// digits), and removed once the mod is back or replaced.
// It is UTF-8 text, one "key value" line each, "\n" line ends:
//
//   tanglethorne replacement 1
//   mods <mods folder, absolute>
//   name <file or folder name of the mod being replaced, in the mods folder and in the backup folder>
//   mod <the mod's name as printed>
//   new <name the release file takes in the mods folder; empty when unknown>
//   new-existed <1 when something already had that name as the replacement began, else 0>
//   part <name prefix of the release download's temporary files in the mods folder>
//   end
//
// A journal that its run could not remove has its second line overwritten in
// place with "finished": the next start only removes it, and never takes the
// update it tells of for an interrupted one.
//
// Values escape "%" as "%25", line feed as "%0A" and carriage return as
// "%0D". Unknown keys are ignored. The file is written through a temporary
// one beside it (platform::AtomicFile); a run killed meanwhile leaves that
// one, named JournalTemporaryPrefix() + ..., so a journal without the last
// line "end" is none of ours to finish.
//
// A journal is an instruction to move and delete files, so only the player's
// own are obeyed: a regular file (not a link, not a FIFO) of this user's
// alone, in a backup folder of this user's alone, naming this run's mods
// folder, plain file names and the part prefix its new name gives. Any other
// is left where it is, with why (JournalRecord::Refused).

#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace tt::update {

struct JournalRecord {
  std::string JournalPath;  // the journal file itself
  std::string ModsFolder;
  std::string Name;
  std::string Mod;
  std::string NewName;
  bool NewExisted = false;
  std::string PartPrefix;
  bool Complete = false;  // false: cut short (the lines read so far are kept)
  bool Finished = false;  // its run ended, but could not remove it: only to be removed
  std::string Problem;    // why the file could not be read as a journal; "" when it could
  std::string Refused;    // why it is not obeyed, though it may read; "" when it may be
};

// Every journal in `backupFolder`, by file name: the unreadable ones with
// their Problem, the ones a run on `modsFolder` must not obey with why they
// are Refused. A missing folder (or a file in its place) has none; a folder
// that can't be listed is an error.
Result<std::vector<JournalRecord>> ListUnfinishedReplacements(const std::string& backupFolder,
                                                              const std::string& modsFolder);

// Why the journal `record`, read from a file of the player's own, is not to
// be obeyed by a run on `modsFolder`, or none when it may be: cut short,
// another mods folder, a name that is not one plain file name, or a part
// prefix that is not its new name's.
std::optional<std::string> WhyNotObeyed(const JournalRecord& record, const std::string& modsFolder);

// The start of the names of journals' temporary files.
std::string JournalTemporaryPrefix();

// Removes the journal file at `path`; when that fails, marks it finished and
// returns the error of the removal (with the marking's, should that fail too).
Status RemoveJournal(const std::string& path);

// Whether the journal's temporary file at `path` is one no run is writing
// now, and so can be deleted: it names `modsFolder`, whose lock the caller
// holds, or it is older than writing a journal could ever take. A run on
// another mods folder sharing the backup folder may be writing any other.
bool IsStaleJournalTemporary(const std::string& path, const std::string& modsFolder);

// The file's text for `record` (JournalPath is not part of it).
std::string FormatJournal(const JournalRecord& record);
// Reads a journal's text; a text that is not a journal is an error.
Result<JournalRecord> ParseJournal(const std::string& text);

// Held by one replacement, from before its backup to its end.
class ReplacementJournal {
 public:
  ReplacementJournal() = default;
  ReplacementJournal(const ReplacementJournal&) = delete;
  ReplacementJournal& operator=(const ReplacementJournal&) = delete;

  // Makes `backupFolder` (as the backup does, with the same errors) and
  // writes the record there durably: the replacement of the mod at `modPath`
  // by a release named `releaseFilename`.
  Status Begin(const std::string& backupFolder, const std::string& modPath, const std::string& modName,
               const std::string& releaseFilename);

  // Every mod is where it belongs (back, or replaced): the record goes. Not
  // called when putting a mod back failed, so the next start tries again.
  // A record that can't be removed is marked finished (see above), and the
  // error reads "remove <path>: <reason>".
  Status Finish();

 private:
  std::string path_;
};

}  // namespace tt::update
