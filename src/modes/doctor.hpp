#pragma once
// The doctor: reads the mods folder and prints what would trouble the game.

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "installed/doctor_checks.hpp"
#include "update/replace_journal.hpp"

namespace tt::modes {

// One problem per journal of a replacement a killed run left unfinished (in
// the backup folder), which the next update or import finishes, and per
// journal no update obeys (named, with why); in the given order.
std::vector<installed::Problem> UnfinishedReplacementProblems(const std::vector<update::JournalRecord>& journals);

// One problem per hold on a mod that is not installed (the hold does
// nothing then), in the order of `holds`.
std::vector<installed::Problem> HoldProblems(const std::vector<config::Hold>& holds,
                                             const std::vector<std::unique_ptr<installed::Manifest>>& mods,
                                             const std::string& holdsPath);

// Besides the rules of installed/doctor_checks.hpp, reports unfinished
// replacements and holds on mods not installed. Gives the exit status: 0 when no problem was found, 1 otherwise.
int Doctor(const config::Settings& settings, std::ostream& out);

}  // namespace tt::modes
