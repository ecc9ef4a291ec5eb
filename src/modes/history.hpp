#pragma once
// The runs recorded for the mods folder (update/run_history.hpp), newest
// first. Asks nothing, changes nothing.

#include <iosfwd>

#include "config/settings.hpp"

namespace tt::modes {

// 0, or 1 when the history can't be read.
int History(const config::Settings& settings, std::ostream& out);

}  // namespace tt::modes
