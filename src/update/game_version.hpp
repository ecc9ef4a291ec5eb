#pragma once
// Which releases suit the game the player runs. A release is made for a game
// when one of its game-version tags shares the game's major and minor
// version (patch releases of the game keep mods working); a release without
// tags suits every game.
//
// With a game version in force the walk over the releases checks it first:
// a release that can't run on the player's game is passed over whatever its
// own version, before the pre-release rules are asked; only one newer than
// the installed version is reported as skipped. When the game itself
// is a pre-release (1.21.0-rc.2), releases tagged only with pre-release game
// versions are what that player needs, so they are not passed over for it.

#include <optional>

#include "base/error.hpp"
#include "base/semver.hpp"
#include "moddb/mod_page.hpp"

namespace tt::update {

// "skipped release for another game version": nothing newer to install, and
// a newer release made only for other game versions was passed over.
extern const Error ErrSkippedOtherGame;

// True when `a` and `b` are valid and have the same major and minor number.
bool SameGameLine(const base::SemVer& a, const base::SemVer& b);

// True when `r` suits `game`: no tags, or a tag on the same game line.
bool ForGame(const moddb::Release& r, const base::SemVer& game);

// Whether the pre-release game rule (pass over releases tagged only with
// pre-release game versions) applies for the game in force.
bool SkipsPreReleaseGames(const std::optional<base::SemVer>& game);

}  // namespace tt::update
