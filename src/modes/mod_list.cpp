#include "modes/modes.hpp"

#include <istream>
#include <ostream>

namespace tt::modes {

// Not built yet.
void Import(const std::string&, std::ostream&) {}
void Export(const std::string&, std::ostream&) {}

}  // namespace tt::modes
