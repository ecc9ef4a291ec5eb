// No request, no change, no question; the exit status tells scripts whether
// anything was found.

#include "modes/doctor.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <system_error>

#include "installed/discovery.hpp"
#include "installed/doctor_checks.hpp"
#include "platform/paths.hpp"

namespace tt::modes {

int Doctor(const config::Settings& cfg, std::ostream& out) {
  std::vector<installed::Problem> problems;
  auto found = installed::ManifestsFromPath(cfg.ModPath);
  if (!found) {
    problems.push_back({"The mods folder can't be read: " + found.error().Text(), {}});
  } else {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(platform::ToPath(cfg.ModPath), ec), end; !ec && it != end;
         it.increment(ec))
      names.push_back(platform::FromPath(it->path().filename()));
    std::sort(names.begin(), names.end());
    problems = installed::FindProblems(*found, names, config::GameVersionOf(cfg));
  }
  out << installed::RenderProblems(problems) << std::flush;
  return problems.empty() ? 0 : 1;
}

}  // namespace tt::modes
