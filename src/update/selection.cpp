/*
 * Picks one release from a mod's page, either the first acceptable one that is newer than what is
 * installed or one at an exact version. CheckUpdates, CheckHeld and UpdateFromString fetch the
 * page through Services and pass it to FindLatestUpdate or ReleaseOfVersion, which work on the
 * page alone. Both of those run the releases through ReleaseFilter first, so a page shared by
 * several mods can't offer the wrong one. The answer is an UpdateOutcome: with no error its Update
 * is complete, otherwise the error says why nothing was chosen.
 */
#include "update/selection.hpp"

#include <algorithm>

#include "base/ascii.hpp"
#include "moddb/page_slim.hpp"
#include "platform/large_blocks.hpp"
#include "update/game_version.hpp"

namespace tt::update {

const Error ErrNoUpdate("no update");
const Error ErrNoModID("no modid");
const Error ErrSkippedPreRelease("skipped pre-release version");
const Error ErrSkippedPreReleaseGame("skipped pre-release game version");

namespace {

// For outcomes without a release: the caller can still name the mod, while the URL and file name
// stay empty.
Update namedOnly(const moddb::ModPage& page) {
  Update u;
  u.Name = page.Name;
  return u;
}

// The database matches mod ids without regard to ASCII letter case.
bool sameModID(std::string_view a, std::string_view b) { return base::EqualsFolded(a, b); }

// One page can carry releases of several mod ids; once any release names
// `modID`, releases naming another id belong to a different mod and must
// never be offered in its place. Pages where no release names the id (looked
// up by number) are taken whole.
class ReleaseFilter {
 public:
  // Letter case is ignored, so "Alpha" turns the filter on for a page with releases of "alpha" and
  // "beta", and "beta" is then held back. Only a view of `modID` is kept, so its text must outlive
  // the filter.
  ReleaseFilter(const moddb::ModPage& page, std::string_view modID) : modID_(modID) {
    active_ = !modID.empty() && std::ranges::any_of(page.Releases, [&](const moddb::Release& r) {
      return sameModID(r.ModIDStr, modID);
    });
  }
  // A release that names no id passes even when the filter is on, since nothing ties it to another
  // mod.
  bool Passes(const moddb::Release& r) const {
    return !active_ || r.ModIDStr.empty() || sameModID(r.ModIDStr, modID_);
  }

