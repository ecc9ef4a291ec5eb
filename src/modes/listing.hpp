#pragma once
// The listing: every mod's details, with its database page address.

#include <iosfwd>

#include "update/services.hpp"

namespace tt::modes {

void List(const update::Services& services, std::ostream& out);

}  // namespace tt::modes
