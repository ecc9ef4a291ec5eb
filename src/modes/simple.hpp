#pragma once
// The simple update: walks the mods in order and asks about each update
// as it is found.

#include <iosfwd>
#include <string>

namespace tt::modes {

// Reads config::Get(); failures are printed, never returned.
void Simple(std::istream& in, std::ostream& out);

}  // namespace tt::modes
