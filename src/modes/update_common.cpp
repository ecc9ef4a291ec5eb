#include "modes/update_common.hpp"

#include <filesystem>
#include <ostream>
#include <system_error>

#include "installed/discovery.hpp"
#include "platform/paths.hpp"

namespace tt::modes {

bool IsIgnored(const config::Settings& cfg, const installed::Manifest& m) {
  return cfg.IgnoredMods.contains(m.ModID);
}

std::optional<ModList> DiscoverOrSay(const std::string& folder, std::ostream& out, std::string_view errorPrefix) {
  auto found = installed::ManifestsFromPath(folder);
  if (!found) {
    out << errorPrefix << found.error().Text() << "\n";
    return std::nullopt;
  }
  if (found->empty()) {
    out << "No Mods found\n";
    return std::nullopt;
  }
  return std::move(*found);
}

Status RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(platform::ToPath(path), ec);
  if (ec) return Fail("remove " + path + ": " + ec.message());
  return {};
}

}  // namespace tt::modes
