#pragma once
// Checking every installed mod for an update, in the order of the mods
// folder, with the verdict for each; the modes only say what it means.
//
//   update::CheckAhead checks(services, mods);
//   update::CheckEach(checks, [&](const update::Checked& c) { ...; });

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/run_ahead.hpp"
#include "config/settings.hpp"
#include "installed/manifest.hpp"
#include "moddb/mod_page.hpp"
#include "net/http_client.hpp"
#include "update/selection.hpp"
#include "update/services.hpp"
#include "update/update_feed.hpp"

namespace tt::update {

// The mod database is asked for at most this many pages at once.
inline constexpr std::size_t kPageFetchesAtOnce = net::kTransfersAtOnce;

enum class Verdict : uint8_t {
  ignored,           // its id is in IgnoredMods: not checked
  held,              // held at the version installed: not checked
  unreadable,        // its manifest failed to read (m.Error): not checked
  update,            // outcome.update is newer than what is installed
  up_to_date,        // ErrNoUpdate
  pre_release,       // only a pre-release is newer (ErrSkippedPreRelease)
  pre_release_game,  // only a release for pre-release games (ErrSkippedPreReleaseGame)
  other_game,        // only releases for other game versions (ErrSkippedOtherGame)
  failed,            // any other error, in outcome.error
};

// The verdict a checked outcome stands for.
Verdict VerdictOf(const UpdateOutcome& outcome);

// True when the mod's id is in IgnoredMods (looked at even for a manifest
// that failed to read).
bool IsIgnored(const config::Settings& settings, const installed::Manifest& m);

// The hold on the mod, or null; a mod without an id is never held.
const config::Hold* HoldOf(const config::Settings& settings, const installed::Manifest& m);

// The verdict of a mod that is passed over without a request (ignored,
// unreadable, held at the version installed, in that order), or nullopt for
// one that is to be checked.
std::optional<Verdict> UncheckedVerdict(const config::Settings& settings, const installed::Manifest& m);

// The check of a mod that UncheckedVerdict passes: for a mod held at another
// version, that version (CheckHeld: an update the other way round is an
// update too); else CheckUpdates.
UpdateOutcome CheckMod(const Services& services, const installed::Manifest& m,
                       std::shared_ptr<const moddb::ModPage>* page = nullptr);

struct Checked {
  installed::Manifest& mod;
  Verdict verdict;
  UpdateOutcome outcome;  // empty for ignored, held and unreadable
  std::size_t index = 0;  // of `mod` in the walk
  std::shared_ptr<const moddb::ModPage> page;  // the mod's page, when it was fetched
  // The mod's hold, whatever the verdict (held, an update to the held
  // version, or failed when the database lacks it); null when not held.
  const config::Hold* hold = nullptr;
};

// The check of every mod of `mods`, run ahead of the walk that takes the
// verdicts in order: each mod's page is fetched and its release chosen on a
// thread of this object, at most kPageFetchesAtOnce at once, started in the
// order of `mods`, so the check of hundreds of mods costs about one round
// trip per kPageFetchesAtOnce mods however long the walk dwells on each. Mods
// not checked (ignored, unreadable, held where they are, without a mod id)
// are asked nothing.
//
// mods[i] is read by this object until Wait(i) has returned: nobody may
// write it before then. `mods` outlives this.
class CheckAhead final : public UpdateFeed {
 public:
  CheckAhead(const Services& services, const std::vector<std::unique_ptr<installed::Manifest>>& mods);
  // Skips the checks not yet started and waits for the running ones.
  ~CheckAhead() override = default;

  std::size_t Count() const override { return results_.Count(); }
  // Blocks until mods[i] is checked: its verdict. Any thread.
  const Checked& Wait(std::size_t i) { return results_.Wait(i); }
  // The update of mods[i] when its verdict is update.
  const Update* UpdateAt(std::size_t i) override;

  // Whether mods[i] is checked (not ignored, unreadable nor held where it
  // is: UncheckedVerdict), known from the start.
  bool Checks(std::size_t i) const { return checks_[i] != 0; }
  // Pages fetched so far, out of Wanted(); any thread may ask.
  std::size_t Fetched() const { return fetched_.load(); }
  std::size_t Wanted() const { return wanted_; }

 private:
  Checked check(std::size_t i);

  const Services& services_;
  const std::vector<std::unique_ptr<installed::Manifest>>& mods_;
  std::vector<char> checks_;
  std::size_t wanted_ = 0;
  std::atomic<std::size_t> fetched_{0};
  base::RunAhead<Checked> results_;  // last: its threads use the rest
};

// Calls `each` for every mod of `checks`, in order, with its verdict, on
// the calling thread. `each` may change the mod it is given, not the others.
//
// On a progress terminal `counter` says when "checking N/M" (pages fetched
// out of those wanted) shows: `while_waiting` only while the walk waits for
// a page; `throughout` from the start, hidden only while `each` is told of a
// mod that was not checked (ignored, held or unreadable), which a mode may print
// at once.
enum class CheckCounter : uint8_t { never, while_waiting, throughout };
void CheckEach(CheckAhead& checks, const std::function<void(const Checked&)>& each,
               CheckCounter counter = CheckCounter::never);
// The same over a check of its own.
void CheckEach(const Services& services, const std::vector<std::unique_ptr<installed::Manifest>>& mods,
               const std::function<void(const Checked&)>& each, CheckCounter counter = CheckCounter::never);

}  // namespace tt::update
