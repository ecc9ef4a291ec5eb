#include "update/check.hpp"

#include <optional>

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

void CheckEach(const Services& services, const std::vector<std::unique_ptr<installed::Manifest>>& mods,
               const std::function<void(const Checked&)>& each, CheckCounter counter) {
  const config::Settings& settings = services.settings;
  // Exactly the pages the walk below asks for, fetched ahead of it; the walk
  // waits only for the mod it is at.
  PagePrefetcher prefetch(services.pages, mods, [&](const installed::Manifest& m) {
    return !IsIgnored(settings, m) && !m.Error && !m.ModID.empty();
  });
  const bool throughout = counter == CheckCounter::throughout;
  std::optional<platform::ProgressTask> checking;
  if (counter != CheckCounter::never) {
    checking.emplace([&](double) { return platform::CountLine("checking", prefetch.Finished(), prefetch.Wanted()); },
                     platform::kProgressDelay, throughout && prefetch.Wanted() > 0);
  }
  // Told with the counter off the screen, for a mode that prints at once.
  const auto tellUnchecked = [&](installed::Manifest& m, Verdict verdict) {
    if (throughout) checking->Show(false);
    each(Checked{.mod = m, .verdict = verdict, .outcome = {}});
    if (throughout) checking->Show(true);
  };
  for (const auto& owned : mods) {
    installed::Manifest& m = *owned;
    if (IsIgnored(settings, m)) {
      tellUnchecked(m, Verdict::ignored);
      continue;
    }
    if (m.Error) {
      tellUnchecked(m, Verdict::unreadable);
      continue;
    }
    if (counter == CheckCounter::while_waiting) checking->Show(true);
    prefetch.WaitFor(m);
    if (counter == CheckCounter::while_waiting) checking->Show(false);
    UpdateOutcome outcome = CheckUpdates(services, m);
    const Verdict verdict = VerdictOf(outcome);
    each(Checked{.mod = m, .verdict = verdict, .outcome = std::move(outcome)});
  }
}

}  // namespace tt::update
