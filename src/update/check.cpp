#include "update/check.hpp"

#include <optional>
#include <utility>

#include "platform/progress.hpp"
#include "platform/progress_line.hpp"
#include "update/game_version.hpp"

namespace tt::update {

Verdict VerdictOf(const UpdateOutcome& outcome) {
  if (!outcome.Error) return Verdict::Update;
  if (Is(*outcome.Error, ErrNoUpdate)) return Verdict::UpToDate;
  if (Is(*outcome.Error, ErrSkippedPreRelease)) return Verdict::PreRelease;
  if (Is(*outcome.Error, ErrSkippedPreReleaseGame)) return Verdict::PreReleaseGame;
  if (Is(*outcome.Error, ErrSkippedOtherGame)) return Verdict::OtherGame;
  return Verdict::Failed;
}

bool IsIgnored(const config::Settings& settings, const installed::Manifest& m) {
  return settings.IgnoredMods.contains(m.ModID);
}

const config::Hold* HoldOf(const config::Settings& settings, const installed::Manifest& m) {
  if (m.ModID.empty()) return nullptr;
  return config::FindHold(settings.Holds, m.ModID);
}

std::optional<Verdict> UncheckedVerdict(const config::Settings& settings, const installed::Manifest& m) {
  if (IsIgnored(settings, m)) return Verdict::Ignored;
  if (m.Error) return Verdict::Unreadable;
  if (const config::Hold* hold = HoldOf(settings, m); hold != nullptr && hold->Version.Compare(m.Version) == 0) {
    return Verdict::Held;
  }
  return std::nullopt;
}

UpdateOutcome CheckMod(const Services& services, const installed::Manifest& m,
                       std::shared_ptr<const moddb::ModPage>* page) {
  if (const config::Hold* hold = HoldOf(services.Settings, m)) return CheckHeld(services, m, hold->Version, page);
  return CheckUpdates(services, m, page);
}

CheckAhead::CheckAhead(const Services& services, const std::vector<std::unique_ptr<installed::Manifest>>& mods)
    : services_(services),
      mods_(mods),
      checks_([&] {
        std::vector<char> out;
        out.reserve(mods.size());
        for (const auto& m : mods) out.push_back(UncheckedVerdict(services.Settings, *m) ? 0 : 1);
        return out;
      }()),
      wanted_([&] {
        std::size_t n = 0;
        for (std::size_t i = 0; i < mods.size(); ++i) n += Checks(i) && !mods[i]->ModID.empty() ? 1 : 0;
        return n;
      }()),
      results_(mods.size(), kPageFetchesAtOnce, [this](std::size_t i) { return check(i); }) {}

Checked CheckAhead::check(std::size_t i) {
  installed::Manifest& m = *mods_[i];
  if (!Checks(i)) {
    return Checked{.Mod = m,
                   .Verdict = *UncheckedVerdict(services_.Settings, m),
                   .Outcome = {},
                   .Index = i,
                   .Page = nullptr,
                   .Hold = HoldOf(services_.Settings, m)};
  }
  std::shared_ptr<const moddb::ModPage> page;
  UpdateOutcome outcome = CheckMod(services_, m, &page);
  // Let go of the releases here, as soon as the page is decoded, rather than
  // hold them until the walk comes to this mod.
  KeepPageHead(page);
  if (!m.ModID.empty()) ++fetched_;
  const Verdict verdict = VerdictOf(outcome);
  return Checked{.Mod = m,
                 .Verdict = verdict,
                 .Outcome = std::move(outcome),
                 .Index = i,
                 .Page = std::move(page),
                 .Hold = HoldOf(services_.Settings, m)};
}

const Update* CheckAhead::UpdateAt(std::size_t i) {
  const Checked& c = Wait(i);
  return c.Verdict == Verdict::Update ? &c.Outcome.Update : nullptr;
}

void CheckEach(CheckAhead& checks, const std::function<void(const Checked&)>& each, CheckCounter counter) {
  const bool throughout = counter == CheckCounter::Throughout;
  std::optional<platform::ProgressTask> checking;
  if (counter != CheckCounter::Never) {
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
    if (counter == CheckCounter::WhileWaiting) checking->Show(true);
    const Checked& c = checks.Wait(i);
    if (counter == CheckCounter::WhileWaiting) checking->Show(false);
    each(c);
  }
}

void CheckEach(const Services& services, const std::vector<std::unique_ptr<installed::Manifest>>& mods,
               const std::function<void(const Checked&)>& each, CheckCounter counter) {
  CheckAhead checks(services, mods);
  CheckEach(checks, each, counter);
}

}  // namespace tt::update
