#pragma once
// Checking every installed mod for an update, in the order of the mods
// folder, with the verdict for each; the modes only say what it means.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "config/settings.hpp"
#include "installed/manifest.hpp"
#include "update/selection.hpp"
#include "update/services.hpp"

namespace tt::update {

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
UpdateOutcome CheckMod(const Services& services, installed::Manifest& m);

struct Checked {
  installed::Manifest& mod;
  Verdict verdict;
  UpdateOutcome outcome;  // empty for ignored, held and unreadable
  std::size_t index = 0;  // of `mod` in the walk
  // The mod's hold, whatever the verdict (held, an update to the held
  // version, or failed when the database lacks it); null when not held.
  const config::Hold* hold = nullptr;
};

class Lookahead;

// Calls `each` for every mod of `mods`, in order, with its verdict. The
// pages of the mods still ahead are fetched meanwhile (exactly those that
// will be checked, at most kPageFetchesAtOnce at once), so a check costs
// about one round trip per kPageFetchesAtOnce mods however long `each`
// takes (it may ask the user). `each` may change the mod it is given, not
// the others.
//
// On a progress terminal `counter` says when "checking N/M" (pages fetched
// out of those wanted) shows: `while_waiting` only while the walk waits for
// a page; `throughout` from the start, hidden only while `each` is told of a
// mod that was not checked (ignored or unreadable), which a mode may print
// at once.
//
// With `lookahead`, each mod is checked on the thread that fetched its page,
// as soon as it arrives, so that the lookahead learns its verdict early.
enum class CheckCounter : uint8_t { never, while_waiting, throughout };
void CheckEach(const Services& services, const std::vector<std::unique_ptr<installed::Manifest>>& mods,
               const std::function<void(const Checked&)>& each, CheckCounter counter = CheckCounter::never,
               Lookahead* lookahead = nullptr);

// Lets a walk act on the updates of mods before it reaches them (the simple
// mode once "all" is answered): hand one to CheckEach and Start it from
// inside `each`.
class Lookahead {
 public:
  // From now on every mod after the one the walk is at whose verdict is
  // update goes to `take` as soon as that verdict is known: on the thread
  // that found it, in no set order, once, and always before that mod's own
  // turn in the walk. Those already known go to `take` here and now.
  void Start(std::function<void(const Checked&)> take);

 private:
  friend void CheckEach(const Services&, const std::vector<std::unique_ptr<installed::Manifest>>&,
                        const std::function<void(const Checked&)>&, CheckCounter, Lookahead*);
  void reached(std::size_t index);
  void found(const Checked& c);

  std::mutex mutex_;
  std::function<void(const Checked&)> take_;  // guarded by mutex_
  std::size_t at_ = 0;                        // guarded by mutex_
  std::vector<Checked> known_;                // found before Start; guarded by mutex_
};

}  // namespace tt::update
