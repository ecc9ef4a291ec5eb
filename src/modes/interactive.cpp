#include "modes/interactive.hpp"

#include <iostream>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "filter/exclusion.hpp"
#include "installed/kept_texts.hpp"
#include "installed/manifest.hpp"
#include "moddb/address.hpp"
#include "modes/update_common.hpp"
#include "update/check.hpp"
#include "update/download_ahead.hpp"
#include "update/recovery.hpp"
#include "update/replace.hpp"
#include "update/run_history.hpp"
#include "platform/console.hpp"
#include "platform/interrupt.hpp"
#include "platform/terminal_filter.hpp"

namespace tt::modes {

// Names, addresses and errors come from outside: never a line of their own.
using platform::OneLine;
namespace {

// An installed mod with the release found for it, and its page's address.
struct Candidate {
  installed::Manifest* m;
  update::Update u;
  std::string url;
};

void printPairs(std::ostream& out, const char* title, const std::vector<Candidate>& list) {
  if (list.empty()) return;
  out << title << "\n";
  for (const auto& p : list)
    out << " " << OneLine(p.m->Name) << " (" << p.m->Version.String() << " -> " << p.u.Version.String() << ") - "
        << OneLine(p.url) << "\n";
}


// `ahead` is null in a dry run.
void replace(const update::Services& services, std::ostream& out, Candidate& p, update::DownloadAhead* ahead,
             std::size_t key, update::RunHistory& history) {
  out << " " << OneLine(p.m->Name) << "@" << p.u.Version.String();
  if (ahead == nullptr) {
    out << " - OK\n";
    return;
  }
  ReplaceNarrator narrator(out);
  // The narrator has told every outcome.
  update::RunHistory::Tracker tracker(history, p.m, p.u, narrator);
  (void)update::Replace(services, p.m, p.u, tracker, [&] { return ahead->Take(key, p.u); });
}

void run(const update::Services& services, std::istream& in, std::ostream& out) {
  const config::Settings& cfg = services.Settings;
  if (!cfg.DryRun) update::RecoverInterruptedReplacements(cfg.ModPath, cfg.BackupPath, out, std::cerr);
  auto found = DiscoverOrSay(cfg.ModPath, out, "Error loading mods: ");
  if (!found) return;

  out << ":: Searching for updates...\n";
  out.flush();
  std::vector<Candidate> available, preRelease, preReleaseGame, otherGame;
  int upToDate = 0;
  // Keyed by Name: mods that failed before their name was read share "".
  std::map<std::string, tt::Error> errors;
  update::CheckEach(services, *found, [&](const update::Checked& c) {
    installed::Manifest& m = c.Mod;
    const auto kept = [&] {
      return Candidate{&m, c.Outcome.Update, c.Page ? moddb::ModPageURL(cfg.ModDBBase, *c.Page) : ""};
    };
    // Every mod but an up-to-date one is named later, or kept for its update.
    if (c.Verdict != update::Verdict::UpToDate) installed::ReadTextsBack(m);
    switch (c.Verdict) {
      case update::Verdict::Ignored:
        out << " " << OneLine(m.String()) << " - Ignored\n";
        out.flush();
        break;
      case update::Verdict::Held:
        out << " " << m.String() << " - Held\n";
        out.flush();
        break;
      case update::Verdict::Unreadable:
        errors.insert_or_assign(m.Name, *m.Error);
        break;
      case update::Verdict::Update:
        available.push_back(kept());
        break;
      case update::Verdict::UpToDate:
        ++upToDate;
        break;
      case update::Verdict::PreRelease:
        preRelease.push_back(kept());
        break;
      case update::Verdict::PreReleaseGame:
        preReleaseGame.push_back(kept());
        break;
      case update::Verdict::OtherGame:
        otherGame.push_back(kept());
        break;
      case update::Verdict::Failed:
        errors.insert_or_assign(m.Name, *c.Outcome.Error);
        break;
    }
  }, update::CheckCounter::Throughout);

  if (!errors.empty()) {
    out << ":: Errors encountered during check:\n";
    for (const auto& [name, err] : errors) out << " " << OneLine(name) << ": " << OneLine(err.Text()) << "\n";
  }
  printPairs(out, ":: Pre-release updates skipped:", preRelease);
  printPairs(out, ":: Unstable updates skipped:", preReleaseGame);
  printPairs(out, ":: Updates for other game versions skipped:", otherGame);
  out << ":: " << available.size() << " updates available (" << upToDate << " are up to date).\n\n";
  if (available.empty()) return;

  for (std::size_t k = 0; k < available.size(); ++k) {
    const auto& p = available[k];
    out << "[" << k + 1 << "] " << OneLine(p.m->Name) << " (" << p.m->Version.String() << " -> "
        << p.u.Version.String() << ") - " << OneLine(p.url) << "\n";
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
  // Every chosen file is on its way before the first replacement; each
  // replacement still waits for its turn.
  // Gone after `ahead`, whose end may end the run on a signal: the record
  // is written then too.
  update::RunHistory history(cfg, "update");
  std::optional<update::DownloadAhead> ahead;
  if (!cfg.DryRun) {
    ahead.emplace(services);
    for (std::size_t k = 0; k < available.size(); ++k) {
      if (!exclusion->Check(static_cast<int64_t>(k + 1))) ahead->Start(k, available[k].u);
    }
  }
  for (std::size_t k = 0; k < available.size(); ++k) {
    if (exclusion->Check(static_cast<int64_t>(k + 1))) continue;
    // With downloads in flight a signal is only noted: stop here, and the
    // end of `ahead` ends the run.
    if (platform::InterruptExitStatus() != 0) return;
    replace(services, out, available[k], ahead ? &*ahead : nullptr, k, history);
    out.flush();
  }
}

}  // namespace

void Interactive(const update::Services& services, std::istream& in, std::ostream& out) {
  run(services, in, out);
  out << "Press any key to exit..." << std::flush;
  platform::WaitForLine(in);
}

}  // namespace tt::modes
