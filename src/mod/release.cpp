/*
 * Decides which release of a page to offer: the first acceptable one if it is newer than the
 * installed mod, or the exact version that a pinned text names. CheckUpdates gathers the settings
 * and the fetched page and hands them to findLatestUpdate, while UpdateFromString does its own
 * search. Both searches pass releases through ReleaseFilter and report failure in the outcome's
 * error, next to whatever is known of the Update.
 */
#include "mod/release.hpp"

#include <algorithm>

#include "config/settings.hpp"
#include "mod/game_version.hpp"
#include "mod/mod_id.hpp"

namespace tt::mod {

const Error ErrNoUpdate("no update");
const Error ErrNoModID("no modid");
const Error ErrSkippedPreRelease("skipped pre-release version");
const Error ErrSkippedPreReleaseGame("skipped pre-release game version");

namespace {

Update NamedOnly(const ModPage& page) {
  Update u;
  u.Name = page.Name;
  return u;
}

// One page can carry releases of several mod ids; once any release names
// `modID`, releases naming another id belong to a different mod and must
// never be offered in its place. Pages where no release names the id (looked
// up by number) are taken whole.
class ReleaseFilter {
 public:
  // Keeps only a view of the id, so the caller's string must outlive the filter. An empty id
  // leaves the filter off.
  ReleaseFilter(const ModPage& page, std::string_view modID) : modID_(modID) {
    active_ = !modID.empty() && std::ranges::any_of(page.Releases, [&](const Release& r) {
      return SameModID(r.ModIDStr, modID);
    });
  }
  bool Passes(const Release& r) const {
    // A release without an id still passes: with releases for "a", "" and "b", a filter for "a"
    // drops only "b".
    return !active_ || r.ModIDStr.empty() || SameModID(r.ModIDStr, modID_);
  }

 private:
  std::string_view modID_;
  bool active_ = false;
};

bool OnlyForPreReleaseGames(const Release& r) {
  // all_of is true on an empty range, so without the first test a release with no tags would count
  // as pre-release only.
  return !r.Tags.empty() && std::ranges::all_of(r.Tags, [](const SemVer& t) { return t.PreRelease(); });
}

Update UpdateOf(const ModPage& page, const Release& r, std::string_view modID) {
  return Update{.Name = page.Name, .URL = r.Mainfile, .Version = r.ModVersion, .Filename = r.Filename,
                .ModID = std::string(modID)};
}

}  // namespace

UpdateOutcome findLatestUpdate(const Manifest& m, const ModPage& page, bool allowPreRelease,
                               const std::optional<SemVer>& game) {
  UpdateOutcome out{.update = NamedOnly(page), .error = ErrNoUpdate};
  ReleaseFilter filter(page, m.ModID);
  const Release* accepted = nullptr;
  // Page order decides, not the highest version: the loop stops at the first release that fits.
  for (const Release& r : page.Releases) {
    if (!filter.Passes(r)) continue;
    const Error* skip = nullptr;
    if (game && !ForGame(r, *game)) {
      skip = &ErrSkippedOtherGame;
    } else if (allowPreRelease) {
      accepted = &r;
      break;
    } else if (r.ModVersion.PreRelease()) {
      skip = &ErrSkippedPreRelease;
    } else if (OnlyForPreReleaseGames(r) && SkipsPreReleaseGames(game)) {
      skip = &ErrSkippedPreReleaseGame;
    }
    if (skip == nullptr) {
      accepted = &r;
      break;
    }
    // Only the first skip is reported.
    if (Is(*out.error, ErrNoUpdate)) {
      out.error = *skip;
      out.update.Version = r.ModVersion;
    }
  }
  // Example with pre-releases off and no game set: 1.2.0 is installed and the page lists
  // 1.3.0-rc.1, then 1.2.0. The first is skipped and noted, the second accepted but not newer, so
  // the caller gets ErrSkippedPreRelease with version 1.3.0-rc.1.
  if (accepted != nullptr && accepted->ModVersion.Compare(m.Version) > 0) {
    return UpdateOutcome{.update = UpdateOf(page, *accepted, m.ModID), .error = std::nullopt};
  }
  return out;
}

UpdateOutcome Manifest::CheckUpdates() {
  if (ModID.empty()) return UpdateOutcome{.update = {}, .error = ErrNoModID};
  auto page = FetchModPage();
  if (!page) return UpdateOutcome{.update = {}, .error = Error::Wrap("Info.CheckUpdates: ", page.error())};
  const config::Settings& cfg = config::Get();
  // An installed pre-release opts in to further ones, whatever the setting says.
  bool allowPreRelease = Version.PreRelease() || cfg.AllowPreRelease;
  std::optional<SemVer> game;
  if (!cfg.GameVersion.empty()) game = SemVer(cfg.GameVersion);
  return findLatestUpdate(*this, **page, allowPreRelease, game);
}

UpdateOutcome UpdateFromString(std::string_view text) {
  std::size_t at = text.find('@');
  if (at == std::string_view::npos) return UpdateOutcome{.update = {}, .error = Error("failed to parse info")};
  std::string_view modID = text.substr(0, at);

  // Parsed before the fetch, so a malformed version fails without one.
  auto version = NewSemVer(text.substr(at + 1));
  if (!version) return UpdateOutcome{.update = {}, .error = Error::Wrap("UpdateFromString: ", version.error())};

  Manifest m;
  m.ModID = std::string(modID);
  auto fetched = m.FetchModPage();
  if (!fetched) return UpdateOutcome{.update = {}, .error = Error::Wrap("UpdateFromString: ", fetched.error())};
  const ModPage& page = **fetched;

  ReleaseFilter filter(page, modID);
  for (const Release& r : page.Releases) {
    // The pin is exact, so neither the pre-release nor the game tests apply here.
    if (filter.Passes(r) && r.ModVersion.Compare(*version) == 0) {
      return UpdateOutcome{.update = UpdateOf(page, r, modID), .error = std::nullopt};
    }
  }
  return UpdateOutcome{.update = NamedOnly(page),
                       .error = Error("UpdateFromString: no release found for " + std::string(modID))};
}

}  // namespace tt::mod
