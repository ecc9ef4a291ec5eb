#include "modes/history.hpp"

#include <ostream>
#include <string>
#include <vector>

#include "platform/terminal_filter.hpp"
#include "update/run_history.hpp"

namespace tt::modes {

using platform::OneLine;

namespace {

std::string startedOf(const std::vector<update::HistoryRun>& history, const std::string& id) {
  for (const update::HistoryRun& r : history) {
    if (r.Id == id) return r.Started;
  }
  return id;
}

void printRun(std::ostream& out, const std::vector<update::HistoryRun>& history, const update::HistoryRun& run) {
  const bool rollback = run.Kind == "rollback";
  int replaced = 0, added = 0, removed = 0, failed = 0;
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
    out << " " << OneLine(c.Name.empty() ? c.ModID : c.Name);
    if (c.NewFile.empty()) out << " " << OneLine(c.OldVersion) << " (removed)";
    else if (c.OldVersion.empty()) out << " " << OneLine(c.NewVersion) << " (installed)";
    else out << " " << OneLine(c.OldVersion) << " -> " << OneLine(c.NewVersion);
    if (!c.Ok) out << " - failed: " << OneLine(c.Error);
    out << "\n";
  }
}

}  // namespace

int History(const config::Settings& settings, std::ostream& out) {
  std::vector<update::HistoryRun> history;
  if (!settings.HistoryFile.empty()) {
    Result<std::vector<update::HistoryRun>> read = update::ReadHistory(settings.HistoryFile);
    if (!read) {
      out << platform::OneLine(read.error().Text()) << "\n";
      return 1;
    }
    history = std::move(*read);
  }
  bool any = false;
  for (auto it = history.rbegin(); it != history.rend(); ++it) {
    if (!update::SameModsFolder(it->ModsFolder, settings.ModPath)) continue;
    printRun(out, history, *it);
    any = true;
  }
  if (!any) out << "No runs recorded for " << platform::OneLine(settings.ModPath) << "\n";
  return 0;
}

}  // namespace tt::modes
