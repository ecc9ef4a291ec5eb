// The doctor: reads the mods folder and prints what would trouble the game.
// No request, no change, no question; the exit status tells scripts whether
// anything was found.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <system_error>

#include "config/settings.hpp"
#include "mod/discovery.hpp"
#include "mod/replace_journal.hpp"
#include "modes/doctor_checks.hpp"
#include "modes/modes.hpp"
#include "platform/paths.hpp"

namespace tt::modes {

int Doctor(std::ostream& out) {
  const config::Settings& cfg = config::Get();
  std::vector<Problem> problems;
  auto found = mod::ManifestsFromPath(cfg.ModPath);
  if (!found) {
    problems.push_back({"The mods folder can't be read: " + found.error().Text(), {}});
  } else {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(platform::ToPath(cfg.ModPath), ec), end; !ec && it != end;
         it.increment(ec))
      names.push_back(platform::FromPath(it->path().filename()));
    std::sort(names.begin(), names.end());
    std::optional<mod::SemVer> game;
    if (!cfg.GameVersion.empty()) game = mod::SemVer(cfg.GameVersion);
    problems = FindProblems(*found, names, game);
  }
  if (auto journals = mod::ListUnfinishedReplacements(cfg.BackupPath); journals) {
    for (auto& p : UnfinishedReplacementProblems(*journals)) problems.push_back(std::move(p));
  } else {
    problems.push_back({"The backup folder can't be read: " + journals.error().Text(), {}});
  }
  out << RenderProblems(problems) << std::flush;
  return problems.empty() ? 0 : 1;
}

}  // namespace tt::modes
