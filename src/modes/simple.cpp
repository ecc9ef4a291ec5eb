/*
 * Walks the checked mods of one folder, prints a line for those it leaves alone and replaces the
 * others, asking before each until the answer is "all". The checks, the run history and the
 * downloads ahead work over one discovered list, and a mod's index ties a check to its download.
 * Each replacement reports through a history tracker wrapped around a narrator, which turns the
 * steps into output. Once a signal has been noted, the remaining mods are skipped.
 */
#include "modes/simple.hpp"

#include <iostream>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "base/ascii.hpp"
#include "installed/kept_texts.hpp"
#include "installed/manifest.hpp"
#include "modes/update_common.hpp"
#include "platform/console.hpp"
#include "platform/interrupt.hpp"
#include "platform/paths.hpp"
#include "update/check.hpp"
#include "update/download_ahead.hpp"
#include "update/recovery.hpp"
#include "update/replace.hpp"
#include "update/run_history.hpp"
#include "platform/terminal_filter.hpp"

namespace tt::modes {

// Names, addresses and errors come from outside: never a line of their own.
using platform::OneLine;
namespace {

enum class Answer { yes, no, all };

// First letter of the first word: "a" all, "n" no, anything else (nothing
// typed, end of input) yes.
Answer ask(std::istream& in, std::ostream& out, const installed::Manifest& m, const update::Update& u) {
  out << "Update " << OneLine(m.Name) << ": " << m.Version.String() << " => " << u.Version.String() << "? [Y/n/a] "
      << std::flush;
  // Only the first letter counts, in either case: "All" confirms everything, "nah" declines, and
  // "ok" falls through to yes.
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

// One line per step, the outcome at its end.
class Narrator final : public update::ReplaceObserver {
 public:
  // Keeps references to the mod and the update, so it must not outlive them. The installed version
  // is turned into text now, so the download line shows the version from before the replacement.
  Narrator(std::ostream& out, const installed::Manifest& m, const update::Update& u)
      : out_(out), mod_(m), update_(u), installed_(m.Version.String()) {}

  void BackupFailed(const Error& err) override {
    out_ << OneLine(mod_.String()) << " - Backup failed: " << OneLine(err.Text()) << "\n";
  }
  // Leaves the line open for Downloaded or DownloadFailed to finish, as in "Downloading Foo: 1.0.0
  // => 1.1.0 - SUCCESS". The flush makes the unfinished line visible during the wait.
  void Downloading() override {
    out_ << "Downloading " << OneLine(mod_.Name) << ": " << installed_ << " => " << update_.Version.String() << " - "
         << std::flush;
  }
  void Downloaded() override { out_ << "SUCCESS\n"; }
  void DownloadFailed(const Error& err) override { out_ << "FAIL\n" << OneLine(err.Text()) << "\n"; }
  void RestoreFailed(const Error& err) override {
    out_ << OneLine(mod_.String()) << " - Restore failed: " << OneLine(err.Text()) << "\n";
  }
  void Removing() override { out_ << "Removing " << OneLine(mod_.String()) << " - " << std::flush; }
  void Removed() override { out_ << "SUCCESS\n"; }
  void RemoveFailed(const Error& err) override { out_ << "FAIL\n" << OneLine(err.Text()) << "\n"; }

 private:
  std::ostream& out_;
  const installed::Manifest& mod_;
  const update::Update& update_;
  const std::string installed_;
};

void run(const update::Services& services, std::istream& in, std::ostream& out) {
  const config::Settings& cfg = services.settings;
  // Comes before discovery, so that the list is read from the folder as recovery leaves it. A dry
  // run must change nothing and skips it.
  if (!cfg.DryRun) update::RecoverInterruptedReplacements(cfg.ModPath, cfg.BackupPath, out, std::cerr);
  out << "Updating mods: " << OneLine(cfg.ModPath) << "\n" << std::flush;
  auto found = DiscoverOrSay(cfg.ModPath, out);
  if (!found) return;

  bool confirmAll = false;
  update::RunHistory history(cfg, "update");
  // The order of these locals matters: `ahead` follows `checks` and is destroyed first, then
  // `checks`, and `history` last, so the history still exists while the downloads wind down.
  update::CheckAhead checks(services, *found);
  // Once "all" is answered, the files of the later updates are fetched ahead.
  std::optional<update::DownloadAhead> ahead;
  // With downloads in flight a signal is only noted: nothing more is done,
  // and the end of `ahead` ends the run.
  const auto ending = [] { return platform::InterruptExitStatus() != 0; };
  update::CheckEach(checks, [&](const update::Checked& c) {
    // A return here leaves only this call, so after a signal each further mod passes through
    // without output or changes.
    if (ending()) return;
    installed::Manifest& m = c.mod;
    const installed::TextsBack shown(m);
    // Each verdict but `update` prints its line and returns. The unreadable and failed cases
    // dereference their error without a test, so those verdicts must come with one set.
    switch (c.verdict) {
      case update::Verdict::ignored:
        out << OneLine(m.String()) << " - Ignore\n";
        return;
      case update::Verdict::held:
        out << m.String() << " - Held\n";
        return;
      case update::Verdict::unreadable:
        out << kRed << "!!! " << OneLine(platform::BaseName(m.Path)) << " - Failed: " << OneLine(m.Error->Text()) << "\n"
            << kReset;
        return;
      case update::Verdict::up_to_date:
        out << OneLine(m.String()) << " - No updates\n" << std::flush;
        return;
      case update::Verdict::pre_release:
        out << OneLine(m.String()) << " - Pre-release version available\n" << std::flush;
        return;
      case update::Verdict::pre_release_game:
        out << OneLine(m.String()) << " - Pre-release game version support available\n" << std::flush;
        return;
      case update::Verdict::other_game:
        out << OneLine(m.String()) << " - Update " << c.outcome.update.Version.String() << " is for another game version\n"
            << std::flush;
        return;
      case update::Verdict::failed:
        out << OneLine(m.String()) << " - " << OneLine(c.outcome.error->Text()) << "\n" << std::flush;
        return;
      case update::Verdict::update:
        break;
    }
    const update::Update& u = c.outcome.update;
    // Tested before the prompt, so a dry run asks nothing and starts no replacement.
    if (cfg.DryRun) {
      out << OneLine(m.String()) << " - Update " << u.Version.String() << " found!\n";
      return;
    }
    if (!confirmAll) {
      // A signal at the prompt ends the run at once: what is done is
      // recorded first.
      history.Save();
      Answer a = ask(in, out, m, u);
      // Leaves before the tracker exists, so a declined mod is neither replaced nor tracked.
      if (a == Answer::no) return;
      if (a == Answer::all) {
        confirmAll = true;
        // This mod's update is already known, so its download starts directly, and the later ones
        // follow their checks. With "all" at index 4, Start gets 4 and Follow begins at 5.
        ahead.emplace(services);
        ahead->Start(c.index, u);
        ahead->Follow(checks, c.index + 1);
      }
    }
    Narrator narrator(out, m, u);
    update::RunHistory::Tracker tracker(history, &m, u, narrator);
    // Empty until "all" is answered; before that, Replace is called without a source for the file.
    // Take gets the same index that Start or Follow used.
    if (ahead) {
      (void)update::Replace(services, &m, u, tracker, [&] { return ahead->Take(c.index, u); });
    } else {
      (void)update::Replace(services, &m, u, tracker);
    }
    // The narrator's closing SUCCESS and FAIL lines do not flush, so the outcome is pushed out
    // here before the next mod.
    out.flush();
  }, update::CheckCounter::while_waiting);
  // A run cut short by a signal must not claim to be finished.
  if (ending()) return;
  out << "Finished update\n";
}

}  // namespace

void Simple(const update::Services& services, std::istream& in, std::ostream& out) {
  // Returns here after a failed discovery too, so that message also stays on screen until a line
  // is read.
  run(services, in, out);
  out << "Press any key " << std::flush;
  platform::WaitForLine(in);
}

}  // namespace tt::modes
