#pragma once
// The simple update: walks the mods in order and asks about each update
// as it is found.

#include <iosfwd>

#include "update/services.hpp"

namespace tt::modes {

// Failures are printed, never returned.
void Simple(const update::Services& services, std::istream& in, std::ostream& out);

}  // namespace tt::modes
