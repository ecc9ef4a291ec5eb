#include "modes/rollback.hpp"

#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "modes/update_common.hpp"
#include "platform/interrupt.hpp"
#include "platform/terminal_filter.hpp"
#include "update/recovery.hpp"
#include "update/rollback.hpp"
#include "update/run_history.hpp"

namespace tt::modes {

using platform::OneLine;

int Rollback(const update::Services& services, std::ostream& out) {
  const config::Settings& cfg = services.Settings;
  if (!cfg.DryRun) update::RecoverInterruptedReplacements(cfg.ModPath, cfg.BackupPath, out, std::cerr);
  std::vector<update::HistoryRun> history;
  if (!cfg.HistoryFile.empty()) {
    Result<std::vector<update::HistoryRun>> read = update::ReadHistory(cfg.HistoryFile);
    if (!read) {
      out << OneLine(read.error().Text()) << "\n";
      return 1;
    }
    history = std::move(*read);
  }
  const update::HistoryRun* run = update::NewestToUndo(history, cfg.ModPath);
  if (run == nullptr) {
    out << "Nothing to roll back for " << platform::OneLine(cfg.ModPath) << "\n";
    return 1;
  }
  out << ":: Rolling back the " << run->Kind << " of " << run->Started << "...\n" << std::flush;
  std::vector<update::UndoStep> steps = update::PlanUndo(*run);

  update::RunHistory record(cfg, "rollback");
  record.Run().Undoes = run->Id;
  // Even with no mod to put back, the run is to be marked.
  if (!cfg.DryRun) record.WriteEvenEmpty();
  int putBack = 0, removed = 0, already = 0, left = 0, failed = 0;
  bool cutShort = false;
  update::ReplaceObserver quiet;  // a removal is told by its result alone
  {
    // A signal is only noted: the walk stops before its next mod, and the
    // end of the guard ends the run once the record is written.
    platform::ReplacementGuard walk;
    for (update::UndoStep& step : steps) {
      if (platform::InterruptExitStatus() != 0) {
        cutShort = true;
        break;
      }
      const update::HistoryChange& c = *step.Change;
      const std::string name = OneLine(c.Name.empty() ? c.ModID : c.Name);
      switch (step.Kind) {
        case update::UndoKind::Already:
          out << " " << name << "@" << (c.OldFile.empty() ? c.NewVersion : c.OldVersion) << " - already as before\n";
          ++already;
          break;
        case update::UndoKind::Changed:
          out << " " << name << "@" << c.NewVersion << " - left as it is: " << OneLine(step.Why) << "\n";
          ++left;
          break;
        case update::UndoKind::Remove:
          out << " " << name << "@" << c.NewVersion;
          if (cfg.DryRun) {
            out << " - would be removed\n";
            ++removed;
          } else if (Status st = update::Undo(services, step, record, quiet); st) {
            out << " - removed\n";
            ++removed;
          } else {
            out << "- " << OneLine(st.error().Text()) << "\n";
            ++failed;
          }
          break;
        case update::UndoKind::PutBack: {
          out << " " << name << "@" << c.OldVersion;
          if (cfg.DryRun) {
            out << (step.FromBackup.empty() ? " - would be downloaded\n" : " - would be put back from " + OneLine(step.FromBackup) + "\n");
            ++putBack;
            break;
          }
          ReplaceNarrator narrator(out);
          if (update::Undo(services, step, record, narrator)) ++putBack;
          else ++failed;
          break;
        }
      }
      out.flush();
    }
    out << ":: " << putBack << " put back, " << removed << " removed, " << already << " already as before, " << left
        << " left as they are, " << failed << " failed.\n"
        << std::flush;
    // A mod left as it is was changed by the player since: nothing more can
    // be undone for it, so the run is done with.
    if (failed == 0 && !cutShort && !cfg.DryRun) record.Run().RolledBack = run->Id;
  }
  return failed == 0 && left == 0 && !cutShort ? 0 : 1;
}

}  // namespace tt::modes
