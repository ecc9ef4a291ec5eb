#pragma once
// The doctor: reads the mods folder and prints what would trouble the game.

#include <iosfwd>

#include "config/settings.hpp"

namespace tt::modes {

// Gives the exit status: 0 when no problem was found, 1 otherwise.
int Doctor(const config::Settings& settings, std::ostream& out);

}  // namespace tt::modes
