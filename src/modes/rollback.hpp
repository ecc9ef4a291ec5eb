#pragma once
// Undoes the newest recorded run for the mods folder that is not rolled
// back yet (update/rollback.hpp), one line per mod.

#include <iosfwd>

#include "update/services.hpp"

namespace tt::modes {

// 0 when every mod of the run was put back or was already as before (also
// in a dry run, which changes nothing); 1 otherwise, and when there is
// nothing to roll back.
int Rollback(const update::Services& services, std::ostream& out);

}  // namespace tt::modes
