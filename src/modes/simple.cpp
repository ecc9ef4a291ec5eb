#include "modes/modes.hpp"

#include <istream>
#include <ostream>

namespace tt::modes {

// Not built yet.
void Simple(std::istream&, std::ostream&) {}

}  // namespace tt::modes
