#pragma once
// The check for scripts and servers: which mods have an update, told by the
// exit status, changing nothing and asking nothing.

#include <iosfwd>

#include "update/services.hpp"

namespace tt::modes {

inline constexpr int kCheckUpToDate = 0;
inline constexpr int kCheckUpdates = 100;  // as a package manager's check-update
inline constexpr int kCheckFailed = 1;

// Checks every mod as the update modes do. On `out` one line per update,
// "modid v1.0.0 -> v1.1.0", in discovery order (with settings.Json one JSON
// document instead, with every mod); on `err` one line per mod that could
// not be checked, or one line for all when every check failed the same way.
// Gives kCheckFailed when a mod could not be checked (or the folder not
// read), else kCheckUpdates when one has an update, else kCheckUpToDate.
int Check(const update::Services& services, std::ostream& out, std::ostream& err);

}  // namespace tt::modes
