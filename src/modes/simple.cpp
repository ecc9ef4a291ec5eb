#include "modes/simple.hpp"

#include <istream>
#include <ostream>
#include <string>

#include "base/ascii.hpp"
#include "config/settings.hpp"
#include "installed/manifest.hpp"
#include "moddb/page_prefetch.hpp"
#include "update/backup.hpp"
#include "update/download.hpp"
#include "update/selection.hpp"
#include "modes/update_common.hpp"
#include "platform/console.hpp"
#include "platform/interrupt.hpp"
#include "platform/paths.hpp"

namespace tt::modes {
namespace {

enum class Answer { yes, no, all };

// First letter of the first word: "a" all, "n" no, anything else (nothing
// typed, end of input) yes.
Answer ask(std::istream& in, std::ostream& out, const installed::Manifest& m, const update::Update& u) {
  out << "Update " << m.Name << ": " << m.Version.String() << " => " << u.Version.String() << "? [Y/n/a] "
      << std::flush;
  std::string word = platform::ReadWord(in);
  if (word.empty()) return Answer::yes;
  switch (base::AsciiLower(word[0])) {
    case 'a':
      return Answer::all;
    case 'n':
      return Answer::no;
    default:
      return Answer::yes;
  }
}

void replace(const config::Settings& cfg, std::ostream& out, installed::Manifest& m, const update::Update& u) {
  const std::string installed = m.Version.String();
  // An interruption waits until the mod is back or replaced.
  platform::ReplacementGuard guard;
  if (auto st = update::Backup(m); !st) {
    out << m.String() << " - Backup failed: " << st.error().Text() << "\n";
    return;
  }
  out << "Downloading " << m.Name << ": " << installed << " => " << u.Version.String() << " - " << std::flush;
  if (auto st = update::Download(u); !st) {
    out << "FAIL\n" << st.error().Text() << "\n";
    if (auto back = update::Restore(m); !back) out << m.String() << " - Restore failed: " << back.error().Text() << "\n";
    return;
  }
  out << "SUCCESS\n";
  if (cfg.KeepBackup) return;
  out << "Removing " << m.String() << " - " << std::flush;
  if (auto st = RemoveTree(m.Path); !st) {
    out << "FAIL\n" << st.error().Text() << "\n";
    return;
  }
  out << "SUCCESS\n";
}

void run(const config::Settings& cfg, std::istream& in, std::ostream& out) {
  out << "Updating mods: " << cfg.ModPath << "\n" << std::flush;
  auto found = DiscoverOrSay(cfg.ModPath, out);
  if (!found) return;

  // Exactly the pages the walk below asks for, fetched ahead of it; the walk
  // waits only for the mod it is at.
  moddb::PagePrefetcher prefetch(*found, [&](const installed::Manifest& m) {
    return !IsIgnored(cfg, m) && !m.Error && !m.ModID.empty();
  });
  bool confirmAll = false;
  for (auto& owned : *found) {
    installed::Manifest& m = *owned;
    if (IsIgnored(cfg, m)) {
      out << m.String() << " - Ignore\n";
      continue;
    }
    if (m.Error) {
      out << kRed << "!!! " << platform::BaseName(m.Path) << " - Failed: " << m.Error->Text() << "\n" << kReset;
      continue;
    }
    prefetch.WaitFor(m);
    auto outcome = update::CheckUpdates(m);
    if (outcome.error) {
      const tt::Error& err = *outcome.error;
      if (Is(err, update::ErrNoUpdate))
        out << m.String() << " - No updates\n";
      else if (Is(err, update::ErrSkippedPreRelease))
        out << m.String() << " - Pre-release version available\n";
      else if (Is(err, update::ErrSkippedPreReleaseGame))
        out << m.String() << " - Pre-release game version support available\n";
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
