#pragma once
// The doctor: reads the mods folder and prints what would trouble the game.

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "installed/doctor_checks.hpp"
#include "json/output.hpp"
#include "platform/folder_lock.hpp"
#include "update/replace_journal.hpp"

namespace tt::modes {

// Who holds the lock of a mods folder, when another process does.
using LockHolderOf = std::function<std::optional<platform::FolderLock::Holder>(const std::string& modsFolder)>;

// One problem per journal of a replacement a killed run left unfinished (in
// the backup folder), which the next update or import finishes, and per
// journal no update obeys (named, with why); in the given order. When
// `holderOf` says the mods folder of a journal that would be obeyed is
// locked, the journal is a run's still going, and said to be.
std::vector<installed::Problem> UnfinishedReplacementProblems(const std::vector<update::JournalRecord>& journals,
                                                              const LockHolderOf& holderOf = {});

// The problems as --doctor --json prints them: {"problems": [{kind,
// message, files, mods}, ...], "count": N}; the message is the text the
// doctor prints, its detail lines after line breaks.
json::Document ProblemsDocument(const std::vector<installed::Problem>& problems);

// One problem per hold on a mod that is not installed (the hold does
// nothing then), in the order of `holds`.
std::vector<installed::Problem> HoldProblems(const std::vector<config::Hold>& holds,
                                             const std::vector<std::unique_ptr<installed::Manifest>>& mods,
                                             const std::string& holdsPath);

// Besides the rules of installed/doctor_checks.hpp, reports unfinished
// replacements and holds on mods not installed; as JSON with
// settings.Json. Gives the exit status: 0 when no problem was found, 1
// otherwise.
int Doctor(const config::Settings& settings, std::ostream& out);

}  // namespace tt::modes
