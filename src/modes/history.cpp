/*
 * Prints the recorded runs of one mods folder, as text or as JSON. Both modes load the whole
 * history through readAll and walk it from its end, which puts the newest run first. The text form
 * needs that whole list for each run it prints, because a rollback is a run of its own that refers
 * to another by id. Nothing is written back.
 */
#include "modes/history.hpp"

#include <ostream>
#include <string>
#include <vector>

#include "json/output.hpp"
#include "platform/terminal_filter.hpp"
#include "update/run_history.hpp"

namespace tt::modes {

using platform::OneLine;

namespace {

// Falls back to the id itself when the history holds no run with it, so the line of a rollback
// still names something.
std::string startedOf(const std::vector<update::HistoryRun>& history, const std::string& id) {
  for (const update::HistoryRun& r : history) {
    if (r.Id == id) return r.Started;
  }
  return id;
}

void printRun(std::ostream& out, const std::vector<update::HistoryRun>& history, const update::HistoryRun& run) {
  const bool rollback = run.Kind == "rollback";
  int replaced = 0, added = 0, removed = 0, failed = 0;
  // A failed change counts as failed and nothing else, so that test comes first. Of the rest, no
  // new file means removed and no old version means added. Changes of 1.0.0 to 1.1.0, of nothing
  // to 2.0.0 and one that failed give "1 updated, 1 installed, 1 failed".
  for (const update::HistoryChange& c : run.Changes) {
    if (!c.Ok) ++failed;
    else if (c.NewFile.empty()) ++removed;
    else if (c.OldVersion.empty()) ++added;
    else ++replaced;
  }
  out << run.Started << " " << run.Kind;
  if (rollback) {
    out << " of " << startedOf(history, run.Undoes) << ": " << replaced << " put back, " << removed << " removed, "
        << failed << " failed";
  } else {
    out << ": " << replaced << " updated, " << added << " installed, " << failed << " failed";
    if (update::IsRolledBack(history, run)) out << ", rolled back";
  }
  if (run.CutShort) out << ", cut short";
  out << "\n";
  for (const update::HistoryChange& c : run.Changes) {
    // The recorded texts go through OneLine so that none of them can break the layout of one line
    // per change.
    out << " " << OneLine(c.Name.empty() ? c.ModID : c.Name);
    if (c.NewFile.empty()) out << " " << OneLine(c.OldVersion) << " (removed)";
    else if (c.OldVersion.empty()) out << " " << OneLine(c.NewVersion) << " (installed)";
    else out << " " << OneLine(c.OldVersion) << " -> " << OneLine(c.NewVersion);
    if (!c.Ok) out << " - failed: " << OneLine(c.Error);
    out << "\n";
  }
}

// Every run recorded; none without a history file.
Result<std::vector<update::HistoryRun>> readAll(const config::Settings& settings) {
  // Having no history file set is not an error: the caller goes on with an empty list and gives
  // status 0.
  if (settings.HistoryFile.empty()) return std::vector<update::HistoryRun>{};
  return update::ReadHistory(settings.HistoryFile);
}

}  // namespace

int History(const config::Settings& settings, std::ostream& out) {
  Result<std::vector<update::HistoryRun>> read = readAll(settings);
  if (!read) {
    out << platform::OneLine(read.error().Text()) << "\n";
    return 1;
  }
  const std::vector<update::HistoryRun>& history = *read;
  bool any = false;
  for (auto it = history.rbegin(); it != history.rend(); ++it) {
    // The filter is applied here and not on loading, since printRun looks up other runs in the
    // full list.
    if (!update::SameModsFolder(it->ModsFolder, settings.ModPath)) continue;
    printRun(out, history, *it);
    any = true;
  }
  if (!any) out << "No runs recorded for " << platform::OneLine(settings.ModPath) << "\n";
  return 0;
}

int HistoryJson(const config::Settings& settings, std::ostream& out, std::ostream& err) {
  Result<std::vector<update::HistoryRun>> read = readAll(settings);
  if (!read) {
    err << platform::TerminalSafe(read.error().Text()) << "\n";
    return 1;
  }
  json::Document runs = json::Document::array();
  for (auto it = read->rbegin(); it != read->rend(); ++it) {
    if (it->ModsFolder != settings.ModPath) continue;
    // The line the history holds, so that the keys are the file's own.
    json::Document run = json::Document::parse(update::FormatRun(*it), nullptr, false);
    // With exceptions turned off, a text that doesn't parse comes back as a discarded value; that
    // run is left out and the others are still printed.
    if (!run.is_discarded()) runs.push_back(std::move(run));
  }
  out << json::Dump(runs) << std::flush;
  return 0;
}

}  // namespace tt::modes
