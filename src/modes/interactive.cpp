#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "filter/exclusion.hpp"
#include "mod/game_version.hpp"
#include "mod/manifest.hpp"
#include "mod/page_prefetch.hpp"
#include "mod/recovery.hpp"
#include "mod/release.hpp"
#include "mod/replace_journal.hpp"
#include "modes/modes.hpp"
#include "modes/update_common.hpp"
#include "platform/console.hpp"
#include "platform/interrupt.hpp"
#include "platform/progress.hpp"
#include "platform/progress_line.hpp"

namespace tt::modes {
namespace {

// An installed mod with the release found for it.
struct update {
  mod::Manifest* m;
  mod::Update u;
};

void printPairs(std::ostream& out, const char* title, const std::vector<update>& list) {
  if (list.empty()) return;
  out << title << "\n";
  for (const auto& p : list)
    out << " " << p.m->Name << " (" << p.m->Version.String() << " -> " << p.u.Version.String() << ") - "
        << p.m->PageURL() << "\n";
}

// Backup, download, then restore or drop the backup. Every outcome is
// printed on the mod's line; nothing here stops the caller.
void replace(const config::Settings& cfg, std::ostream& out, update& p) {
  mod::Manifest& m = *p.m;
  out << " " << m.Name << "@" << p.u.Version.String();
  if (cfg.DryRun) {
    out << " - OK\n";
    return;
  }
  // An interruption waits until the mod is back or replaced.
  platform::ReplacementGuard guard;
  mod::ReplacementJournal journal;
  if (auto st = journal.Begin(cfg.BackupPath, m.Path, m.Name, p.u.Filename); !st) {
    out << "- " << st.error().Text() << "\n";
    return;
  }
  if (auto st = m.Backup(); !st) {
    journal.Finish();
    out << "- " << st.error().Text() << "\n";
    return;
  }
  out.flush();
  if (auto st = p.u.Download(); !st) {
    out << "- " << st.error().Text() << "\n";
    if (auto back = m.Restore(); !back) {
      out << "Restore: " << back.error().Text() << "\n";
    } else {
      journal.Finish();
    }
    return;
  }
  out << " - OK\n";
  if (!cfg.KeepBackup) {
    if (auto st = RemoveTree(m.Path); !st) out << "Cleanup: " << st.error().Text() << "\n";
  }
  journal.Finish();
}

void run(const config::Settings& cfg, std::istream& in, std::ostream& out) {
  if (!cfg.DryRun) mod::RecoverInterruptedReplacements(cfg.BackupPath, out);
  auto found = DiscoverOrSay(cfg.ModPath, out, "Error loading mods: ");
  if (!found) return;
  auto& mods = *found;

  out << ":: Searching for updates...\n";
  out.flush();
  std::vector<update> available, preRelease, preReleaseGame, otherGame;
  int upToDate = 0;
  // Keyed by Name: mods that failed before their name was read share "".
  std::map<std::string, tt::Error> errors;
  // Exactly the pages the walk below asks for, fetched ahead of it.
  mod::PagePrefetcher prefetch(mods, [&](const mod::Manifest& m) {
    return !IsIgnored(cfg, m) && !m.Error && !m.ModID.empty();
  });
  platform::ProgressTask checking(
      [&](double) { return platform::CountLine("checking", prefetch.Finished(), prefetch.Wanted()); },
      kProgressDelay, prefetch.Wanted() > 0);
  for (auto& owned : mods) {
    mod::Manifest& m = *owned;
    if (IsIgnored(cfg, m)) {
      checking.Show(false);
      out << " " << m.String() << " - Ignored\n";
      out.flush();
      checking.Show(true);
      continue;
    }
    if (m.Error) {
      errors.insert_or_assign(m.Name, *m.Error);
      continue;
    }
    prefetch.WaitFor(m);
    auto outcome = m.CheckUpdates();
    if (!outcome.error) {
      available.push_back({&m, outcome.update});
    } else if (Is(*outcome.error, mod::ErrNoUpdate)) {
      ++upToDate;
    } else if (Is(*outcome.error, mod::ErrSkippedPreRelease)) {
      preRelease.push_back({&m, outcome.update});
    } else if (Is(*outcome.error, mod::ErrSkippedPreReleaseGame)) {
      preReleaseGame.push_back({&m, outcome.update});
    } else if (Is(*outcome.error, mod::ErrSkippedOtherGame)) {
      otherGame.push_back({&m, outcome.update});
    } else {
      errors.insert_or_assign(m.Name, *outcome.error);
    }
  }
  checking.Show(false);

  if (!errors.empty()) {
    out << ":: Errors encountered during check:\n";
    for (const auto& [name, err] : errors) out << " " << name << ": " << err.Text() << "\n";
  }
  printPairs(out, ":: Pre-release updates skipped:", preRelease);
  printPairs(out, ":: Unstable updates skipped:", preReleaseGame);
  printPairs(out, ":: Updates for other game versions skipped:", otherGame);
  out << ":: " << available.size() << " updates available (" << upToDate << " are up to date).\n\n";
  if (available.empty()) return;

  for (std::size_t k = 0; k < available.size(); ++k) {
    const auto& p = available[k];
    out << "[" << k + 1 << "] " << p.m->Name << " (" << p.m->Version.String() << " -> "
        << p.u.Version.String() << ") - " << p.m->PageURL() << "\n";
  }
  std::string expression;
  if (!cfg.NoConfirm) {
    out << "\n=> Mods to EXCLUDE from update: (e.g. 1 2 3, 1-3, ^4)\n=> " << std::flush;
    expression = platform::ReadLine(in);
  }
  out << "\n";

  auto exclusion = filter::NewExclusion(expression);
  if (!exclusion) {
    out << "Invalid exclude expression: " << exclusion.error().Text() << "\n";
    return;
  }
  out << ":: Updating mods...\n";
  for (std::size_t k = 0; k < available.size(); ++k) {
    if (exclusion->Check(static_cast<int64_t>(k + 1))) continue;
    replace(cfg, out, available[k]);
    out.flush();
  }
}

}  // namespace

void Interactive(std::istream& in, std::ostream& out) {
  run(config::Get(), in, out);
  out << "Press any key to exit..." << std::flush;
  platform::WaitForLine(in);
}

}  // namespace tt::modes
