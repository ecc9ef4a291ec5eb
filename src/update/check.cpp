#include "update/check.hpp"

#include "update/prefetch.hpp"

namespace tt::update {

Verdict VerdictOf(const UpdateOutcome& outcome) {
  if (!outcome.error) return Verdict::update;
  if (Is(*outcome.error, ErrNoUpdate)) return Verdict::up_to_date;
  if (Is(*outcome.error, ErrSkippedPreRelease)) return Verdict::pre_release;
  if (Is(*outcome.error, ErrSkippedPreReleaseGame)) return Verdict::pre_release_game;
  return Verdict::failed;
}

bool IsIgnored(const config::Settings& settings, const installed::Manifest& m) {
  return settings.IgnoredMods.contains(m.ModID);
}

void CheckEach(const Services& services, const std::vector<std::unique_ptr<installed::Manifest>>& mods,
               const std::function<void(const Checked&)>& each) {
  const config::Settings& settings = services.settings;
  // Exactly the pages the walk below asks for, fetched ahead of it; the walk
  // waits only for the mod it is at.
  PagePrefetcher prefetch(services.pages, mods, [&](const installed::Manifest& m) {
    return !IsIgnored(settings, m) && !m.Error && !m.ModID.empty();
  });
  for (const auto& owned : mods) {
    installed::Manifest& m = *owned;
    if (IsIgnored(settings, m)) {
      each(Checked{.mod = m, .verdict = Verdict::ignored, .outcome = {}});
      continue;
    }
    if (m.Error) {
      each(Checked{.mod = m, .verdict = Verdict::unreadable, .outcome = {}});
      continue;
    }
    prefetch.WaitFor(m);
    UpdateOutcome outcome = CheckUpdates(services, m);
    const Verdict verdict = VerdictOf(outcome);
    each(Checked{.mod = m, .verdict = verdict, .outcome = std::move(outcome)});
  }
}

}  // namespace tt::update
