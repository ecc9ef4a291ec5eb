#pragma once
// The hold mode: --hold and --unhold change holds.txt and nothing else.

#include <iosfwd>

#include "config/settings.hpp"

namespace tt::modes {

// Holds each of settings.HoldRequests ("id" at its installed version, or
// "id@version") and releases each of settings.UnholdRequests. An id matches
// an installed mod's id with ASCII letter case ignored, or its name exactly;
// a release also matches the held ids, so a mod no longer installed can be
// released. One line per mod on `out` ("Held <name> (<id>) at <v>",
// "Released <name> (<id>)"), status 0. An id that matches nothing, or more
// than one mod, goes to `err` and nothing changes: status 2. A holds file
// that can't be written: status 1.
int Holds(const config::Settings& settings, std::ostream& out, std::ostream& err);

}  // namespace tt::modes
