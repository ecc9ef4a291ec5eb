// No request, no change, no question; the exit status tells scripts whether
// anything was found.

#include "modes/doctor.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <system_error>

#include "base/ascii.hpp"
#include "installed/discovery.hpp"
#include "installed/doctor_checks.hpp"
#include "json/output.hpp"
#include "platform/paths.hpp"
#include "platform/shell_quote.hpp"

namespace tt::modes {

// The first case that fits decides, so each journal gives one problem: still running, then
// unreadable, then refused, and what is left counts as interrupted. The lock must be tested first,
// or a run at work would be reported as one to finish.
std::vector<installed::Problem> UnfinishedReplacementProblems(const std::vector<update::JournalRecord>& journals,
                                                              const LockHolderOf& holderOf) {
  std::vector<installed::Problem> problems;
  for (const auto& j : journals) {
    const std::string file = platform::BaseName(j.JournalPath);
    std::optional<platform::FolderLock::Holder> running;
    // Only a complete journal with neither a Problem nor a Refused reason has its folder's lock
    // looked up. The test of holderOf itself is needed because calling an empty std::function
    // throws; with the default argument no journal counts as running.
    if (holderOf && j.Complete && j.Problem.empty() && j.Refused.empty()) running = holderOf(j.ModsFolder);
    if (running) {
      const std::string who = running->Pid ? " (process " + std::to_string(*running->Pid) + ")" : "";
      problems.push_back({j.Mod + ": a Tanglethorne still running" + who +
                              " is updating it; run the doctor again once it has finished",
                          {j.JournalPath, "mod: " + j.Name},
                          "update_running",
                          {j.JournalPath, j.Name}});
    } else if (!j.Problem.empty()) {
      problems.push_back({file + ": an interrupted update's journal that does not read: " + j.Problem +
                              "; delete it once no Tanglethorne is running",
                          {j.JournalPath},
                          "unreadable_journal",
                          {j.JournalPath}});
    } else if (!j.Refused.empty()) {
      // Name can be empty here, and then the detail line for the mod is left out. Only the journal
      // goes into the files, while a running or interrupted update lists j.Name there as well.
      std::vector<std::string> details{j.JournalPath};
      if (!j.Name.empty()) details.push_back("mod: " + j.Name);
      problems.push_back({file + ": a journal no update obeys, since " + j.Refused +
                              "; see where it came from, then delete it",
                          std::move(details),
                          "refused_journal",
                          {j.JournalPath}});
    } else {
      problems.push_back({j.Mod + ": its update was interrupted; run an update or an import to finish it",
                          {j.JournalPath, "mod: " + j.Name},
                          "unfinished_update",
                          {j.JournalPath, j.Name}});
    }
  }
  return problems;
}

std::vector<installed::Problem> HoldProblems(const std::vector<config::Hold>& holds,
                                             const std::vector<std::unique_ptr<installed::Manifest>>& mods,
                                             const std::string& holdsPath) {
  std::vector<installed::Problem> problems;
  for (const config::Hold& h : holds) {
    // A manifest without an id can't stand for any hold, so it is passed over. Letter case is
    // ignored: a hold on "SomeMod" is met by an installed "somemod".
    const bool installed = std::ranges::any_of(mods, [&](const auto& m) {
      return !m->ModID.empty() && base::EqualsFolded(m->ModID, h.ModID);
    });
    if (installed) continue;
    problems.push_back({h.ModID + ": held at " + h.Version.String() + ", but not installed; release it with "
                                                                        "--unhold " + h.ModID,
                        {holdsPath},
                        "hold_not_installed",
                        {holdsPath},
                        {h.ModID}});
  }
  return problems;
}

json::Document ProblemsDocument(const std::vector<installed::Problem>& problems) {
  json::Document list = json::Document::array();
  for (const auto& p : problems) {
    // A headline "A" with the details "b" and "c" becomes "A\n  b\n  c", one string for the whole
    // problem.
    std::string message = p.Headline;
    for (const auto& d : p.Details) message += "\n  " + d;
    list.push_back({{"kind", p.Kind}, {"message", message}, {"files", p.Files}, {"mods", p.Mods}});
  }
  return {{"problems", std::move(list)}, {"count", problems.size()}};
}

// Failures to read a folder join the list as problems instead of ending the run, so an unreadable
// mods folder doesn't keep the journals from being looked at, and it gives status 1 like any other
// problem.
int Doctor(const config::Settings& cfg, std::ostream& out) {
  std::vector<installed::Problem> problems;
  // The checks read every mod's texts: all are kept.
  auto found = installed::ManifestsFromPath(cfg.ModPath, {.KeptTexts = SIZE_MAX});
  if (!found) {
    // The holds are left unchecked in this case: with no mods to compare against, each one would
    // be reported as not installed.
    problems.push_back({"The mods folder can't be read: " + found.error().Text(), {}, "unreadable_mods_folder"});
  } else {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error_code forms nothing throws: a folder that fails to open gives the end
    // iterator, and a failing step ends the loop with the names read so far.
    for (std::filesystem::directory_iterator it(platform::ToPath(cfg.ModPath), ec), end; !ec && it != end;
         it.increment(ec))
      names.push_back(platform::FromPath(it->path().filename()));
    // Directory iteration has no set order; sorting keeps it from reaching the checks.
    std::sort(names.begin(), names.end());
    // The command that installs a missing mod reads the same settings and folder.
    std::string add = "Tanglethorne";
    if (!cfg.SettingsFile.empty()) add += " --settings " + platform::ShellQuoted(cfg.SettingsFile);
    if (cfg.ModPathGiven) add += " --mod-path " + platform::ShellQuoted(cfg.ModPath);
    problems = installed::FindProblems(*found, names, config::GameVersionOf(cfg), add + " --add");
    for (auto& p : HoldProblems(cfg.Holds, *found, cfg.HoldsPath)) problems.push_back(std::move(p));
  }
  // The variable lives through both branches, so the else branch can still take the error from it.
  if (auto journals = update::ListUnfinishedReplacements(cfg.BackupPath, cfg.ModPath); journals) {
    for (auto& p : UnfinishedReplacementProblems(*journals, platform::FolderLock::HeldByAnother))
      problems.push_back(std::move(p));
  } else {
    problems.push_back(
        {"The backup folder can't be read: " + journals.error().Text(), {}, "unreadable_backup_folder"});
  }
  if (cfg.Json) {
    out << json::Dump(ProblemsDocument(problems)) << std::flush;
  } else {
    out << installed::RenderProblems(problems) << std::flush;
  }
  return problems.empty() ? 0 : 1;
}

}  // namespace tt::modes
