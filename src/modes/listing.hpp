#pragma once
// The listing: every mod's details, with its database page address.

#include <iosfwd>

#include "installed/discovery.hpp"
#include "update/services.hpp"

namespace tt::modes {

// The texts discovery leaves out beyond `limits` are read back for each
// block as it is printed, so the blocks are the same whatever the limits.
void List(const update::Services& services, std::ostream& out, const installed::DiscoveryLimits& limits = {});

}  // namespace tt::modes
