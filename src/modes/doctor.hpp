#pragma once
// The doctor: reads the mods folder and prints what would trouble the game.

#include <iosfwd>
#include <vector>

#include "config/settings.hpp"
#include "installed/doctor_checks.hpp"
#include "json/output.hpp"
#include "update/replace_journal.hpp"

namespace tt::modes {

// One problem per journal of a replacement a killed run left unfinished (in
// the backup folder), which the next update or import finishes, and per
// journal no update obeys (named, with why); in the given order.
std::vector<installed::Problem> UnfinishedReplacementProblems(const std::vector<update::JournalRecord>& journals);

// The problems as --doctor --json prints them: {"problems": [{kind,
// message, files, mods}, ...], "count": N}; the message is the text the
// doctor prints, its detail lines after line breaks.
json::Document ProblemsDocument(const std::vector<installed::Problem>& problems);

// Besides the rules of installed/doctor_checks.hpp, reports unfinished
// replacements; as JSON with settings.Json. Gives the exit status: 0 when
// no problem was found, 1 otherwise.
int Doctor(const config::Settings& settings, std::ostream& out);

}  // namespace tt::modes
