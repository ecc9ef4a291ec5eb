#pragma once
// The runs recorded for the mods folder (update/run_history.hpp), newest
// first. Asks nothing, changes nothing.

#include <iosfwd>

#include "config/settings.hpp"

namespace tt::modes {

// 0, or 1 when the history can't be read.
int History(const config::Settings& settings, std::ostream& out);

// The same runs as one JSON document on `out`: an array, newest first, of
// the runs as the history file records them. A history that can't be read
// is a line on `err` and gives 1, with nothing on `out`.
int HistoryJson(const config::Settings& settings, std::ostream& out, std::ostream& err);

}  // namespace tt::modes
