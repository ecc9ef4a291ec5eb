#include <cctype>
#include <istream>
#include <ostream>
#include <string>

#include "config/settings.hpp"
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
#include "platform/paths.hpp"

namespace tt::modes {
namespace {

enum class Answer { yes, no, all };

// First letter of the first word: "a" all, "n" no, anything else (nothing
// typed, end of input) yes.
Answer ask(std::istream& in, std::ostream& out, const mod::Manifest& m, const mod::Update& u) {
  out << "Update " << m.Name << ": " << m.Version.String() << " => " << u.Version.String() << "? [Y/n/a] "
      << std::flush;
  std::string word = platform::ReadWord(in);
  if (word.empty()) return Answer::yes;
  switch (std::tolower(static_cast<unsigned char>(word[0]))) {
    case 'a':
      return Answer::all;
    case 'n':
      return Answer::no;
    default:
      return Answer::yes;
  }
}

void replace(const config::Settings& cfg, std::ostream& out, mod::Manifest& m, const mod::Update& u) {
  const std::string installed = m.Version.String();
  // An interruption waits until the mod is back or replaced.
  platform::ReplacementGuard guard;
  mod::ReplacementJournal journal;
  if (auto st = journal.Begin(cfg.BackupPath, m.Path, m.Name, u.Filename); !st) {
    out << m.String() << " - Backup failed: " << st.error().Text() << "\n";
    return;
  }
  if (auto st = m.Backup(); !st) {
    journal.Finish();
    out << m.String() << " - Backup failed: " << st.error().Text() << "\n";
    return;
  }
  out << "Downloading " << m.Name << ": " << installed << " => " << u.Version.String() << " - " << std::flush;
  if (auto st = u.Download(); !st) {
    out << "FAIL\n" << st.error().Text() << "\n";
    if (auto back = m.Restore(); !back) {
      out << m.String() << " - Restore failed: " << back.error().Text() << "\n";
    } else {
      journal.Finish();
    }
    return;
  }
  out << "SUCCESS\n";
  if (cfg.KeepBackup) return journal.Finish();
  out << "Removing " << m.String() << " - " << std::flush;
  Status removed = RemoveTree(m.Path);
  journal.Finish();
  if (!removed) {
    out << "FAIL\n" << removed.error().Text() << "\n";
    return;
  }
  out << "SUCCESS\n";
}

void run(const config::Settings& cfg, std::istream& in, std::ostream& out) {
  if (!cfg.DryRun) mod::RecoverInterruptedReplacements(cfg.BackupPath, out);
  out << "Updating mods: " << cfg.ModPath << "\n" << std::flush;
  auto found = DiscoverOrSay(cfg.ModPath, out);
  if (!found) return;

  // Exactly the pages the walk below asks for, fetched ahead of it; the walk
  // waits only for the mod it is at.
  mod::PagePrefetcher prefetch(*found, [&](const mod::Manifest& m) {
    return !IsIgnored(cfg, m) && !m.Error && !m.ModID.empty();
  });
  // Shown only while the walk waits for a page: every mod has a line of its own.
  platform::ProgressTask checking(
      [&](double) { return platform::CountLine("checking", prefetch.Finished(), prefetch.Wanted()); },
      kProgressDelay, false);
  bool confirmAll = false;
  for (auto& owned : *found) {
    mod::Manifest& m = *owned;
    if (IsIgnored(cfg, m)) {
      out << m.String() << " - Ignore\n";
      continue;
    }
    if (m.Error) {
      out << kRed << "!!! " << platform::BaseName(m.Path) << " - Failed: " << m.Error->Text() << "\n" << kReset;
      continue;
    }
    checking.Show(true);
    prefetch.WaitFor(m);
    checking.Show(false);
    auto outcome = m.CheckUpdates();
    if (outcome.error) {
      const tt::Error& err = *outcome.error;
      if (Is(err, mod::ErrNoUpdate))
        out << m.String() << " - No updates\n";
      else if (Is(err, mod::ErrSkippedPreRelease))
        out << m.String() << " - Pre-release version available\n";
      else if (Is(err, mod::ErrSkippedPreReleaseGame))
        out << m.String() << " - Pre-release game version support available\n";
      else if (Is(err, mod::ErrSkippedOtherGame))
        out << m.String() << " - Update " << outcome.update.Version.String() << " is for another game version\n";
      else
        out << m.String() << " - " << err.Text() << "\n";
      out.flush();
      continue;
    }
    if (cfg.DryRun) {
      out << m.String() << " - Update " << outcome.update.Version.String() << " found!\n";
      continue;
    }
    if (!confirmAll) {
      Answer a = ask(in, out, m, outcome.update);
      if (a == Answer::no) continue;
      if (a == Answer::all) confirmAll = true;
    }
    replace(cfg, out, m, outcome.update);
    out.flush();
  }
  out << "Finished update\n";
}

}  // namespace

void Simple(std::istream& in, std::ostream& out) {
  run(config::Get(), in, out);
  out << "Press any key " << std::flush;
  platform::WaitForLine(in);
}

}  // namespace tt::modes
