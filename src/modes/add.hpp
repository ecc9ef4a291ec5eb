#pragma once
// Installing mods by id (--add), with the mods they depend on.

#include <iosfwd>

#include "update/services.hpp"

namespace tt::modes {

// Installs the mods of settings.AddMods in order, each with what the
// "dependencies" of its archive name and the folder lacks (unless NoDeps),
// recursively; what is installed already is left as it is. One line per
// mod, then "Finished adding: N installed, N already installed, N failed".
// A dry run only shows the release each named mod would get. Gives the exit
// status: 0 when everything asked for is installed or was there, else 1.
int Add(const update::Services& services, std::ostream& out);

}  // namespace tt::modes
