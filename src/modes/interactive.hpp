#pragma once
// The interactive update: checks every mod, lists the updates found, asks
// which to leave out, then replaces the rest.

#include <iosfwd>

#include "update/services.hpp"

namespace tt::modes {

// Talks through the given streams (never the globals, so tests can drive
// it); failures are printed, never returned.
void Interactive(const update::Services& services, std::istream& in, std::ostream& out);

}  // namespace tt::modes
