/*
 * Turns a folder into a mod list with at least one entry, or into one printed line and nullopt, so
 * a caller need only test the result.
 */
#include "modes/update_common.hpp"

#include <ostream>

#include "installed/discovery.hpp"
#include "platform/terminal_filter.hpp"

namespace tt::modes {

std::optional<ModList> DiscoverOrSay(const std::string& folder, std::ostream& out, std::string_view errorPrefix,
                                     const installed::DiscoveryLimits& limits) {
  auto found = installed::ManifestsFromPath(folder, limits);
  if (!found) {
    out << errorPrefix << platform::OneLine(found.error().Text()) << "\n";
    return std::nullopt;
  }
  if (found->empty()) {
    out << "No Mods found\n";
    return std::nullopt;
  }
  // Moved, since a vector of unique_ptr can't be copied.
  return std::move(*found);
}

}  // namespace tt::modes
