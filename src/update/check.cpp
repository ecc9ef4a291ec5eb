/*
 * Settles which installed mods need an update check, runs those checks on background threads and
 * hands the verdicts to a callback in list order. Ignored, unreadable and held-in-place mods get
 * their verdict without a request; the others go through CheckMod, whose error is then mapped to a
 * verdict. The CheckAhead constructor fixes that split before results_ is set up, because the
 * checks read it. CheckEach waits for one index after another, so a slow check delays the mods
 * behind it but never reorders them.
 */
#include "update/check.hpp"

#include <optional>
#include <utility>

#include "platform/progress.hpp"
#include "platform/progress_line.hpp"
#include "update/game_version.hpp"

namespace tt::update {

// Even "nothing newer" arrives as an error, so only an outcome without one is an update; an error
// that matches none of the four tests counts as failed.
Verdict VerdictOf(const UpdateOutcome& outcome) {
  if (!outcome.error) return Verdict::update;
  if (Is(*outcome.error, ErrNoUpdate)) return Verdict::up_to_date;
  if (Is(*outcome.error, ErrSkippedPreRelease)) return Verdict::pre_release;
  if (Is(*outcome.error, ErrSkippedPreReleaseGame)) return Verdict::pre_release_game;
  if (Is(*outcome.error, ErrSkippedOtherGame)) return Verdict::other_game;
  return Verdict::failed;
}

bool IsIgnored(const config::Settings& settings, const installed::Manifest& m) {
  return settings.IgnoredMods.contains(m.ModID);
}

const config::Hold* HoldOf(const config::Settings& settings, const installed::Manifest& m) {
  if (m.ModID.empty()) return nullptr;
  return config::FindHold(settings.Holds, m.ModID);
}

std::optional<Verdict> UncheckedVerdict(const config::Settings& settings, const installed::Manifest& m) {
  if (IsIgnored(settings, m)) return Verdict::ignored;
  if (m.Error) return Verdict::unreadable;
  if (const config::Hold* hold = HoldOf(settings, m); hold != nullptr && hold->Version.Compare(m.Version) == 0) {
    return Verdict::held;
  }
  return std::nullopt;
}

UpdateOutcome CheckMod(const Services& services, const installed::Manifest& m,
                       std::shared_ptr<const moddb::ModPage>* page) {
  if (const config::Hold* hold = HoldOf(services.settings, m)) return CheckHeld(services, m, hold->Version, page);
  return CheckUpdates(services, m, page);
}

CheckAhead::CheckAhead(const Services& services, const std::vector<std::unique_ptr<installed::Manifest>>& mods)
    : services_(services),
      mods_(mods),
      checks_([&] {
        std::vector<char> out;
        out.reserve(mods.size());
        for (const auto& m : mods) out.push_back(UncheckedVerdict(services.settings, *m) ? 0 : 1);
        return out;
      }()),
      wanted_([&] {
        std::size_t n = 0;
        // Must match the condition under which check() counts a page: of five mods, one ignored
        // and one without an id, three are wanted. Checks(i) already works here because checks_ is
        // declared, and so initialised, before wanted_.
        for (std::size_t i = 0; i < mods.size(); ++i) n += Checks(i) && !mods[i]->ModID.empty() ? 1 : 0;
        return n;
      }()),
      results_(mods.size(), kPageFetchesAtOnce, [this](std::size_t i) { return check(i); }) {}

Checked CheckAhead::check(std::size_t i) {
  installed::Manifest& m = *mods_[i];
  if (!Checks(i)) {
    // The dereference relies on settings and manifest still answering as they did in the
    // constructor, where nullopt would have made Checks(i) true.
    return Checked{.mod = m,
                   .verdict = *UncheckedVerdict(services_.settings, m),
                   .outcome = {},
                   .index = i,
                   .page = nullptr,
                   .hold = HoldOf(services_.settings, m)};
  }
  std::shared_ptr<const moddb::ModPage> page;
  UpdateOutcome outcome = CheckMod(services_, m, &page);
  // Let go of the releases here, as soon as the page is decoded, rather than
  // hold them until the walk comes to this mod.
  KeepPageHead(page);
  if (!m.ModID.empty()) ++fetched_;
  const Verdict verdict = VerdictOf(outcome);
  return Checked{.mod = m,
                 .verdict = verdict,
                 .outcome = std::move(outcome),
                 .index = i,
                 .page = std::move(page),
                 .hold = HoldOf(services_.settings, m)};
}

const Update* CheckAhead::UpdateAt(std::size_t i) {
  const Checked& c = Wait(i);
  return c.verdict == Verdict::update ? &c.outcome.update : nullptr;
}

void CheckEach(CheckAhead& checks, const std::function<void(const Checked&)>& each, CheckCounter counter) {
  const bool throughout = counter == CheckCounter::throughout;
  std::optional<platform::ProgressTask> checking;
  if (counter != CheckCounter::never) {
    checking.emplace([&](double) { return platform::CountLine("checking", checks.Fetched(), checks.Wanted()); },
                     platform::kProgressDelay, throughout && checks.Wanted() > 0);
  }
  for (std::size_t i = 0; i < checks.Count(); ++i) {
    if (!checks.Checks(i)) {
      // Told with the counter off the screen, for a mode that prints at once.
      if (throughout) checking->Show(false);
      each(checks.Wait(i));
      if (throughout) checking->Show(true);
      continue;
    }
    if (counter == CheckCounter::while_waiting) checking->Show(true);
    const Checked& c = checks.Wait(i);
    if (counter == CheckCounter::while_waiting) checking->Show(false);
    each(c);
  }
}

void CheckEach(const Services& services, const std::vector<std::unique_ptr<installed::Manifest>>& mods,
               const std::function<void(const Checked&)>& each, CheckCounter counter) {
  // The results live in this frame: a Checked reference kept by the callback dangles after the
  // return.
  CheckAhead checks(services, mods);
  CheckEach(checks, each, counter);
}

}  // namespace tt::update