 private:
  std::string_view modID_;
  bool active_ = false;
};

bool onlyForPreReleaseGames(const moddb::Release& r) {
  // The empty check matters: all_of is true for an empty list, and a release without tags would
  // count as made for pre-release games. One stable tag is enough to make this false.
  return !r.Tags.empty() && std::ranges::all_of(r.Tags, [](const base::SemVer& t) { return t.PreRelease(); });
}

// Carries the id that was asked for, not the release's own, which may be empty or in another
// letter case.
Update updateOf(const moddb::ModPage& page, const moddb::Release& r, std::string_view modID) {
  return Update{.Name = page.Name, .URL = r.Mainfile, .Version = r.ModVersion, .Filename = r.Filename,
                .ModID = std::string(modID)};
}

}  // namespace

UpdateOutcome FindLatestUpdate(std::string_view modID, const base::SemVer& installed,
                               const moddb::ModPage& page, bool allowPreRelease,
                               const std::optional<base::SemVer>& game) {
  // What is returned when nothing is accepted and nothing worth reporting was skipped, as for a
  // page without releases.
  UpdateOutcome out{.Update = namedOnly(page), .Error = ErrNoUpdate};
  ReleaseFilter filter(page, modID);
  const moddb::Release* accepted = nullptr;
  for (const moddb::Release& r : page.Releases) {
    if (!filter.Passes(r)) continue;
    const Error* skip = nullptr;
    // Comes before the pre-release rules, so allowing pre-releases does not let in a release for
    // another game version.
    if (game && !ForGame(r, *game)) {
      // Passing over what would be no update anyway is no news.
      if (r.ModVersion.Compare(installed) <= 0) continue;
      skip = &ErrSkippedOtherGame;
    } else if (allowPreRelease) {
      // Allowing pre-releases lifts both rules below, the one on the mod's version and the one on
      // the game versions it is tagged for.
      accepted = &r;
      break;
    } else if (r.ModVersion.PreRelease()) {
      skip = &ErrSkippedPreRelease;
    } else if (onlyForPreReleaseGames(r) && SkipsPreReleaseGames(game)) {
      skip = &ErrSkippedPreReleaseGame;
    }
    if (skip == nullptr) {
      accepted = &r;
      break;
    }
    // Only the first skip is reported.
    if (Is(*out.Error, ErrNoUpdate)) {
      // ErrNoUpdate doubles as the mark that no skip is noted yet. With 2.0.0 installed and a page
      // listing 2.1.0-rc.2, 2.1.0-rc.1 and 2.0.0, the first is noted, the second ignored and the
      // third accepted but not newer, so the caller gets ErrSkippedPreRelease with version
      // 2.1.0-rc.2.
      out.Error = *skip;
      out.Update.Version = r.ModVersion;
    }
  }
  // Only the first accepted release is compared. If it is 1.2.0 and so is the installed mod, a
  // 1.3.0 further down the page is not looked at: page order decides, not the highest version. An
  // accepted newer release also discards a skip noted before it.
  if (accepted != nullptr && accepted->ModVersion.Compare(installed) > 0) {
    return UpdateOutcome{.Update = updateOf(page, *accepted, modID), .Error = std::nullopt};
  }
  return out;
}

bool AllowsPreRelease(const config::Settings& settings, const base::SemVer& installed) {
  return installed.PreRelease() || settings.AllowPreRelease;
}

void KeepPageHead(std::shared_ptr<const moddb::ModPage>& page) {
  // A page that was never fetched is null, as CheckUpdates leaves `page` alone when the fetch
  // fails.
  if (!page) return;
  // Real pages hold a few hundred releases; far more are megabytes of small
  // blocks that would stay with the thread that decoded them.
  constexpr std::size_t kManyReleases = 4096;
  // Counted before the next line swaps the page for its head, after which the number is lost.
  const bool many = page->Releases.size() > kManyReleases;
  page = moddb::PageHead(*page);
  // Has to follow the swap, which lets go of this reference to the full page; before it there
  // would be nothing to give back.
  if (many) platform::GiveBackFreeMemory();
}

UpdateOutcome CheckUpdates(const Services& services, const installed::Manifest& m,
                           std::shared_ptr<const moddb::ModPage>* page) {
  if (m.ModID.empty()) return UpdateOutcome{.Update = {}, .Error = ErrNoModID};
  auto fetched = services.Pages.Fetch(m.ModID);
  if (!fetched) return UpdateOutcome{.Update = {}, .Error = Error::Wrap("Info.CheckUpdates: ", fetched.error())};
  // Handed over before the choice is made, so the caller has the page even when the outcome is an
  // error such as ErrNoUpdate.
  if (page != nullptr) *page = *fetched;
  return FindLatestUpdate(m.ModID, m.Version, **fetched, AllowsPreRelease(services.Settings, m.Version),
                          config::GameVersionOf(services.Settings));
}

UpdateOutcome ReleaseOfVersion(const moddb::ModPage& page, std::string_view modID, const base::SemVer& version) {
  // The same filter as for updates, so an equal version number of another mod on the page is not
  // taken. Of several matches the first on the page wins.
  ReleaseFilter filter(page, modID);
  for (const moddb::Release& r : page.Releases) {
    if (filter.Passes(r) && r.ModVersion.Compare(version) == 0) {
      return UpdateOutcome{.Update = updateOf(page, r, modID), .Error = std::nullopt};
    }
  }
  return UpdateOutcome{.Update = namedOnly(page),
                       .Error = Error("UpdateFromString: no release found for " + std::string(modID))};
}

UpdateOutcome UpdateFromString(const Services& services, std::string_view text) {
  std::size_t at = text.find('@');
  if (at == std::string_view::npos) return UpdateOutcome{.Update = {}, .Error = Error("failed to parse info")};
  std::string_view modID = text.substr(0, at);

  // Parsed before the fetch, so that a malformed version costs no request.
  auto version = base::NewSemVer(text.substr(at + 1));
  if (!version) return UpdateOutcome{.Update = {}, .Error = Error::Wrap("UpdateFromString: ", version.error())};

  auto fetched = services.Pages.Fetch(modID);
  if (!fetched) return UpdateOutcome{.Update = {}, .Error = Error::Wrap("UpdateFromString: ", fetched.error())};
  return ReleaseOfVersion(**fetched, modID, *version);
}

UpdateOutcome CheckHeld(const Services& services, const installed::Manifest& m, const base::SemVer& held,
                        std::shared_ptr<const moddb::ModPage>* page) {
  auto fetched = services.Pages.Fetch(m.ModID);
  if (!fetched) return UpdateOutcome{.Update = {}, .Error = Error::Wrap("Info.CheckUpdates: ", fetched.error())};
  if (page != nullptr) *page = *fetched;
  // The held version is not compared with the installed one, so it may well be the older of the
  // two.
  UpdateOutcome out = ReleaseOfVersion(**fetched, m.ModID, held);
  // ReleaseOfVersion has one way to fail, no matching release, so replacing its text hides no
  // other cause.
  if (out.Error) out.Error = Error("held version " + held.String() + " not found in the mod database");
  return out;
}

}  // namespace tt::update
