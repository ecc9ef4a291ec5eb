#pragma once
// The listing: every mod's details, with its database page address.

#include <iosfwd>
#include <string>

namespace tt::modes {

void List(std::ostream& out);

}  // namespace tt::modes
