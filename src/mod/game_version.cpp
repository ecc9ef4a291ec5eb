/*
 * Matches mod releases to a game version by major and minor alone, so patch numbers and
 * pre-release parts play no role. Both parts are cut out of the version text on each comparison,
 * and a release fits once one of its tags matches.
 */
#include "mod/game_version.hpp"

#include <algorithm>
#include <string_view>

namespace tt::mod {

const Error ErrSkippedOtherGame("skipped release for another game version");

namespace {

// Major and minor of a valid version: the text up to the second "." of its
// numeric part ("v1.20" -> "1", "20"; "v2" -> "2", "0").
struct Line {
  std::string_view major, minor;
};

std::optional<Line> lineOf(const SemVer& v) {
  if (!v.IsValid()) return std::nullopt;
  std::string_view t = v.Text();
  t.remove_prefix(1);
  t = t.substr(0, t.find_first_of("-+"));
  std::size_t dot = t.find('.');
  if (dot == std::string_view::npos) return Line{t, "0"};
  std::string_view rest = t.substr(dot + 1);
  return Line{t.substr(0, dot), rest.substr(0, rest.find('.'))};
}

}  // namespace

bool SameGameLine(const SemVer& a, const SemVer& b) {
  auto la = lineOf(a), lb = lineOf(b);
  // The parts are compared as text, and an invalid version matches nothing, not even itself.
  return la && lb && la->major == lb->major && la->minor == lb->minor;
}

bool ForGame(const Release& r, const SemVer& game) {
  // A release without tags fits whatever the game version is.
  return r.Tags.empty() || std::ranges::any_of(r.Tags, [&](const SemVer& t) { return SameGameLine(t, game); });
}

bool SkipsPreReleaseGames(const std::optional<SemVer>& game) { return !game || !game->PreRelease(); }

Result<std::optional<SemVer>> ParseGameVersion(const std::string& text) {
  if (text.empty()) return std::optional<SemVer>{};
  return std::optional<SemVer>{TT_TRY(NewSemVer(text))};
}

}  // namespace tt::mod
