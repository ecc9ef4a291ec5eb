#include "modes/modes.hpp"

#include <istream>
#include <ostream>

namespace tt::modes {

// Not built yet.
void List(std::ostream&) {}

}  // namespace tt::modes
