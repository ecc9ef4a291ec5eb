#include "update/recovery.hpp"

#include <filesystem>
#include <ostream>
#include <system_error>
#include <vector>

#include "platform/interrupt.hpp"
#include "platform/folders.hpp"
#include "platform/move_entry.hpp"
#include "platform/ownership.hpp"
#include "platform/paths.hpp"
#include "platform/terminal_filter.hpp"

namespace tt::update {

namespace {

namespace fs = std::filesystem;

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(platform::ToPath(path), ec));
}

// Deletes the entries of `folder` whose names start with one of `prefixes`.
void removeLeftovers(const std::string& folder, const std::vector<std::string>& prefixes) {
  std::error_code ec;
  std::vector<fs::path> doomed;
  for (fs::directory_iterator it(platform::ToPath(folder), ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = platform::FromPath(it->path().filename());
    for (const std::string& p : prefixes) {
      if (!p.empty() && name.starts_with(p)) doomed.push_back(it->path());
    }
  }
  for (const fs::path& p : doomed) fs::remove_all(p, ec);
}

// Another mods folder's run may be writing its journal into the same
// backup folder right now: only the temporaries no run is writing go.
void removeStaleJournalTemporaries(const std::string& backupFolder, const std::string& modsFolder) {
  std::error_code ec;
  std::vector<fs::path> doomed;
  const std::string prefix = JournalTemporaryPrefix();
  for (fs::directory_iterator it(platform::ToPath(backupFolder), ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    if (platform::FromPath(it->path().filename()).starts_with(prefix) &&
        IsStaleJournalTemporary(platform::FromPath(it->path()), modsFolder))
      doomed.push_back(it->path());
  }
  for (const fs::path& p : doomed) fs::remove_all(p, ec);
}

}  // namespace

Recovered FinishReplacement(const std::string& backupFolder, const JournalRecord& r, std::string& error) {
  const std::string old = platform::JoinPath(r.ModsFolder, r.Name);
  const std::string backup = platform::JoinPath(backupFolder, r.Name);
  Recovered done = Recovered::Nothing;
  // A name taken during the replacement can only be the new release's.
  const std::string placed = platform::JoinPath(r.ModsFolder, r.NewName);
  const bool replaced = !r.NewName.empty() && r.NewName != r.Name && !r.NewExisted && Exists(placed);
  std::error_code ec;
  if (replaced && Exists(old) && Exists(backup) &&
      !fs::equivalent(platform::ToPath(old), platform::ToPath(placed), ec)) {
    // With the backup folder on another drive the old mod stays until its
    // new file is in place, and its copy is whole before that: only its
    // removal was left to do.
    if (Status gone = platform::RetireEntry(old); !gone) {
      error = gone.error().Text();
      return Recovered::Failed;
    }
    done = Recovered::Updated;
  } else if (!Exists(old) && Exists(backup)) {
    if (replaced) {
      done = Recovered::Updated;
    } else {
      Status back = platform::MakeDirs(r.ModsFolder);
      if (back) back = platform::MoveEntry(backup, old);
      if (!back) {
        error = back.error().Text();
        return Recovered::Failed;
      }
      done = Recovered::Restored;
    }
  }
  removeLeftovers(r.ModsFolder, {r.PartPrefix, platform::CopyLeftoverPrefix(r.Name),
                                 platform::RemovalLeftoverPrefix(r.Name)});
  removeLeftovers(backupFolder, {platform::CopyLeftoverPrefix(r.Name), platform::RemovalLeftoverPrefix(r.Name)});
  return done;
}

void RecoverInterruptedReplacements(const std::string& modsFolder, const std::string& backupFolder,
                                    std::ostream& out, std::ostream& err) {
  if (!platform::WhyNotOwnFolder(backupFolder)) removeStaleJournalTemporaries(backupFolder, modsFolder);
  Result<std::vector<JournalRecord>> journals = ListUnfinishedReplacements(backupFolder, modsFolder);
  // A backup folder that can't be listed is reported by the backup itself.
  if (!journals || journals->empty()) return;
  // An interruption waits until each mod is back.
  platform::ReplacementGuard guard;
  auto removeJournal = [&](const JournalRecord& r) {
    if (Status removed = RemoveJournal(r.JournalPath); !removed) {
      out << ":: Could not remove a finished update's journal: " << removed.error().Text() << "\n";
    }
  };
  for (const JournalRecord& r : *journals) {
    if (r.Finished && r.Refused.empty()) {
      removeJournal(r);
      continue;
    }
    if (!r.Problem.empty()) {
      out << ":: Could not read an interrupted update's journal: " << platform::OneLine(r.Problem) << "\n";
      continue;
    }
    if (!r.Refused.empty()) {
      // The names come from whoever wrote the file.
      err << platform::OneLine("Not obeying the journal " + r.JournalPath + ": " + r.Refused) << "\n"
          << std::flush;
      continue;
    }
    std::string error;
    const Recovered done = FinishReplacement(backupFolder, r, error);
    switch (done) {
      case Recovered::Nothing:
        break;
      case Recovered::Restored:
        out << ":: Restored " << platform::OneLine(r.Mod) << " from an interrupted update\n";
        break;
      case Recovered::Updated:
        out << ":: Finished the interrupted update of " << platform::OneLine(r.Mod)
            << "; the old version stays in the backup folder\n";
        break;
      case Recovered::Failed:
        out << ":: Could not restore " << platform::OneLine(r.Mod)
            << " from an interrupted update: " << platform::OneLine(error) << "\n";
        break;
    }
    if (done != Recovered::Failed) removeJournal(r);
  }
  out.flush();
}

}  // namespace tt::update
