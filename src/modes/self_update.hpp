#pragma once
// Updating this program from its own entry in the mod database: the
// release archive is checked against the release key, the new program is
// tried, then put in place of the running one.

#include <iosfwd>

#include "update/services.hpp"

namespace tt::modes {

void SelfUpdate(const update::Services& services, std::ostream& out);

}  // namespace tt::modes
