// How the game version in force combines with the release walk and its
// pre-release rules.

#include "update/game_version.hpp"

#include <gtest/gtest.h>

#include "config/settings.hpp"
#include "update/selection.hpp"

namespace tt::update {
namespace {

using base::SemVer;
using config::ParseGameVersion;
using moddb::ModPage;
using moddb::Release;

// Builds a release from bare version numbers, adding the "v" to the mod version and to each tag.
// An empty tag list stands for a release that names no game version.
Release Rel(const std::string& version, std::vector<std::string> tags) {
  Release r;
  r.ModVersion = SemVer("v" + version);
  for (auto& t : tags) r.Tags.emplace_back("v" + t);
  r.Filename = version + ".zip";
  return r;
}

// Patch and pre-release parts don't matter, and a missing minor counts as 0, so "v2" matches
// "v2.0.5". Parts are compared as numbers, not as text: 1.2 and 1.20 are different lines although
// one is a prefix of the other.
TEST(GameVersion, SameGameLineComparesMajorAndMinorOnly) {
  EXPECT_TRUE(SameGameLine(SemVer("v1.20.4"), SemVer("v1.20")));
  EXPECT_TRUE(SameGameLine(SemVer("v1.20.0-rc.1"), SemVer("v1.20.9")));
  EXPECT_TRUE(SameGameLine(SemVer("v2"), SemVer("v2.0.5")));
  EXPECT_FALSE(SameGameLine(SemVer("v1.2.0"), SemVer("v1.20.0")));
  EXPECT_FALSE(SameGameLine(SemVer("v1.21.0"), SemVer("v1.20.0")));
  // An invalid version belongs to no line, so it doesn't match even an identical invalid one.
  EXPECT_FALSE(SameGameLine(SemVer("vbad"), SemVer("vbad")));
}

TEST(GameVersion, ParseReadsLikeAModVersion) {
  // The result wraps an optional, so two layers are unwrapped here. The text gains a "v" but isn't
  // padded to three parts: "1.20" gives "v1.20".
  EXPECT_EQ(ParseGameVersion("1.20")->value().Text(), "v1.20");
  EXPECT_EQ(ParseGameVersion("v1.21.0-rc.2")->value().Text(), "v1.21.0-rc.2");
  // Empty input is a success without a version, unlike "1.20.x" below, which is an error.
  EXPECT_FALSE(ParseGameVersion("")->has_value());
  ASSERT_FALSE(ParseGameVersion("1.20.x").has_value());
  EXPECT_EQ(ParseGameVersion("1.20.x").error().Text(), "SemVer: '1.20.x' is not a valid Semantic Version");
}

TEST(GameVersion, WalkPassesOverReleasesForOtherGames) {
  // One walk over a mod page: the installed version, the page's releases in order, and the game
  // version in force, where no value turns the game filter off.
  struct Case {
    std::string name;
    std::string installed;
    std::vector<Release> releases;
    std::optional<std::string> game;
    bool preRelease;
    // Stays empty for ErrNoUpdate, where no release is named.
    std::string version;      // offered, or reported as skipped
    const Error* error;       // nullptr: an update
  };
  // In the first case the game is 1.20.4: 2.0.0 is tagged 1.21.0, another line, and is passed
  // over; 1.5.0 is tagged 1.20.0, fits and is newer than 1.0.0, so it is offered. A fitting update
  // wins over an earlier skip; without one, the first recorded skip is reported. Being on the same
  // line isn't always enough: a release tagged only 1.21.0-rc.1 is held back from game 1.21.0 but
  // offered to 1.21.0-rc.2.
  const std::vector<Case> cases = {
      {"newest that fits", "1.0.0", {Rel("2.0.0", {"1.21.0"}), Rel("1.5.0", {"1.20.0"})}, "1.20.4", false, "v1.5.0",
       nullptr},
      {"patch release of the game fits", "1.0.0", {Rel("1.1.0", {"1.20.0"})}, "1.20.9", false, "v1.1.0", nullptr},
      {"any tag may fit", "1.0.0", {Rel("1.1.0", {"1.19.8", "1.20.1"})}, "1.20", false, "v1.1.0", nullptr},
      {"untagged fits every game", "1.0.0", {Rel("1.1.0", {})}, "1.20", false, "v1.1.0", nullptr},
      {"only other games", "1.0.0", {Rel("2.0.0", {"1.21.0"}), Rel("1.0.0", {"1.20.0"})}, "1.20", false, "v2.0.0",
       &ErrSkippedOtherGame},
      {"without a game version nothing changes", "1.0.0", {Rel("2.0.0", {"1.21.0"})}, std::nullopt, false, "v2.0.0",
       nullptr},
      // The game filter comes first: a pre-release for another game is
      // reported as for another game, and --pre-release does not lift it.
      {"pre-release for another game", "1.0.0", {Rel("2.0.0-rc.1", {"1.21.0"}), Rel("1.0.0", {"1.20.0"})}, "1.20",
       false, "v2.0.0-rc.1", &ErrSkippedOtherGame},
      {"pre-release allowed, other game", "1.0.0", {Rel("2.0.0-rc.1", {"1.21.0"}), Rel("1.1.0", {"1.20.0"})}, "1.20",
       true, "v1.1.0", nullptr},
      {"pre-release mod version for the game", "1.0.0", {Rel("1.1.0-rc.1", {"1.20.0"}), Rel("1.0.0", {"1.20.0"})},
       "1.20", false, "v1.1.0-rc.1", &ErrSkippedPreRelease},
      {"installed pre-release allows pre-releases", "1.0.0-rc.1", {Rel("1.0.0-rc.2", {"1.20.0"})}, "1.20", false,
       "v1.0.0-rc.2", nullptr},
      {"stable game, tagged only with its release candidate", "1.0.0",
       {Rel("1.1.0", {"1.21.0-rc.1"}), Rel("1.0.0", {"1.21.0"})}, "1.21.0", false, "v1.1.0",
       &ErrSkippedPreReleaseGame},
      {"pre-release game takes releases for pre-release games", "1.0.0", {Rel("1.1.0", {"1.21.0-rc.1"})},
       "1.21.0-rc.2", false, "v1.1.0", nullptr},
      {"pre-release game, other line", "1.0.0", {Rel("1.1.0", {"1.22.0-pre.1"}), Rel("1.0.0", {"1.21.0"})},
       "1.21.0-rc.2", false, "v1.1.0", &ErrSkippedOtherGame},
      {"first skip is reported", "1.0.0",
       {Rel("3.0.0", {"1.22.0"}), Rel("2.0.0-rc.1", {"1.20.0"}), Rel("1.0.0", {"1.20.0"})}, "1.20", false, "v3.0.0",
       &ErrSkippedOtherGame},
      {"fitting release not newer", "2.0.0", {Rel("3.0.0", {"1.21.0"}), Rel("1.5.0", {"1.20.0"})}, "1.20", false,
       "v3.0.0", &ErrSkippedOtherGame},
      // Only a newer release for another game is news.
      {"same version for another game", "0.1.1", {Rel("0.1.1", {"1.20.0"})}, "1.21.4", false, "", &ErrNoUpdate},
      {"older release for another game", "2.0.0", {Rel("1.0.0", {"1.19.8"})}, "1.20", false, "", &ErrNoUpdate},
      {"older release for another game takes no slot", "1.0.0",
       {Rel("0.9.0", {"1.19.8"}), Rel("1.1.0-rc.1", {"1.20.0"}), Rel("1.0.0", {"1.20.0"})}, "1.20", false,
       "v1.1.0-rc.1", &ErrSkippedPreRelease},
      {"older pre-release for another game", "1.0.0", {Rel("0.9.0-rc.1", {"1.19.8"})}, "1.20", false, "",
       &ErrNoUpdate},
      {"older release for another game, newer one after it", "1.0.0",
       {Rel("1.0.0", {"1.19.8"}), Rel("1.2.0", {"1.21.0"}), Rel("1.1.0", {"1.20.0"})}, "1.20", false, "v1.1.0",
       nullptr},
      // The pre-release rules keep theirs: a pre-release is reported even when older.
      {"older pre-release for the game", "1.0.0", {Rel("0.9.0-rc.1", {"1.20.0"})}, "1.20", false, "v0.9.0-rc.1",
       &ErrSkippedPreRelease},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SemVer installed("v" + c.installed);
    ModPage page;
    page.Name = "Foo";
    page.Releases = c.releases;
    std::optional<SemVer> game;
    // Both layers are unwrapped unchecked, so a game string in the table must be valid and not
    // empty.
    if (c.game) game = *ParseGameVersion(*c.game).value();
    // FindLatestUpdate receives the finished decision, so the test combines the flag with the
    // installed version itself. That is why 1.0.0-rc.1 is offered 1.0.0-rc.2 with the flag off.
    bool allow = c.preRelease || installed.PreRelease();
    UpdateOutcome out = FindLatestUpdate("", installed, page, allow, game);
    // Checked before the error because a skip also fills in the version: the outcome names the
    // release that was passed over.
    EXPECT_EQ(out.update.Version.String(), c.version);
    if (c.error == nullptr) {
      // The streamed text is evaluated only when the expectation fails, which is when the error
      // has a value to read.
      EXPECT_FALSE(out.error.has_value()) << out.error->Text();
    } else {
      // Stops the test before the next line reads an absent error; the remaining cases don't run
      // then.
      ASSERT_TRUE(out.error.has_value());
      EXPECT_TRUE(Is(*out.error, *c.error)) << out.error->Text();
    }
  }
}

}  // namespace
}  // namespace tt::update
