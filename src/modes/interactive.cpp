#include "modes/modes.hpp"

#include <istream>
#include <ostream>

namespace tt::modes {

// Not built yet.
void Interactive(std::istream&, std::ostream&) {}

}  // namespace tt::modes
