#include "update/check.hpp"

#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/progress.hpp"
#include "platform/progress_line.hpp"
#include "update/game_version.hpp"
#include "update/prefetch.hpp"

namespace tt::update {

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

void Lookahead::Start(std::function<void(const Checked&)> take) {
  std::lock_guard lock(mutex_);
  take_ = std::move(take);
  for (const Checked& c : known_) {
    if (c.index > at_) take_(c);
  }
  known_.clear();
}

void Lookahead::reached(std::size_t index) {
  std::lock_guard lock(mutex_);
  at_ = index;
}

void Lookahead::found(const Checked& c) {
  std::lock_guard lock(mutex_);
  if (c.index <= at_) return;
  if (take_) {
    take_(c);
  } else {
    known_.push_back(c);
  }
}

void CheckEach(const Services& services, const std::vector<std::unique_ptr<installed::Manifest>>& mods,
               const std::function<void(const Checked&)>& each, CheckCounter counter, Lookahead* lookahead) {
  const config::Settings& settings = services.settings;
  // Outcomes found on the fetching threads; each read by the walk only after
  // WaitFor for its mod.
  std::vector<std::optional<UpdateOutcome>> early(mods.size());
  std::unordered_map<const installed::Manifest*, std::size_t> index;
  // Checked on the fetching thread, so that a page is let go of as soon as it
  // is decoded rather than held in full until the walk comes to it.
  for (std::size_t i = 0; i < mods.size(); ++i) index.emplace(mods[i].get(), i);
  const std::function<void(installed::Manifest&)> checkEarly = [&](installed::Manifest& m) {
    const std::size_t i = index.at(&m);
    early[i] = CheckUpdates(services, m);
    KeepPageHead(m);
    const Verdict verdict = VerdictOf(*early[i]);
    if (lookahead != nullptr && verdict == Verdict::update) {
      lookahead->found(Checked{.mod = m, .verdict = verdict, .outcome = *early[i], .index = i});
    }
  };
  // Exactly the pages the walk below asks for, fetched ahead of it; the walk
  // waits only for the mod it is at.
  PagePrefetcher prefetch(
      services.pages, mods,
      [&](const installed::Manifest& m) { return !IsIgnored(settings, m) && !m.Error && !m.ModID.empty(); },
      PagePrefetcher::kDefaultLimit, checkEarly);
  const bool throughout = counter == CheckCounter::throughout;
  std::optional<platform::ProgressTask> checking;
  if (counter != CheckCounter::never) {
    checking.emplace([&](double) { return platform::CountLine("checking", prefetch.Finished(), prefetch.Wanted()); },
                     platform::kProgressDelay, throughout && prefetch.Wanted() > 0);
  }
  // The walk's turn for a mod begins once its check is done, so the mod it
  // waits for still counts as ahead.
  const auto turn = [&](const Checked& c) {
    if (lookahead != nullptr) lookahead->reached(c.index);
    each(c);
  };
  // Told with the counter off the screen, for a mode that prints at once.
  const auto tellUnchecked = [&](installed::Manifest& m, Verdict verdict, std::size_t i) {
    if (throughout) checking->Show(false);
    turn(Checked{.mod = m, .verdict = verdict, .outcome = {}, .index = i});
    if (throughout) checking->Show(true);
  };
  for (std::size_t i = 0; i < mods.size(); ++i) {
    installed::Manifest& m = *mods[i];
    if (IsIgnored(settings, m)) {
      tellUnchecked(m, Verdict::ignored, i);
      continue;
    }
    if (m.Error) {
      tellUnchecked(m, Verdict::unreadable, i);
      continue;
    }
    if (counter == CheckCounter::while_waiting) checking->Show(true);
    prefetch.WaitFor(m);
    if (counter == CheckCounter::while_waiting) checking->Show(false);
    UpdateOutcome outcome = early[i] ? std::move(*early[i]) : CheckUpdates(services, m);
    KeepPageHead(m);
    const Verdict verdict = VerdictOf(outcome);
    turn(Checked{.mod = m, .verdict = verdict, .outcome = std::move(outcome), .index = i});
  }
}

}  // namespace tt::update
