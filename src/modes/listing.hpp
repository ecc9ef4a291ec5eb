#pragma once
// The listing: every mod's details, with its database page address.

#include <iosfwd>

#include "installed/discovery.hpp"
#include "update/services.hpp"

namespace tt::modes {

// The texts discovery leaves out beyond `limits` are read back for each
// block as it is printed, so the blocks are the same whatever the limits.
void List(const update::Services& services, std::ostream& out, const installed::DiscoveryLimits& limits = {});

// The same mods as one JSON document on `out`: an array in discovery order.
// A folder that can't be read is a line on `err` and gives 1 (nothing on
// `out`, so that no script takes it for an empty folder); otherwise 0.
int ListJson(const update::Services& services, std::ostream& out, std::ostream& err,
             const installed::DiscoveryLimits& limits = {});

}  // namespace tt::modes
