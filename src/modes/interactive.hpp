#pragma once
// The interactive update: checks every mod, lists the updates found, asks
// which to leave out, then replaces the rest.

#include <iosfwd>
#include <string>

namespace tt::modes {

// Reads config::Get(); talks through the given streams (never the globals,
// so tests can drive it); failures are printed, never returned.
void Interactive(std::istream& in, std::ostream& out);

}  // namespace tt::modes
